#!/usr/bin/env python3
"""Holds the pexu decoder's annotations of a trace to what the host sent and
got (the RESULTS of bus_session.py), call by call:

    check_decoded.py TRACE RESULTS

or checks the decoder's warnings on hand-made captures of faults the
simulator cannot make (a frame cut short, two chip selects at once, Busy
probed on its pin):

    check_decoded.py --fixtures FOLDER

or holds the rows of a capture to EXPECTED, lines "Row: text" (# comments):

    check_decoded.py --expect CAPTURE EXPECTED

sigrok-cli runs with SIGROKDECODE_DIR as the environment sets it. Prints one
line per failed expectation and a count; exits 1 on any failure.
"""
import json
import os
import re
import subprocess
import sys

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


# sigrok-cli gives a decoder the capture's channels in their order unless
# each is named: the channels by the names the traces give them.
CHANNELS = ["cs1", "cs2", "cs3", "clock", "out0", "out1", "out2", "out3",
            "status4", "status5", "status6", "status7_busy"]
CHANNEL_MAP = "".join(":%s=%s" % (c, c) for c in CHANNELS)


def annotations(trace, options="", channels=CHANNELS):
    """(row, start, end, text) of every annotation, from sigrok-cli's trace
    event output; start and end in samples (one per port access)."""
    channel_map = "".join(":%s=%s" % (c, c) for c in channels)
    output = subprocess.run(
        ["sigrok-cli", "-I", "vcd", "-i", trace, "-P", "pexu" + channel_map + options,
         "--protocol-decoder-jsontrace"],
        check=True, capture_output=True, text=True).stdout
    events = json.loads(output)["traceEvents"]
    found, open_at = [], {}
    for e in events:
        key = (e["tid"], e["name"])
        if e["ph"] == "B":
            open_at.setdefault(key, []).append(round(e["ts"]))
        elif e["ph"] == "E":
            found.append((e["tid"], open_at[key].pop(0), round(e["ts"]), e["name"]))
    found.sort(key=lambda a: (a[1], a[2]))
    return found


def texts(found, row):
    return [a[3] for a in found if a[0] == row]


def check_call(call, mine):
    name = "CS1 device %d" % call["device"]
    label = "%s (accesses %d-%d)" % (json.dumps({k: call[k] for k in call if "access" not in k}),
                                     call["first_access"], call["last_access"])
    frames = texts(mine, "Frames")
    bad = [f for f in frames if f.endswith(": bad")]
    mismatches = [w for w in texts(mine, "Warnings") if w.startswith("Check mismatch")]
    expect(len(frames) == call["frames"], "%s: %d frames decoded, the host ran %d" %
           (label, len(frames), call["frames"]))
    expect(len(bad) == call["check_failures"] == len(mismatches),
           "%s: %d bad checks and %d mismatch warnings decoded, the host saw %d" %
           (label, len(bad), len(mismatches), call["check_failures"]))
    transactions = texts(mine, "Transactions")
    outcomes = texts(mine, "Handshakes and probes")
    if call["kind"] == "transaction":
        head = "%s endpoint %d: sent 0x%04X, " % (name, call["endpoint"], call["sent"])
        attempts = "%d attempt%s" % (call["frames"], "" if call["frames"] == 1 else "s")
        wanted = (head + "failed after " + attempts if call["result"] == -1 else
                  head + "received 0x%04X (%s)" % (call["result"], attempts))
        expect(transactions == [wanted], "%s: decoded %s, wanted [%s]" % (label, transactions, wanted))
    elif call["kind"] == "config":
        head = "Configuration %s: " % name
        if call["result"] == -1:
            expect(len(outcomes) == 1 and re.match(re.escape(head) + ".*never (ready|acknowledged)", outcomes[0]),
                   "%s: decoded %s, wanted a handshake that never finished" % (label, outcomes))
        else:
            wanted = head + "register %d = 0x%02X, reply 0x%02X" % (call["address"], call["value"], call["result"])
            expect(outcomes == [wanted], "%s: decoded %s, wanted [%s]" % (label, outcomes, wanted))
    elif call["kind"] == "probe":
        wanted = "Presence probe %s: %s" % (name, "present" if call["result"] == 0 else "absent")
        expect(outcomes == [wanted], "%s: decoded %s, wanted [%s]" % (label, outcomes, wanted))


