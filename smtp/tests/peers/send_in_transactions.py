#!/usr/bin/python3
"""Sends one message to many recipients with Python's smtplib, as a sending
server would: recipients a transaction refuses for now (4xx at RCPT, such as
452 for too many recipients) go in the next transaction of the same session,
and a message refused for now at its end (451) is sent again after a pause.

usage: send_in_transactions.py HOST PORT SENDER DOMAIN FIRST LAST [TRIES]
The recipients are user<FIRST>..user<LAST>@DOMAIN. Prints one line of JSON:
transactions and recipients each took, the replies to refused RCPTs by code,
the 451s at the message's end, and the recipients never taken.
"""
import json
import smtplib
import sys
import time


def main():
    host, port, sender, domain, first, last = sys.argv[1:7]
    tries = int(sys.argv[7]) if len(sys.argv) > 7 else 20
    pending = [f"user{n}@{domain}" for n in range(int(first), int(last) + 1)]
    body = f"From: {sender}\r\nSubject: many recipients\r\n\r\nfor {len(pending)} recipients\r\n"
    report = {"taken": [], "refused": {}, "data451": 0, "left": []}
    with smtplib.SMTP(host, int(port), local_hostname="client.test", timeout=120) as client:
        client.helo("client.test")
        while pending and tries > 0:
            try:
                refused = client.sendmail(sender, pending, body)
            except smtplib.SMTPDataError as error:
                if error.smtp_code != 451:
                    raise
                report["data451"] += 1
                tries -= 1
                time.sleep(0.5)
                continue
            except smtplib.SMTPRecipientsRefused as error:
                refused = error.recipients
                if all(code // 100 == 5 for code, _ in refused.values()):
                    break
            for code, _ in refused.values():
                report["refused"][str(code)] = report["refused"].get(str(code), 0) + 1
            later = [r for r in pending if r in refused and refused[r][0] // 100 == 4]
            report["taken"].append(len(pending) - len(refused))
            pending = later
        client.quit()
    report["left"] = pending
    print(json.dumps(report))


if __name__ == "__main__":
    main()
