#!/usr/bin/env python3
"""qbv-capture on a terminal: a step that lasts shows a line of progress,
rewritten in place, which is cleared before the next line of the report and
before an interruption's line; in strips it gives the strip, its share of
the whole and, once a strip is done, an estimate of the rest. Each run is
held where the case needs it (in its verify step by QBV_CAPTURE_HOLD, or in
a strip by the host program's stand-in, which waits there until it is
killed) until the progress line says what is looked for, so nothing here
depends on how fast the machine is.

usage: terminal_progress_test.py QBV_CAPTURE FAKE_HOST"""

import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

# Whatever a case waits for comes once a step has lasted a second and a half; this is for a machine under load.
PATIENCE = 120


def write_png(path, width, height):
    """An RGB PNG of one grey, made fast: its rows compress to almost nothing."""
    row = b"\x00" + b"\x5a" * (3 * width)
    compressor = zlib.compressobj(1)
    data = b"".join(compressor.compress(row) for _ in range(height)) + compressor.flush()

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))


class Terminal:
    """qbv-capture with both its streams on a pseudo-terminal, read as it writes them."""

    def __init__(self, argv, cwd, environment):
        self.leader, follower = pty.openpty()
        self.tool = subprocess.Popen(argv, cwd=cwd, env=dict(os.environ, **environment), stdin=subprocess.DEVNULL,
                                     stdout=follower, stderr=follower)
        os.close(follower)
        self.shown = b""

    def wait_for(self, pattern):
        """Reads until the text shown so far matches `pattern`; False when the tool ends first, or when
        PATIENCE seconds go by (a hang, not a slow machine)."""
        give_up = time.monotonic() + PATIENCE
        while not re.search(pattern, self.shown.decode(errors="replace")):
            ready, _, _ = select.select([self.leader], [], [], max(0.0, give_up - time.monotonic()))
            chunk = self._read() if ready else b""
            if not chunk:
                return False
            self.shown += chunk
        return True

    def finish(self):
        """Reads to the end and gives the exit code and all that was shown."""
        while chunk := self._read():
            self.shown += chunk
        code = self.tool.wait()
        os.close(self.leader)
        return code, self.shown.decode(errors="replace")

    def _read(self):
        try:
            return os.read(self.leader, 65536)
        except OSError:  # the terminal's other end is closed: the tool has ended
            return b""


def held_step_is_cleared_before_the_next_line(capture, scratch, failures):
    resume = os.path.join(scratch, "resume")
    os.mkfifo(resume)
    out = os.path.join(scratch, "held")
    os.mkdir(out)
    # What comes after the progress line, which takes its place: the last line, or with --verbose the step's own.
    for extra, after in [([], r"captured \S+ \(384 x 256, RGB 8-bit, selection from \S+\) into "),
                         (["--verbose"], r"verify: +consistent")]:
        terminal = Terminal([capture, "--native", "--out", out, *extra], scratch,
                            {"QBV_CAPTURE_HOLD": "verify", "QBV_CAPTURE_RESUME": resume})
        if not terminal.wait_for(r"\r\x1b\[Kthe verify: \d+\.\d s"):
            failures.append(f"{extra}: no progress line while the verify step lasts:\n{terminal.shown!r}")
            terminal.tool.kill()
            terminal.finish()
            continue
        with open(resume, "w") as fifo:
            fifo.write("r")
        code, text = terminal.finish()
        if code != 0:
            failures.append(f"{extra}: exit {code}:\n{text!r}")
        if not re.search(r"\r\x1b\[Kthe verify: \d+\.\d s\r\x1b\[K" + after, text):
            failures.append(f"{extra}: the progress line is not cleared before the line after it:\n{text!r}")
        if not re.search(r"consistent, \d+(\.\d)? m?s\r?\n$", text):
            failures.append(f"{extra}: the report does not end with its last line:\n{text!r}")


def strips_show_their_share_and_an_interruption_clears_the_line(capture, fake_host, scratch, failures):
    image = os.path.join(scratch, "wide.png")
    write_png(image, 4097, 4096)  # two strips: 4095 rows, then 1
    cases = [
        # strips the stand-in captures before it waits, what the line then says
        (0, r"the host program's run: \d+\.\d s: strip 1 of 2, 0 % done"),
        (1, r"the host program's run: \d+\.\d s: strip 2 of 2, 50 % done, about \d+\.\d s left"),
    ]
    for after, says in cases:
        out = os.path.join(scratch, f"strips-{after}")
        os.mkdir(out)
        terminal = Terminal([capture, image, "--native", "--no-pictures", "--out", out, "--host-program", fake_host],
                            scratch, {"QBV_FAKE_HOST": "wait", "QBV_FAKE_HOST_AFTER": str(after)})
        seen = terminal.wait_for(r"\r\x1b\[K" + says)
        if not seen:
            failures.append(f"after {after} strips: no line '{says}':\n{terminal.shown!r}")
        terminal.tool.send_signal(signal.SIGINT)
        code, text = terminal.finish()
        if code != 128 + signal.SIGINT:
            failures.append(f"after {after} strips: exit {code}, not {128 + signal.SIGINT}:\n{text!r}")
        if after == 0 and ", about " in text:
            failures.append(f"an estimate before any strip is done:\n{text!r}")
        # Cleared before the interruption's line, which starts a line of its own.
        if seen and not re.search(says + r"\r\x1b\[Kqbv-capture: interrupted by SIGINT", text):
            failures.append(f"after {after} strips: the progress line is not cleared before the interruption's:\n"
                            f"{text!r}")


def main():
    capture = os.path.abspath(sys.argv[1])
    fake_host = os.path.abspath(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory(prefix="qbv-progress-") as scratch:
        held_step_is_cleared_before_the_next_line(capture, scratch, failures)
        strips_show_their_share_and_an_interruption_clears_the_line(capture, fake_host, scratch, failures)
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
