#!/usr/bin/env python3
"""The documents the release package ships say what the code does: each
table of docs/protocol.md against the code that holds its facts, the
example caller's codes against the same, and no shipped file names a file
of the source that the package does not hold.

  package_documents_test.py SOURCE_DIR
"""

import hashlib
import importlib.machinery
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import time
import types
import unittest
import zipfile

ROOT = pathlib.Path(sys.argv.pop(1)).resolve()
PROTOCOL = (ROOT / "docs/protocol.md").read_text(encoding="utf-8")
EXAMPLE = (ROOT / "examples/capture.js").read_text(encoding="utf-8")


def load(name, relative):
    """The Python file at `relative` under the root, run as the module `name`."""
    path = str(ROOT / relative)
    module = types.ModuleType(name)
    module.__file__ = path
    sys.modules[name] = module
    importlib.machinery.SourceFileLoader(name, path).exec_module(module)
    return module


registration = load("registration_resources", "resources/registration_resources.py")
package = load("package", "tools/release/package.py")


def table(document, first_header):
    """The rows (lists of cells) of the Markdown table whose header row
    begins with the cell first_header."""
    lines = document.splitlines()
    for i, line in enumerate(lines):
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if line.startswith("|") and cells[0] == first_header and i + 1 < len(lines) and lines[i + 1].startswith("|-"):
            rows = []
            for row in lines[i + 2:]:
                if not row.startswith("|"):
                    break
                rows.append([cell.strip() for cell in row.strip().strip("|").split("|")])
            return cells, rows
    raise AssertionError(f"no table headed {first_header!r}")


def code_of(cell):
    match = re.fullmatch(r"`(.{4})`", cell)
    if not match:
        raise AssertionError(f"{cell!r} is not a four-character code in backticks")
    return match.group(1)


def four_char_code(stored):
    """A code as the resources store it: little-endian, so reversed."""
    return bytes(reversed(stored)).decode("ascii")


def integer_of(code):
    return int.from_bytes(code.encode("ascii"), "big")


def sources(folders):
    for folder in folders:
        yield from sorted((ROOT / folder).glob("*.cpp"))
        yield from sorted((ROOT / folder).glob("*.h"))


class ScriptCodes(unittest.TestCase):
    """How a script reaches the module, as the registration resources say."""

    def resource_codes(self):
        aete = registration.terminology()
        pipl = registration.property_list()
        # The 'hstm' record: its key is stored reversed ("mtsh"); its data
        # follows the index and the length, 12 bytes after the key.
        key = pipl.index(b"mtsh")
        data = key + 12
        return {
            "suite": four_char_code(aete[0x33:0x37]),
            "class": four_char_code(aete[0x5D:0x61]),
            "export class": four_char_code(aete[0x9C:0xA0]),
            "link class": four_char_code(pipl[data + 4:data + 8]),
            "link event": four_char_code(pipl[data + 8:data + 12]),
        }

    def test_the_table_gives_the_resources_codes(self):
        codes = self.resource_codes()
        self.assertEqual(codes["link class"], codes["class"])
        _, rows = table(PROTOCOL, "What")
        by_code = {code_of(row[1]): row for row in rows}
        self.assertEqual(set(by_code), {codes["suite"], codes["class"], codes["export class"], codes["link event"]})
        for code, row in by_code.items():
            self.assertEqual(int(row[2], 16), integer_of(code), f"the integer of {code}")
        self.assertIn("event a script runs", by_code[codes["export class"]][0])
        self.assertIn("class of the object", by_code[codes["class"]][0])
        self.assertIn("suite", by_code[codes["suite"]][0])
        self.assertIn(f'"{registration.MODULE_NAME}"', PROTOCOL)
        self.assertIn(f'"{registration.MODULE_DESCRIPTION}"', PROTOCOL)

    def test_the_example_and_the_snippet_send_those_codes(self):
        codes = self.resource_codes()
        constants = dict(re.findall(r'var (EXPORT_EVENT|MODULE_CLASS) = "(.{4})";', EXAMPLE))
        self.assertEqual(constants, {"EXPORT_EVENT": codes["export class"], "MODULE_CLASS": codes["class"]})
        snippet = PROTOCOL[PROTOCOL.index("## Reaching the module"):PROTOCOL.index("## The request")]
        sent = set(re.findall(r'charIDToTypeID\("(.{4})"\)', snippet))
        self.assertLessEqual({codes["export class"], codes["class"]}, sent)
        self.assertLessEqual(sent - {codes["export class"], codes["class"], "Usng"}, set(request_keys()))