def check_trace(trace, results_path):
    with open(results_path) as f:
        calls = json.load(f)
    found = annotations(trace)
    for call in calls:
        mine = [a for a in found if call["first_access"] <= a[1] <= call["last_access"]]
        check_call(call, mine)
    outside = [a for a in found
               if not any(c["first_access"] <= a[1] <= c["last_access"] for c in calls)]
    expect(not outside, "annotations outside every call: %s" % outside[:5])
    print("%d calls: %d frames, %d bad checks, %d calls failed" % (
        len(calls), sum(c["frames"] for c in calls), sum(c["check_failures"] for c in calls),
        sum(1 for c in calls if c["result"] == -1)))
    return len(calls)


# ---- Hand-made captures ------------------------------------------------------

WIRES = ["cs3", "cs2", "cs1", "clock", "out0", "out1", "out2", "out3"]
STATUS_WIRES = ["status4", "status5", "status6", "status7_busy"]
IDLE_STATUS = 0x7F


def status_of(nibble):
    """The status register of a device presenting nibble (Busy inverted)."""
    return (0x0F | (0x40 if nibble & 1 else 0) | (0 if nibble & 2 else 0x80) |
            (0x20 if nibble & 4 else 0) | (0x10 if nibble & 8 else 0))


def write_vcd(path, steps, busy_as_pin=False, wires=None):
    """steps: one (data, status) per time step; wires: the ones captured
    (all when None)."""
    ids = [chr(33 + i) for i in range(12)]
    captured = WIRES + STATUS_WIRES if wires is None else wires
    with open(path, "w") as out:
        out.write("$timescale 1us $end\n$scope module port $end\n")
        for i, name in enumerate(WIRES + STATUS_WIRES):
            if name in captured:
                out.write("$var wire 1 %s %s $end\n" % (ids[i], name))
        out.write("$upscope $end\n$enddefinitions $end\n")
        previous = None
        for time, (data, status) in enumerate(steps):
            bits = [(data >> b) & 1 for b in range(8)] + [(status >> b) & 1 for b in range(4, 8)]
            if busy_as_pin:
                bits[11] ^= 1
            changes = "".join("%d%s\n" % (bit, ids[i]) for i, bit in enumerate(bits)
                              if (previous is None or previous[i] != bit) and
                              (WIRES + STATUS_WIRES)[i] in captured)
            if changes:
                out.write("#%d\n%s" % (time, changes))
            previous = bits
        out.write("#%d\n" % len(steps))


def frame_steps(select, device, endpoint, value, reply, edges=7, bad_check=False):
    """The writes and reads of one frame as the PC makes them, the device
    answering reply with a good check (or a wrong one); cut after edges
    clock edges."""
    nibbles = [device, endpoint] + [(value >> s) & 15 for s in (12, 8, 4, 0)]
    replies = [(reply >> s) & 15 for s in (12, 8, 4, 0)]
    check = 0
    for n in nibbles + replies:
        check ^= n
    nibbles.append(check)
    answers = [None, None] + replies + [check ^ 1 if bad_check else check]
    steps, status = [(0, IDLE_STATUS), (select, IDLE_STATUS), (select, IDLE_STATUS)], IDLE_STATUS
    for i in range(edges):
        data = select | (nibbles[i] << 4)
        steps += [(data | 0x08, status), (data, status)]
        if answers[i] is not None:
            status = status_of(answers[i])
        steps.append((data, status))
    steps += [(0, status), (0, IDLE_STATUS)]
    return steps


