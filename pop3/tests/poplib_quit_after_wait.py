#!/usr/bin/python3
"""Logs in with Python's poplib, marks message 1 deleted, waits, then quits.

usage: poplib_quit_after_wait.py <server address> <login> <password>

Prints "ready" once message 1 is marked, then waits for a line on standard
input (the caller lets the session go idle meanwhile) before it sends QUIT.
Prints what QUIT came to: "answered <reply>" when the client read a reply
(exit status 0 only for a reply that is not "+OK"), or "failed <error>" when
poplib reports the session as broken (exit status 0).
"""
import poplib
import sys


def main():
    address, login, password = sys.argv[1:4]
    client = poplib.POP3(address, 110, timeout=30)
    client.user(login)
    client.pass_(password)
    client.dele(1)
    print("ready", flush=True)
    sys.stdin.readline()
    try:
        reply = client.quit()
    except (poplib.error_proto, OSError) as error:
        print("failed %s" % error, flush=True)
        return 0
    print("answered %s" % reply.decode("ascii", "replace"), flush=True)
    return 1 if reply.startswith(b"+OK") else 0


if __name__ == "__main__":
    sys.exit(main())
