#!/usr/bin/python3
"""Submits one message with Python's smtplib, as a mail client would.

usage: submit_mail.py HOST PORT SENDER RECIPIENT SUBJECT
The body is read from standard input. Exits 0 when the server took the message.
"""
import smtplib
import sys
from email.message import EmailMessage


def main():
    host, port, sender, recipient, subject = sys.argv[1:6]
    message = EmailMessage()
    message["From"] = sender
    message["To"] = recipient
    message["Subject"] = subject
    message.set_content(sys.stdin.read())
    with smtplib.SMTP(host, int(port), local_hostname="client.test", timeout=10) as client:
        client.helo("client.test")
        client.send_message(message, from_addr=sender, to_addrs=[recipient])


if __name__ == "__main__":
    main()