def check_fixtures(folder):
    cs1 = 0x04
    good = frame_steps(cs1, 3, 5, 0x0123, 0xBEEF)
    cases = [
        ("frame cut short", good + frame_steps(cs1, 3, 5, 0x0123, 0xBEEF, edges=4), "",
         ["CS1 device 3 endpoint 5: sent 0x0123, received 0xBEEF (1 attempt)"],
         ["Frame cut short after 4 of 7 clock edges (CS1)"]),
        ("two chip selects", frame_steps(cs1 | 0x02, 3, 5, 0x0123, 0xBEEF), "",
         ["CS1 device 3 endpoint 5: sent 0x0123, received 0xBEEF (1 attempt)"],
         ["Several chip selects at once: CS1, CS2"]),
        ("Busy probed on its pin", good, ":status=pins",
         ["CS1 device 3 endpoint 5: sent 0x0123, received 0xBEEF (1 attempt)"], []),
    ]
    # A transaction that fails three times, captured with one side of the
    # bus only: no verdict may be guessed.
    failed = frame_steps(cs1, 3, 5, 0x0123, 0xBEEF, bad_check=True) * 3
    out_side = WIRES
    status_side = ["cs1", "clock"] + STATUS_WIRES
    unknown_out = "outcome unknown (out lines not wired: the check sent is not seen)"
    unknown_status = "outcome unknown (status lines not wired: the device's check is not seen)"
    one_sided = [
        ("a failed transaction, both sides", failed, "", None,
         ["CS1 device 3 endpoint 5: sent 0x0123, failed after 3 attempts"],
         ["Check mismatch: CS1 device 3 endpoint 5 sent check %d, the device answered %d" %
          (c, c ^ 1) for c in [3 ^ 5 ^ 0 ^ 1 ^ 2 ^ 3 ^ 0xB ^ 0xE ^ 0xE ^ 0xF] * 3]),
        ("a failed transaction, status side only", failed, "", status_side,
         ["CS1 device ? endpoint ?: sent ?, received 0xBEEF, " + unknown_out] * 3,
         ["Checks cannot be judged (out lines not wired: the check sent is not seen): each frame is "
          "shown on its own, with no verdict"]),
        ("a failed transaction, out side only", failed, "", out_side,
         ["CS1 device 3 endpoint 5: sent 0x0123, received ?, " + unknown_status] * 3,
         ["Checks cannot be judged (status lines not wired: the device's check is not seen): each "
          "frame is shown on its own, with no verdict"]),
    ]
    cases = [(n, st, o, None, t, w) for n, st, o, t, w in cases] + one_sided
    for name, steps, options, wires, transactions, warnings in cases:
        path = os.path.join(folder, name.replace(" ", "_").replace(",", "") + ".vcd")
        write_vcd(path, steps, busy_as_pin=options.endswith("pins"), wires=wires)
        found = annotations(path, options, CHANNELS if wires is None else
                            [c for c in CHANNELS if c in wires])
        expect(texts(found, "Transactions") == transactions,
               "%s: transactions %s, wanted %s" % (name, texts(found, "Transactions"), transactions))
        expect(texts(found, "Warnings") == warnings,
               "%s: warnings %s, wanted %s" % (name, texts(found, "Warnings"), warnings))
    return len(cases)


def check_expected(capture, expected_path):
    with open(expected_path) as f:
        expected = [line.rstrip("\n").split(": ", 1) for line in f if line.strip() and not line.startswith("#")]
    rows = sorted(set(row for row, _ in expected))
    found = annotations(capture)
    for row in rows:
        wanted = [text for r, text in expected if r == row]
        expect(texts(found, row) == wanted, "%s: decoded %s, wanted %s" % (row, texts(found, row), wanted))
    return len(expected)


def main():
    if sys.argv[1] == "--fixtures":
        checked = check_fixtures(sys.argv[2])
    elif sys.argv[1] == "--expect":
        checked = check_expected(sys.argv[2], sys.argv[3])
    else:
        checked = check_trace(sys.argv[1], sys.argv[2])
    for f in failures:
        print("FAIL " + f)
    print("%d cases, %d failures" % (checked, len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
