#!/usr/bin/python3
"""An SMTP sink for the relay tests: accepts every message and records each
one in its own file of the output directory (envelope lines, then the message
as received after dot removal). Creates "<out>/ready" once it listens.

usage: smtp_sink.py ADDRESS PORT OUTPUT_DIRECTORY
"""
import asyncio
import itertools
import os
import sys

from aiosmtpd.controller import Controller


class RecordingHandler:
    def __init__(self, out):
        self.out = out
        self.counter = itertools.count(1)

    async def handle_DATA(self, server, session, envelope):
        number = next(self.counter)
        head = "HELO %s\nMAIL %s\n" % (session.host_name, envelope.mail_from)
        head += "".join("RCPT %s\n" % rcpt for rcpt in envelope.rcpt_tos)
        path = os.path.join(self.out, "message-%d" % number)
        with open(path + ".tmp", "wb") as f:
            f.write(head.encode() + b"DATA\n" + envelope.original_content)
        os.rename(path + ".tmp", path)
        return "250 Message accepted for delivery"


def main():
    address, port, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    controller = Controller(RecordingHandler(out), hostname=address, port=port)
    controller.start()
    open(os.path.join(out, "ready"), "w").close()
    try:
        sys.stdin.read()  # until the test closes our standard input or ends us
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
