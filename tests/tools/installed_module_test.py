#!/usr/bin/env python3
"""An installed module tried with the harness: qbv-capture --module runs the
capture through the file it names and names it with its SHA-256, and the
tools installed by cmake --install into a prefix capture from there.

  installed_module_test.py CMAKE BUILD_DIR CAPTURE_TOOL MODULE SOURCE_DIR
"""

import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

CMAKE, BUILD_DIR, CAPTURE_TOOL, MODULE, SOURCE_DIR = sys.argv[1:6]
del sys.argv[1:6]
CAPTURE_FILES = ("source.rgba", "selection.mask", "native-result.json")
# The installed Wine wrapper would make a prefix of its own: the tests use the build's.
WINE_PREFIX = os.environ.get("QBV_WINEPREFIX", str(pathlib.Path(SOURCE_DIR) / "build/wine-prefix"))


def sha256(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


def capture(tool, out, *arguments):
    out.mkdir(parents=True, exist_ok=True)
    # With --verbose, for the lines that name the module and the image.
    return subprocess.run([str(tool), "--sample", "rgb", "--out", str(out), "--no-pictures", "--verbose", *arguments],
                          capture_output=True, text=True, env={**os.environ, "QBV_WINEPREFIX": WINE_PREFIX})


def module_line(output):
    lines = [line for line in output.splitlines() if line.startswith("module:")]
    if len(lines) != 1:
        raise AssertionError(f"{len(lines)} module lines in:\n{output}")
    return lines[0].removeprefix("module:").strip()


class InstalledModule(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.root = pathlib.Path(cls.scratch.name)
        reference = capture(CAPTURE_TOOL, cls.root / "reference")
        assert reference.returncode == 0, reference.stdout + reference.stderr
        cls.reference = {name: (cls.root / "reference" / name).read_bytes() for name in CAPTURE_FILES}

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def assert_reference_capture(self, folder):
        for name in CAPTURE_FILES:
            self.assertEqual((folder / name).read_bytes(), self.reference[name], f"{folder / name}")

    def test_module_names_the_file_it_runs(self):
        copy = self.root / "an installed copy" / "QuillbrookvantixNative.8be"
        copy.parent.mkdir()
        shutil.copyfile(MODULE, copy)
        out = self.root / "through the copy"
        run = capture(CAPTURE_TOOL, out, "--module", str(copy))
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(module_line(run.stdout), f"{copy} under Wine, SHA-256 {sha256(copy)}")
        self.assert_reference_capture(out)

    def test_module_refusals(self):
        not_a_module = self.root / "Not A Module.8be"
        not_a_module.write_text("this is no DLL\n")
        cases = [
            ("a file that is no module: the host program fails to load that very file", ["--module", not_a_module],
             3, f"cannot load the module Z:{not_a_module}"),
            ("a missing file", ["--module", self.root / "missing.8be"],
             1, f"the module file {self.root / 'missing.8be'} does not exist"),
            ("with --native, which loads no module file", ["--native", "--module", MODULE],
             2, "--module goes with a run under Wine"),
        ]
        for number, (name, arguments, exit_code, message) in enumerate(cases):
            with self.subTest(name):
                out = self.root / "refused" / str(number)
                run = capture(CAPTURE_TOOL, out, *map(str, arguments))
                self.assertEqual(run.returncode, exit_code, run.stdout + run.stderr)
                self.assertIn(message, run.stderr)
                self.assertFalse((out / "native-result.json").exists())

    def test_the_installed_tools_capture_from_their_prefix(self):
        prefix = self.root / "a prefix"
        install = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", str(prefix)],
                                 capture_output=True, text=True)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        installed_module = prefix / "libexec/quillbrookvantix/QuillbrookvantixNative.8be"
        self.assertEqual(sha256(installed_module), sha256(MODULE))
        for name, arguments, line in [
            ("under Wine, the installed module", [], f"{installed_module} under Wine, SHA-256 {sha256(MODULE)}"),
            ("natively, the installed host program", ["--native"], "linked into the native host program"),
        ]:
            with self.subTest(name):
                out = self.root / "from the prefix" / name
                run = capture(prefix / "bin/qbv-capture", out, *arguments)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertEqual(module_line(run.stdout), line)
                self.assertIn(f"image:              {prefix / 'bin/samples/sample-rgb.png'}", run.stdout)
                self.assert_reference_capture(out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
