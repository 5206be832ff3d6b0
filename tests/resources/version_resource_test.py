#!/usr/bin/env python3
"""The module's version resource as a resource reader other than ours
(windres, decompiling to a resource script) sees it, and the commit text
the build gives for the trees it can be built from.

  version_resource_test.py GENERATOR WINDRES MODULE VERSION SOURCE_DIR RECORDED_JSON

RECORDED_JSON is what the build's version step wrote (version-resource.json):
the module must carry the commit text the build found, and that text must
name a commit of SOURCE_DIR's repository. (The tree may have moved on since
the build: the commit text of each kind of tree is tested apart.)
"""

import importlib.machinery
import json
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import types
import unittest

GENERATOR, WINDRES, MODULE, VERSION, SOURCE_DIR, RECORDED_JSON = sys.argv[1:7]
del sys.argv[1:7]

# The generator the build runs, loaded as a module so that its functions are tried one by one.
version_resource = types.ModuleType("version_resource")
version_resource.__file__ = GENERATOR
sys.modules["version_resource"] = version_resource
importlib.machinery.SourceFileLoader("version_resource", GENERATOR).exec_module(version_resource)


def decompiled(path):
    """windres's resource script of a module or resource object."""
    result = subprocess.run([WINDRES, "-i", str(path), "-O", "rc"], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"windres cannot read {path}: {result.stderr}")
    return result.stdout


def version_block(script):
    """The fixed numbers and the strings of the one VERSIONINFO in script."""
    blocks = script.count("VERSIONINFO")
    if blocks != 1:
        raise AssertionError(f"{blocks} VERSIONINFO blocks in:\n{script}")
    fixed = dict(re.findall(r"^ (FILEVERSION|PRODUCTVERSION|FILEFLAGS|FILETYPE|FILEOS) (.*)$", script, re.M))
    values = dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', script))
    translation = re.search(r'VALUE "Translation", (.*)$', script, re.M)
    return fixed, values, translation.group(1) if translation else None


def read_back(resource):
    """version_block of the resource bytes compiled by windres and
    decompiled again."""
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch)
        (folder / "Version.bin").write_bytes(resource)
        (folder / "one.rc").write_text(f'1 16 "{(folder / "Version.bin").as_posix()}"\n')
        subprocess.run([WINDRES, "-O", "coff", "-i", str(folder / "one.rc"), "-o", str(folder / "one.o")],
                       check=True, capture_output=True)
        return version_block(decompiled(folder / "one.o"))


