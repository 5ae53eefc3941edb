#!/usr/bin/env python3
"""A converter with one fault, for the runner's own tests: the conformance suite's model
(conformance/reference.py) run as the program, its result then spoiled as FAULT says.

    faulty_converter.py FAULT ARGUMENT...

FAULT is none (the model as it is), byte (one byte of output.xml changed), status (the exit
status 0 and 1 swapped), stdout (a line on standard output), message (one space less after the
message's first colon), crlf (every line feed of standard error written as carriage return and
line feed), stray (a file left beside output.xml), touch (output.xml created where the run left
none)."""

import contextlib
import io
import os
import sys

sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "conformance")
)
import reference  # noqa: E402


def main() -> int:
    fault, arguments = sys.argv[1], sys.argv[2:]
    messages = io.StringIO()
    with contextlib.redirect_stderr(messages):
        status = reference.run(arguments)
    stderr = messages.getvalue()
    if fault == "byte" and os.path.isfile("output.xml") and os.path.getsize("output.xml"):
        with open("output.xml", "r+b") as output:
            output.seek(os.path.getsize("output.xml") // 2)
            byte = output.read(1)
            output.seek(-1, os.SEEK_CUR)
            output.write(bytes([byte[0] ^ 0x01]))
    elif fault == "status":
        status = 1 - status
    elif fault == "stdout":
        print("converted")
    elif fault == "message":
        stderr = stderr.replace(":  ", ": ", 1)
    elif fault == "crlf":
        stderr = stderr.replace("\n", "\r\n")
    elif fault == "stray":
        open("output.xml.tmp", "wb").close()
    elif fault == "touch" and not os.path.lexists("output.xml"):
        open("output.xml", "wb").close()
    sys.stderr.buffer.write(stderr.encode())
    return status


if __name__ == "__main__":
    sys.exit(main())