def request_keys():
    """The request keys of the code, each with its type word."""
    header = (ROOT / "request/RequestKeys.h").read_text(encoding="utf-8")
    return dict(re.findall(r'fourCharCode\("(.{4})"\);\s*//\s*(optional boolean|boolean|string|integer)', header))


class RequestTable(unittest.TestCase):
    def test_keys_codes_types_and_whether_required(self):
        keys = request_keys()
        self.assertEqual(len(keys), 7, keys)
        _, rows = table(PROTOCOL, "Key")
        documented = {code_of(row[0]): row for row in rows}
        self.assertEqual(set(documented), set(keys))
        for key, kind in keys.items():
            row = documented[key]
            self.assertEqual(int(row[1], 16), integer_of(key), key)
            self.assertEqual(row[2].split()[0], kind.split()[-1], key)
            self.assertEqual(row[3], "no" if kind.startswith("optional") else "yes", key)

    def test_the_example_sends_the_same_keys(self):
        self.assertEqual(set(re.findall(r'var KEY_\w+ = "(.{4})";', EXAMPLE)), set(request_keys()))

    def test_limits(self):
        header = (ROOT / "request/CaptureRequest.h").read_text(encoding="utf-8")
        pixels = int(re.search(r"kMaxCapturePixels = ([\d']+);", header).group(1).replace("'", ""))
        path_bytes = int(re.search(r"kMaxEncodedOutputPathBytes = ([\d']+);", header).group(1).replace("'", ""))
        report = (ROOT / "entry/FailureReport.h").read_text(encoding="utf-8")
        message = int(re.search(r"kMaxReportedMessageBytes = (\d+);", report).group(1))
        self.assertIn(f"at most {pixels:,} pixels", PROTOCOL)
        self.assertIn(f"1 to {path_bytes:,} bytes", PROTOCOL)
        self.assertIn(f"a message of at most {message} bytes", PROTOCOL)
        self.assertEqual(int(re.search(r"var MAX_PIXELS = (\d+);", EXAMPLE).group(1)), pixels)


class ResultsAndMessages(unittest.TestCase):
    def test_result_codes(self):
        header = (ROOT / "host/ExportRecord.h").read_text(encoding="utf-8")
        values = dict(re.findall(r"(noErr|errReportString|exportBadParameters) = (-?\d+)", header))
        _, rows = table(PROTOCOL, "Result")
        self.assertEqual([int(row[0]) for row in rows],
                         [int(values["noErr"]), int(values["errReportString"]), int(values["exportBadParameters"])])
        self.assertTrue(all(row[2] for row in rows), "every result says what the script sees")

    def test_every_message_of_the_shipped_module_and_no_other(self):
        raised = set()
        for source in sources(["common", "entry", "request", "capture", "color", "output", "platform/windows"]):
            text = re.sub(r"//[^\n]*", "", source.read_text(encoding="utf-8"))
            # The ways the module fails: with a fixed text, through its
            # profile opener, and with a label and the host's code.
            raised |= set(re.findall(r'CaptureFailure\("([^"]+)"\)', text))
            raised |= set(re.findall(r'openProfile\([^;]*?,\s*"([^"]+)"\)', text))
            labels = re.findall(r'checkHostResult\([^;]*?,\s*"([^"]+)"\)', text)
            labels += re.findall(r'HeldSuite<\w+>\s+\w+\([^;]*?"([^"]+)"\);', text)
            raised |= {label + ": <code>" for label in labels}
        _, rows = table(PROTOCOL, "Message")
        documented = {message for row in rows for message in re.findall(r'"([^"]+)"', row[0])}
        self.assertEqual(documented, raised)
        self.assertIn("Missing capture request", raised)  # the menu's case, described apart


# Names a shipped file may give although the package does not hold them:
# what rebuilds the package from a clone of its commit.
SOURCE_ONLY = {"scripts/release"}


def source_tree():
    """(files, folders) of the source tree, relative, as POSIX paths."""
    files, folders = set(), set()
    skipped = {".git", "build", "dist", "captures", "__pycache__"}
    for path in ROOT.rglob("*"):
        relative = path.relative_to(ROOT)
        if skipped & set(relative.parts):
            continue
        (folders if path.is_dir() else files).add(relative.as_posix())
    return files, folders