def string_values(resource):
    """The strings of the resource's string table, each read by its own
    block's value length (in 16-bit units, its NUL among them), as
    Windows' version reader takes them: a length that is off reads into
    the next block."""
    def children(at, end):
        while at < end:
            length, value_length, kind = struct.unpack_from("<HHH", resource, at)
            key_end = at + 6
            while resource[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = resource[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            value = resource[value_at:value_at + (2 * value_length if kind == 1 else value_length)]
            yield key, value, (value_at + len(value) + 3) & ~3, at + length
            at = (at + length + 3) & ~3

    found = {}
    for key, _, inner, end in children(0, len(resource)):
        for info, _, inner, end in children(inner, end):
            if info != "StringFileInfo":
                continue
            for _, _, inner, end in children(inner, end):
                for name, value, _, _ in children(inner, end):
                    if not value.endswith(b"\0\0") or len(value) % 2:
                        raise AssertionError(f"{name}'s value is not a text ending in NUL: {value!r}")
                    found[name] = value[:-2].decode("utf-16-le")
    return found


def git(tree, *arguments):
    subprocess.run(["git", "-C", str(tree), *arguments], check=True, capture_output=True)


def head(tree):
    return subprocess.run(["git", "-C", str(tree), "rev-parse", "HEAD"], check=True, capture_output=True,
                          text=True).stdout.strip()


class ShippedModule(unittest.TestCase):
    def test_names_the_project_version_and_the_commit_of_the_tree(self):
        fixed, values, translation = version_block(decompiled(MODULE))
        numbers = ", ".join((VERSION.split(".") + ["0"] * 4)[:4])
        commit = json.loads(pathlib.Path(RECORDED_JSON).read_text(encoding="ascii"))["commit"]
        self.assertEqual(fixed.get("FILEVERSION"), numbers)
        self.assertEqual(fixed.get("PRODUCTVERSION"), numbers)
        self.assertEqual(fixed.get("FILETYPE"), "0x2", "a DLL")
        self.assertEqual(values.get("FileVersion"), VERSION)
        self.assertEqual(values.get("ProductName"), "Quillbrookvantix Pixel Reader")
        self.assertEqual(values.get("OriginalFilename"), pathlib.Path(MODULE).name)
        self.assertEqual(values.get("Commit"), commit)
        self.assertEqual(values.get("ProductVersion"), f"{VERSION}+{commit}")
        self.assertRegex(commit, r"^([0-9a-f]{40}(-modified)?|unknown)$")
        if commit != "unknown":
            known = subprocess.run(["git", "-C", SOURCE_DIR, "cat-file", "-e", commit[:40] + "^{commit}"],
                                   capture_output=True)
            self.assertEqual(known.returncode, 0, f"{commit[:40]} is no commit of {SOURCE_DIR}")
        self.assertEqual(translation, "0x409, 1200")


class CommitText(unittest.TestCase):
    """What the commit field says for each kind of tree."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.scratch.name)
        self.repo = self.root / "repo"
        self.repo.mkdir()
        git(self.repo, "init", "--quiet")
        (self.repo / "source.cpp").write_text("int a;\n")
        git(self.repo, "add", "source.cpp")
        git(self.repo, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "--quiet", "-m", "one")

    def tearDown(self):
        self.scratch.cleanup()

    def test_each_kind_of_tree(self):
        def edit_tracked():
            (self.repo / "source.cpp").write_text("int b;\n")

        def stage_tracked():
            edit_tracked()
            git(self.repo, "add", "source.cpp")

        def add_untracked():
            (self.repo / "notes.txt").write_text("scratch\n")

        def copy_without_git():
            copy = self.root / "copy"
            copy.mkdir()
            (copy / "source.cpp").write_text("int a;\n")
            return copy

        def subfolder():
            (self.repo / "part").mkdir()
            return self.repo / "part"

        def no_commit_yet():
            fresh = self.root / "fresh"
            fresh.mkdir()
            git(fresh, "init", "--quiet")
            return fresh

        commit = head(self.repo)
        cases = [
            ("a clean clone", lambda: None, commit),
            ("a tracked file edited", edit_tracked, commit + "-modified"),
            ("an edit staged", stage_tracked, commit + "-modified"),
            ("an untracked file only", add_untracked, commit),
            ("a copy of the sources, no git", copy_without_git, "unknown"),
            ("a folder inside another work tree", subfolder, "unknown"),
            ("a work tree without a commit", no_commit_yet, "unknown"),
        ]
        for name, make, expected in cases:
            with self.subTest(name):
                git(self.repo, "reset", "--quiet", "--hard")
                git(self.repo, "clean", "--quiet", "-fdx")
                tree = make() or self.repo
                self.assertEqual(version_resource.commit_text(tree), expected)


class ResourceForEachCommitText(unittest.TestCase):
    """The bytes we write read back through windres, a clean commit and
    the others, which carry the private-build flag and say why."""

    def test_read_back(self):
        commit = "0123456789abcdef0123456789abcdef01234567"
        cases = [
            (commit, "0x0", None),
            (commit + "-modified", "0x8", "not a clean commit: " + commit + "-modified"),
            ("unknown", "0x8", "not a clean commit: unknown"),
        ]
        for text, flags, private in cases:
            with self.subTest(text):
                resource = version_resource.version_resource("2.13.7", text)
                fixed, values, _ = read_back(resource)
                self.assertEqual(fixed.get("FILEVERSION"), "2, 13, 7, 0")
                self.assertEqual(fixed.get("FILEFLAGS", "0x0"), flags)
                self.assertEqual(values.get("ProductVersion"), "2.13.7+" + text)
                self.assertEqual(values.get("Commit"), text)
                self.assertEqual(values.get("PrivateBuild"), private)
                self.assertEqual(string_values(resource), values)

    def test_every_number_of_the_version(self):
        # Windows shows the fixed part's four numbers; a version of fewer
        # parts is padded with zeros.
        for version, numbers in [("2.13.7", "2, 13, 7, 0"), ("2.13.7.9", "2, 13, 7, 9"),
                                 ("65535", "65535, 0, 0, 0")]:
            with self.subTest(version):
                fixed, _, _ = read_back(version_resource.version_resource(version, "unknown"))
                self.assertEqual((fixed.get("FILEVERSION"), fixed.get("PRODUCTVERSION")), (numbers, numbers))

    def test_refuses_a_version_the_fixed_part_cannot_hold(self):
        for version in ("1.70000.0", "1.65536.0", "1.0.0.0.0", "1.0-rc1", ""):
            with self.subTest(version):
                with self.assertRaises(ValueError):
                    version_resource.version_resource(version, "unknown")


if __name__ == "__main__":
    unittest.main(verbosity=2)
