#!/usr/bin/env python3
"""Runs every shell block of docs/bench-debugging.md in order, in one shell
in a fresh folder, as a user of the Debian package would type them: the
package's paths stand for the build's (its libraries, its documents).
A block followed by an output block (before the next shell block) must
print each of its lines; any other block must succeed. sigrok-cli's block
is skipped when sigrok-cli is not installed.

    test_bench_debugging_page.py BINARY_DIR SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

binary_dir, source_dir = sys.argv[1], sys.argv[2]
page = open(os.path.join(source_dir, "docs", "bench-debugging.md")).read()

# (language, text) of each fenced block, in order.
blocks = [(m.group(1), m.group(2)) for m in re.finditer(r"^```(\w*)\n(.*?)^```$", page, re.M | re.S)]

work = tempfile.mkdtemp()
documents = os.path.join(work, "doc")
os.mkdir(documents)
shutil.copy(os.path.join(source_dir, "tests", "sigrok", "recorder-sample.vcd"), documents)
package_paths = {"/usr/lib/x86_64-linux-gnu/": binary_dir + "/", "/usr/share/doc/libpexu/": documents + "/"}

environment = dict(os.environ)
environment["PATH"] = binary_dir + os.pathsep + environment["PATH"]
environment["SIGROKDECODE_DIR"] = os.path.join(source_dir, "tools", "sigrok")
for name in ("PEXU_PORT_LIBRARY", "PEXU_SIM_CONFIG", "PEXU_SIM_REPLAY", "PEXU_SIM_TRACE"):
    environment.pop(name, None)

failures, ran = [], 0
script = ""
checks = []  # (block number, expected lines or None)
for i, (language, text) in enumerate(blocks):
    if language != "sh":
        continue
    if "sigrok-cli" in text and shutil.which("sigrok-cli") is None:
        print("skipped (no sigrok-cli): " + text.splitlines()[-1])
        continue
    expected = None
    for later_language, later_text in blocks[i + 1:]:
        if later_language == "sh":
            break
        if later_language == "":
            expected = later_text.splitlines()
            break
    for package, built in package_paths.items():
        text = text.replace(package, built)
    script += "echo '@@start %d'\n%s\necho \"@@end %d $?\"\n" % (i, text, i)
    checks.append((i, expected))

try:
    output = subprocess.run(["bash", "-c", script + "\n"], cwd=work, env=environment,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300).stdout
finally:
    shutil.rmtree(work, ignore_errors=True)

for i, expected in checks:
    found = re.search(r"^@@start %d\n(.*?)^@@end %d (\d+)$" % (i, i), output, re.M | re.S)
    command = blocks[i][1].splitlines()[-1]
    if found is None:
        failures.append("block %d did not run to its end: %s" % (i, command))
        continue
    ran += 1
    printed, status = found.group(1), int(found.group(2))
    if expected is None and status != 0:
        failures.append("exit status %d: %s\n%s" % (status, command, printed))
    for line in expected or []:
        if line not in printed.splitlines():
            failures.append("missing %r from: %s\n%s" % (line, command, printed))

# Every documented reading of a VCD by sigrok takes the fast form.
documents = [os.path.join(source_dir, "README.md")] + [
    os.path.join(source_dir, "docs", name) for name in sorted(os.listdir(os.path.join(source_dir, "docs")))
    if name.endswith(".md")]
for path in documents:
    for number, line in enumerate(open(path), 1):
        if re.search(r"(sigrok-cli|pulseview)\b.*-I vcd(?!:compress=1000)", line):
            failures.append("%s:%d reads a VCD without compress=1000: %s" %
                            (os.path.relpath(path, source_dir), number, line.strip()))

for f in failures:
    print("FAIL " + f)
print("%d blocks run, %d failures" % (ran, len(failures)))
sys.exit(1 if failures or ran == 0 else 0)
