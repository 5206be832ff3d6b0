#!/usr/bin/env python3
"""Every example command of README.md and tools/README.md that runs the
capture tool or the verify command, run as written in a scratch folder on
images made for it, and the shell loop and the Python script of
tools/README.md over a folder of images, one of them damaged, that read
--json. `scripts/capture` stands for the built qbv-capture (the script only
builds first) and `build/release/qbv-verify` for the built qbv-verify; a
command's /tmp/ is the scratch folder's tmp/. Without the Windows build the
captures run with --native, and say so.

usage: document_examples_test.py MAKE_IMAGES QBV_CAPTURE QBV_VERIFY WINDOWS_HOST SOURCE_DIR"""

import json
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

COMMAND = re.compile(r"^(scripts/capture|build/release/qbv-capture|build/release/qbv-verify)(\s|$)")


def code_blocks(document):
    """(language, text) of each fenced block of `document`."""
    return re.findall(r"^```(\w*)\n(.*?)^```", document.read_text(), re.S | re.M)


def example_commands(documents):
    commands = []
    for document in documents:
        for language, text in code_blocks(document):
            if language not in ("", "sh"):
                continue
            for line in text.splitlines():
                line = line.strip()
                if COMMAND.match(line):
                    commands.append((str(document.relative_to(document.parents[1] if document.parent.name == "tools" else document.parent)), re.sub(r"\s+#.*$", "", line)))
    return commands


def main():
    make_images, capture, verify, windows_host, source = sys.argv[1:6]
    source = pathlib.Path(source)
    documents = [source / "README.md", source / "tools" / "README.md"]
    native = not pathlib.Path(windows_host).exists()
    failures = []
    with tempfile.TemporaryDirectory(prefix="qbv-examples-") as scratch:
        scratch = pathlib.Path(scratch)
        subprocess.run([make_images, str(scratch)], check=True)
        (scratch / "tmp").mkdir()
        bin_folder = scratch / "bin"
        bin_folder.mkdir()
        (bin_folder / "qbv-capture").symlink_to(capture)
        (bin_folder / "qbv-verify").symlink_to(verify)
        environment = dict(os.environ, PATH=f"{bin_folder}:{os.environ['PATH']}")

        def run(argv, what):
            done = subprocess.run(argv, cwd=scratch, env=environment, capture_output=True, text=True, timeout=600)
            if done.returncode != 0:
                failures.append(f"{what}: exit {done.returncode}\n{done.stdout}{done.stderr}")
            return done

        # A folder whose name starts with -, for the example that names one.
        run([capture, "photo.png", "--native", "--out", "./-odd-name"], "making -odd-name")

        commands = example_commands(documents)
        named = [line for _, line in commands]
        for wanted in ("scripts/capture photo.png --mask mask.png --out /tmp/run1",
                       "scripts/capture photo-24mp.jpg --out /tmp/run2"):
            if wanted not in named:
                failures.append(f"the documents no longer hold the example {wanted}")
        # The captures first: the verify commands name their folders.
        commands.sort(key=lambda entry: "qbv-verify" in entry[1])
        for document, line in commands:
            words = shlex.split(line.replace("/tmp/", f"{scratch}/tmp/"))
            if words[0].endswith("qbv-verify"):
                words[0] = verify
                if "DIR..." in words:
                    at = words.index("DIR...")
                    words[at:at + 1] = [str(scratch / "tmp" / "run1"), str(scratch / "tmp" / "run2")]
            else:
                words[0] = capture
                if native and "--native" not in words and "--help" not in words:
                    words.append("--native")
            done = run(words, f"{document}: {line}")
            print(f"{document}: {line}: exit {done.returncode}")
            if "--json" in words and done.returncode == 0:
                json.loads(done.stdout)
        if native:
            print("the Windows build is missing: the captures ran with --native")

        # The shell loop and the Python script over photos/, one of them damaged.
        blocks = code_blocks(source / "tools" / "README.md")
        scripts = {language: text for language, text in blocks if language in ("sh", "python") and "--json" in text}
        if sorted(scripts) != ["python", "sh"]:
            failures.append(f"tools/README.md holds no shell loop and Python script over --json: {sorted(scripts)}")
        else:
            loop = run(["sh", "-c", scripts["sh"]], "the shell loop").stdout.splitlines()
            expected_loop = [f"captured photos/a.png {scratch.resolve()}/captures/a",
                             f"captured photos/b.png {scratch.resolve()}/captures/b",
                             "cannot-capture photos/c-damaged.png the PNG file photos/c-damaged.png is damaged or "
                             "truncated"]
            if loop != expected_loop:
                failures.append(f"the shell loop printed {loop}, not {expected_loop}")
            script = run([sys.executable, "-c", scripts["python"]], "the Python script").stdout.splitlines()
            if len(script) != 3 or not script[0].startswith("photos/a.png: 16 x 12 in ") or \
                    script[2] != "photos/c-damaged.png: cannot-capture: the PNG file photos/c-damaged.png is " \
                                 "damaged or truncated":
                failures.append(f"the Python script printed {script}")
            if (scratch / "captures" / "c-damaged").exists():
                failures.append("the damaged image's run left its folder behind")
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