def references(text, files, folders):
    """The source files and folders text names: a path of the tree (a
    folder only when written with a "/"), or the bare name of a file."""
    names = {pathlib.PurePosixPath(name).name for name in files}
    found = set()
    for token in re.findall(r"[A-Za-z0-9_.\-/]+", text):
        token = token.removeprefix("./").rstrip(".,:;")
        if not token:
            continue
        if token in files or ("/" in token and token.rstrip("/") in folders):
            found.add(token)
        elif "/" not in token and "." in token and token in names:
            found.add(token)
    return found


MODULE_BYTES = b"MZ, the module"
DEBUG_BYTES = b"the module's debug file"
EPOCH = 1700000001  # odd: the zip format keeps two-second steps


def package_into(folder):
    """tools/release/package.py run on a stand-in module and debug file in
    folder: its output folder."""
    (folder / "QuillbrookvantixNative.8be").write_bytes(MODULE_BYTES)
    (folder / "QuillbrookvantixNative.8be.debug").write_bytes(DEBUG_BYTES)
    subprocess.run([sys.executable, str(ROOT / "tools/release/package.py"), "--version", "1.0.0",
                    "--commit", "0" * 40, "--epoch", str(EPOCH),
                    "--module", str(folder / "QuillbrookvantixNative.8be"),
                    "--debug", str(folder / "QuillbrookvantixNative.8be.debug"),
                    "--source-root", str(ROOT), "--out", str(folder / "dist")], check=True)
    return folder / "dist"


class PackagedFiles(unittest.TestCase):
    def test_the_finder_sees_a_reference(self):
        files, folders = source_tree()
        self.assertEqual(references("see `tools/README.md`, `host/`, registration_resources.py or the host",
                                    files, folders),
                         {"tools/README.md", "host/", "registration_resources.py"})

    def test_no_shipped_file_names_one_that_does_not_ship(self):
        with tempfile.TemporaryDirectory() as scratch:
            with zipfile.ZipFile(package_into(pathlib.Path(scratch)) / "QuillbrookvantixNative-1.0.0-win64.zip") as archive:
                shipped = {name: archive.read(name) for name in archive.namelist()}
        self.assertEqual(sorted(shipped), sorted(["QuillbrookvantixNative.8be", "INSTALL.txt", *package.DOCUMENTS]))
        files, folders = source_tree()
        shipped_names = {pathlib.PurePosixPath(name).name for name in shipped}
        for name, data in shipped.items():
            if name.endswith(".8be"):
                continue
            text = data.decode("utf-8")
            with self.subTest(name):
                named = references(text, files, folders)
                outside = {ref for ref in named
                           if ref not in shipped and ref not in shipped_names and ref not in SOURCE_ONLY}
                self.assertEqual(outside, set(), f"{name} names files the package does not hold")
                self.assertNotIn("@VERSION@", text)
                self.assertNotIn("@COMMIT@", text)
                self.assertNotIn("@MODULE_SHA256@", text)
        self.assertIn(hashlib.sha256(MODULE_BYTES).hexdigest(), shipped["INSTALL.txt"].decode("utf-8"))

    def test_the_archives_unpack_as_plain_files_of_the_time_stamp_and_match_their_sums(self):
        with tempfile.TemporaryDirectory() as scratch:
            dist = package_into(pathlib.Path(scratch))
            check = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=dist, capture_output=True,
                                   text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            self.assertEqual(sorted(line.split(": ")[0] for line in check.stdout.splitlines()),
                             ["QuillbrookvantixNative-1.0.0-win64-debug.zip", "QuillbrookvantixNative-1.0.0-win64.zip"])
            with zipfile.ZipFile(dist / "QuillbrookvantixNative-1.0.0-win64-debug.zip") as archive:
                self.assertEqual({name: archive.read(name) for name in archive.namelist()},
                                 {"QuillbrookvantixNative.8be.debug": DEBUG_BYTES})
            stamp = time.gmtime(EPOCH - 1)[:6]
            for name in ("QuillbrookvantixNative-1.0.0-win64.zip", "QuillbrookvantixNative-1.0.0-win64-debug.zip"):
                with zipfile.ZipFile(dist / name) as archive:
                    for entry in archive.infolist():
                        with self.subTest(name, entry=entry.filename):
                            self.assertEqual((oct(entry.external_attr >> 16), entry.date_time), (oct(0o100644), stamp))


if __name__ == "__main__":
    unittest.main(verbosity=2)
