#!/usr/bin/python3
"""Fetches and deletes every message of one POP3 account with Python's poplib.

usage: poplib_fetch.py <server address> <login> <password> <output directory>

Each message is written to <output directory>/<n>.eml as the client received it
(its lines joined with CR LF, dot-stuffing undone by poplib). Prints the number
of messages fetched.
"""
import os
import poplib
import sys


def main():
    address, login, password, out_dir = sys.argv[1:5]
    client = poplib.POP3(address, 110, timeout=30)
    client.user(login)
    client.pass_(password)
    count, _ = client.stat()
    for number in range(1, count + 1):
        _, lines, _ = client.retr(number)
        with open(os.path.join(out_dir, "%d.eml" % number), "wb") as out:
            out.write(b"".join(line + b"\r\n" for line in lines))
        client.dele(number)
    reply = client.quit()
    if not reply.startswith(b"+OK"):
        sys.exit("QUIT failed: %r" % reply)
    print(count)


if __name__ == "__main__":
    main()
