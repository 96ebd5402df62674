#!/usr/bin/env python3
"""A recording over several bindings, as a series of console calls makes
(each binds the port and releases it): libpexurec around the simulated bus,
one transaction per binding. The decoder must read it to its end, every
transaction in its place:

    rebound_session.py LIBRARY_DIR RECORDING

Exits 1, saying what it found, when the decoder's transactions are not the
calls made.
"""
import ctypes
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_decoded import annotations, texts  # noqa: E402

PORT, CS = 888, 1
# (device, endpoint, value): a write, a read, a write, as pexu_write,
# pexu_read and pexu_write would.
CALLS = [(1, 2, 0x1234), (1, 3, 0), (1, 2, 0x0042)]


def main():
    library_dir, recording = sys.argv[1:3]
    os.environ.update(PEXU_PORT_LIBRARY=os.path.join(library_dir, "libpexurec.so"),
                      PEXU_RECORD_PORT_LIBRARY=os.path.join(library_dir, "libpexusim.so"),
                      PEXU_RECORD_FILE=recording)
    os.environ.pop("PEXU_RECORD_SESSION", None)
    core = ctypes.CDLL(os.path.join(library_dir, "libpexu.so"))
    for device, endpoint, value in CALLS:
        if core.PEXU_Init(PORT) != 1:
            sys.exit("rebound_session: the recorder did not bind")
        core.PEXU_Transaction(PORT, CS, device, endpoint, value, 0, 0)
        core.PEXU_Close()
    found = texts(annotations(recording), "Transactions")
    expected = ["CS1 device %d endpoint %d: sent 0x%04X" % call for call in CALLS]
    if len(found) != len(expected) or any(not f.startswith(e) for f, e in zip(found, expected)):
        print("rebound_session: decoded %d transactions of %d:" % (len(found), len(expected)))
        for f in found:
            print("  " + f)
        sys.exit(1)


if __name__ == "__main__":
    main()
