#!/usr/bin/env python3
"""qbv-capture on a terminal: a step that lasts shows a line of progress,
rewritten in place, which is cleared before the next line of the report.
The run is held in its verify step (QBV_CAPTURE_HOLD) until the progress
line has come, so nothing here depends on how fast the machine is.

usage: terminal_progress_test.py QBV_CAPTURE"""

import os
import re
import pty
import select
import subprocess
import sys
import tempfile


def main():
    capture = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="qbv-progress-") as scratch:
        resume = os.path.join(scratch, "resume")
        os.mkfifo(resume)
        leader, follower = pty.openpty()
        environment = dict(os.environ, QBV_CAPTURE_HOLD="verify", QBV_CAPTURE_RESUME=resume)
        tool = subprocess.Popen([capture, "--native", "--out", os.path.join(scratch, "out")], cwd=scratch,
                                env=environment, stdin=subprocess.DEVNULL, stdout=follower,
                                stderr=subprocess.PIPE)
        os.close(follower)
        shown = b""
        line = b"\r\x1b[Kthe verify: "
        # The line comes once the step has lasted a second and a half; 120 s is for a machine under load.
        while line not in shown:
            ready, _, _ = select.select([leader], [], [], 120)
            if not ready:
                print(f"no progress line in 120 s:\n{shown!r}", file=sys.stderr)
                tool.kill()
                return 1
            shown += os.read(leader, 4096)
        with open(resume, "w") as fifo:
            fifo.write("r")
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        errors = tool.stderr.read().decode()
        code = tool.wait()
    text = shown.decode()
    failures = []
    if code != 0:
        failures.append(f"exit {code}: {errors}")
    # Cleared before the verify line, which takes its place.
    if not re.search(r"\r\x1b\[Kthe verify: \d+\.\d s\r\x1b\[Kverify: +consistent", text):
        failures.append(f"the progress line is not cleared before the verify line:\n{text!r}")
    if not text.rstrip().endswith("ms"):
        failures.append(f"the report does not end with its last line:\n{text!r}")
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
