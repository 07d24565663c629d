#!/usr/bin/python3
"""Sends tagged messages with Python's smtplib, from several clients at once.

usage: send_tagged.py HOST PORT OUTFILE ROUND CLIENTS COUNT RECIPIENT...

Each of CLIENTS threads opens its own SMTP connection and sends COUNT
messages, one recipient each, taking the recipients in turn. Message n of
client c to user@domain has the tag "user.ROUNDc-n" (ROUND keeps the tags of
separate runs apart): it is the subject, the local
part of the Message-ID, and named in every body line, so any copy tells which
message it is and whether it is whole. The body (see body_of) has a line that
begins with a dot, one that begins with "From ", and for every third message a
line of 700 characters.

OUTFILE receives one line "ACCEPTED tag" for each message the server took with
250; a refusal or a broken connection gives "REFUSED tag reason" and ends that
client.
"""
import smtplib
import sys
import threading


def body_of(tag, n):
    lines = [".a line that begins with a dot, of " + tag,
             "From the start of a line, " + tag]
    lines += ["line %d of %s" % (i, tag) for i in range(n % 5)]
    if n % 3 == 0:
        lines.append(("long line of " + tag + " ").ljust(700, "x"))
    lines.append("end of " + tag)
    return "".join(line + "\r\n" for line in lines)


def message_of(tag, n, recipient):
    head = ("From: sender@client.test\r\nTo: %s\r\nSubject: %s\r\nMessage-ID: <%s@client.test>\r\n\r\n"
            % (recipient, tag, tag))
    return head + body_of(tag, n)


def run_client(host, port, round_name, client, count, recipients, results, lock):
    with smtplib.SMTP(host, port, local_hostname="client.test", timeout=30) as smtp:
        smtp.helo("client.test")
        for n in range(1, count + 1):
            recipient = recipients[(n - 1) % len(recipients)]
            tag = "%s.%s%d-%d" % (recipient.split("@")[0], round_name, client, n)
            try:
                smtp.sendmail("sender@client.test", [recipient], message_of(tag, n, recipient))
            except (smtplib.SMTPException, OSError) as error:
                # The connection's state is unknown now: this client stops.
                with lock:
                    results.append("REFUSED %s %r\n" % (tag, error))
                return
            with lock:
                results.append("ACCEPTED %s\n" % tag)


def main():
    host, port, out_file, round_name, clients, count = sys.argv[1:7]
    recipients = sys.argv[7:]
    results, lock = [], threading.Lock()
    threads = [threading.Thread(target=run_client,
                                args=(host, int(port), round_name, c, int(count), recipients, results, lock))
               for c in range(int(clients))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    with open(out_file, "w") as out:
        out.writelines(results)


if __name__ == "__main__":
    main()
