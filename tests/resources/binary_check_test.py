#!/usr/bin/env python3
"""The binary check fails, and says why, on every fault it is there for;
and the post-link step fails the build when it cannot do its work.

  binary_check_test.py CASES_JSON

CASES_JSON (written by the build) names the tools, the contract of the
shipped module, the module with its link map and objects (its debug file
beside it), and the fixture DLLs, each the module's shape with one fault.
"""

import json
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

CASES = json.loads(pathlib.Path(sys.argv.pop(1)).read_text(encoding="utf-8"))
sys.path.insert(0, str(pathlib.Path(CASES["checkTool"]).parent))

from pe_image import PeImage, with_checksum  # noqa: E402


def run(tool, *arguments):
    return subprocess.run([sys.executable, tool, *map(str, arguments)], capture_output=True, text=True)


def check(module_file, objects=(), link_map=None):
    arguments = [module_file, *CASES["contract"]]
    if objects:
        arguments += ["--objects", *objects]
    if link_map:
        arguments += ["--map", link_map]
    return run(CASES["checkTool"], *arguments)


def problems_of(what, result):
    """The problem lines of a failed check, without the closing summary;
    shown in the test's output, so the log says what each fault gives."""
    print(f"\n--- {what}:\n{result.stderr.rstrip()}")
    return [line for line in result.stderr.splitlines() if "FAILED the binary check" not in line]


def assert_problems(test, what, result, expected):
    """The check failed with exactly the expected problems: a line that
    contains each of `expected`, and no other."""
    test.assertEqual(result.returncode, 1, result.stdout)
    problems = problems_of(what, result)
    for message in expected:
        test.assertTrue(any(message in line for line in problems),
                        f"{what}: no problem says {message!r}:\n{result.stderr}")
    test.assertEqual(len(problems), len(expected), f"{what}: other problems too:\n{result.stderr}")


def resource_entry(image, type_name):
    return next(entry for entry in image.resources() if entry.type == type_name)


def with_export_table(data, base, slots, names):
    """The module with its export table replaced: the address table `slots`
    (RVAs, 0 for an empty slot) at ordinal base `base`, and `names`, pairs
    of one of the module's exported names (whose string stays where it is)
    and the slot it leads to. The new tables go into the unused end of the
    file data of the section that holds the export directory."""
    image = PeImage(data)
    directory_rva, _ = image.directory(0)
    section = image.section_of(directory_rva)
    free_rva = section.virtual_address + (section.virtual_size + 7) // 8 * 8
    needed = 4 * len(slots) + 4 * len(names) + 2 * len(names)
    if free_rva + needed > section.virtual_address + section.raw_size:
        raise AssertionError(f"{section.name} has no room for a new export table")
    string_rvas = {}
    old = image.read(directory_rva, 40)
    old_names, old_name_table = struct.unpack_from("<I", old, 24)[0], struct.unpack_from("<I", old, 32)[0]
    for i in range(old_names):
        string_rva = image.read_u32(old_name_table + 4 * i)
        string_rvas[image.read_c_string(string_rva)] = string_rva
    patched = bytearray(data)
    functions_rva = free_rva
    names_rva = functions_rva + 4 * len(slots)
    ordinals_rva = names_rva + 4 * len(names)
    for i, slot in enumerate(slots):
        struct.pack_into("<I", patched, image.offset_of(functions_rva + 4 * i), slot)
    for i, (name, index) in enumerate(names):
        struct.pack_into("<I", patched, image.offset_of(names_rva + 4 * i), string_rvas[name])
        struct.pack_into("<H", patched, image.offset_of(ordinals_rva + 2 * i), index)
    struct.pack_into("<IIIIII", patched, image.offset_of(directory_rva + 16), base, len(slots), len(names),
                     functions_rva, names_rva, ordinals_rva)
    return with_checksum(bytes(patched))


class PatchedModule(unittest.TestCase):
    """Copies of the shipped module with one thing changed (and the
    checksum made right again unless the checksum is what changed)."""

    def setUp(self):
        self.directory = pathlib.Path(tempfile.mkdtemp(prefix="qbv-binary-check-"))
        self.original = pathlib.Path(CASES["module"]["file"]).read_bytes()
        self.debug_file = pathlib.Path(CASES["module"]["file"] + ".debug")

    def tearDown(self):
        shutil.rmtree(self.directory)

    def write(self, data, debug_file=None):
        """The module's bytes, and beside them its debug file, or the given
        bytes in its place, or (given b"") none."""
        path = self.directory / "QuillbrookvantixNative.8be"
        path.write_bytes(data)
        debug_path = self.directory / self.debug_file.name
        if debug_file is None:
            shutil.copyfile(self.debug_file, debug_path)
        elif debug_file:
            debug_path.write_bytes(debug_file)
        else:
            debug_path.unlink(missing_ok=True)
        return path

    def test_faults_are_reported(self):
        image = PeImage(self.original)
        pipl = resource_entry(image, "PIPL")
        aete = resource_entry(image, "AETE")

        def change_resource_byte(data):
            at = image.offset_of(pipl.data_rva) + 0x43
            data[at] ^= 0x20  # 'Q' of the name becomes 'q'
            return with_checksum(bytes(data))

        def code_page_zero(data):
            for entry in (pipl, aete):
                struct.pack_into("<I", data, entry.entry_offset + 8, 0)
            return with_checksum(bytes(data))

        def wrong_checksum(data):
            struct.pack_into("<I", data, image.checksum_offset, image.checksum ^ 1)
            return bytes(data)

        def unchanged(data):
            return bytes(data)

        other_build = bytearray(self.debug_file.read_bytes())
        other_build[len(other_build) // 2] ^= 0x01

        # (what, change to the module, debug file beside it (None: the real one, b"": none), problems)
        cases = [
            ("one resource byte changed", change_resource_byte, None,
             ['resource "PIPL" 16000 (language 0): 1 byte(s) differ from PIPL.bin, the first at offset 0x43: '
              '0x71, expected 0x51']),
            ("code page left at 0", code_page_zero, None,
             ['resource "PIPL" 16000 (language 0) has code page 0, expected 1252',
              'resource "AETE" 16000 (language 0) has code page 0, expected 1252']),
            ("checksum not updated", wrong_checksum, None, ["PE checksum is 0x"]),
            ("debug file missing", unchanged, b"",
             ["its debug link names QuillbrookvantixNative.8be.debug, which is not beside it"]),
            ("debug file of another build", unchanged, bytes(other_build),
             ["its debug link records the CRC 0x"]),
        ]
        for what, patch, debug_file, expected in cases:
            with self.subTest(what):
                result = check(self.write(patch(bytearray(self.original)), debug_file))
                assert_problems(self, what, result, expected)

    def test_exports_are_judged_as_a_loader_finds_them(self):
        entry = dict(PeImage(self.original).exports().named())["PluginMain"]
        # (what, ordinal base, address table, names, problems; none: the check passes)
        cases = [
            ("lld's table: base 0, slot 0 empty", 0, [0, entry], [("PluginMain", 1)], []),
            ("empty slots around the named one", 1, [0, entry, 0], [("PluginMain", 1)], []),
            ("a second slot reached by ordinal alone", 1, [entry, entry + 0x10], [("PluginMain", 0)],
             ["exports ordinal 2 (RVA 0x"]),
            ("the name's slot is empty", 1, [0], [("PluginMain", 0)],
             ["exports the name PluginMain, whose slot is empty", "exports nothing by name"]),
            ("the name leads past the table", 1, [0], [("PluginMain", 3)],
             ["exports the name PluginMain, whose slot is missing", "exports nothing by name"]),
        ]
        for what, base, slots, names, expected in cases:
            with self.subTest(what):
                result = check(self.write(with_export_table(self.original, base, slots, names)))
                if not expected:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn("exports exactly PluginMain", result.stdout)
                    continue
                assert_problems(self, what, result, expected)

    def test_post_link_step_sets_code_pages_that_were_left_at_zero(self):
        image = PeImage(self.original)
        data = bytearray(self.original)
        for type_name in ("PIPL", "AETE"):
            struct.pack_into("<I", data, resource_entry(image, type_name).entry_offset + 8, 0)
        path = self.write(bytes(data))  # what windres and the linker leave, checksum aside
        result = run(CASES["postLinkTool"], CASES["manifest"], path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(path.read_bytes(), self.original)

    def test_post_link_step_fails_without_the_resources(self):
        path = self.directory / "no-resources.exe"
        shutil.copyfile(CASES["withoutResources"], path)
        before = path.read_bytes()
        result = run(CASES["postLinkTool"], CASES["manifest"], path)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn('cannot set the resource code pages: resource "PIPL" 16000 (language 0): found 0 time(s), '
                      'expected exactly once', result.stderr)
        self.assertEqual(path.read_bytes(), before, "the file was changed although the step failed")


class FaultyFixture(unittest.TestCase):
    """DLLs built like the module, each with one fault of its own."""

    CASES = {
        "SecondExport": ["exports PluginMain, SecondExport; expected exactly PluginMain"],
        "OrdinalOnlyExport": ["exports ordinal 2 (RVA 0x"],
        "ForeignImport": ["imports from USER32.dll, which is not among KERNEL32.dll, ucrtbase.dll, mscms.dll"],
        "StaticConstructor": [
            "StaticConstructor.cpp.obj: has the section .ctors (static constructor list)",
            "StaticConstructor.cpp.obj: defines _GLOBAL__sub_I_",
            "StaticConstructor.cpp.obj: calls atexit, registering code of ours to run when the module is unloaded",
            "a static constructor at 0x",
        ],
        "TlsCallback": [
            "TlsCallback.cpp.obj: has the section .CRT$XLB (TLS callback table)",
            "a TLS callback at 0x",
        ],
        "OwnDllMain": ["OwnDllMain.cpp.obj: defines DllMain, which the C runtime calls at load and unload"],
        "Unstripped": [
            "has a symbol table (",
            "has the debug sections .debug_",
            "has no .gnu_debuglink section naming its debug file",
        ],
    }

    def test_each_fault_is_reported(self):
        self.assertEqual(set(self.CASES), set(CASES["fixtures"]))
        for fault, expected in self.CASES.items():
            with self.subTest(fault):
                fixture = CASES["fixtures"][fault]
                result = check(fixture["file"], fixture["objects"], fixture["map"])
                assert_problems(self, fault, result, expected)


class DebugFile(unittest.TestCase):
    """The debug file turns an address in the module into our source line,
    named relative to the source root, whatever the clone's path."""

    def test_address_of_the_entry_point_names_its_source_line(self):
        module = pathlib.Path(CASES["module"]["file"])
        debug_file = module.with_name(module.name + ".debug")
        image = PeImage(module.read_bytes())
        address = image.image_base + dict(image.exports().named())["PluginMain"]
        source = pathlib.Path(CASES["sourceRoot"]) / "entry" / "PluginMain.cpp"
        lines = source.read_text(encoding="utf-8").splitlines()
        first = next(number for number, line in enumerate(lines, 1) if " PluginMain(" in line)
        last = next(number for number, line in enumerate(lines, 1) if number > first and line == "}")
        for what, given in (("the debug file", debug_file), ("the module, through its debug link", module)):
            with self.subTest(what):
                result = subprocess.run([CASES["addr2line"], "-f", "-e", str(given), f"0x{address:x}"],
                                        capture_output=True, text=True)
                print(f"\n--- addr2line -f -e {given.name} 0x{address:x}:\n{result.stdout.rstrip()}")
                self.assertEqual(result.returncode, 0, result.stderr)
                function, place = result.stdout.splitlines()
                self.assertEqual(function, "PluginMain")
                path, _, line = place.rpartition(":")
                self.assertFalse(pathlib.PurePosixPath(path).is_absolute(), place)
                self.assertEqual(pathlib.PurePosixPath(path).as_posix().removeprefix("./"), "entry/PluginMain.cpp")
                self.assertTrue(line.isdigit() and first <= int(line) <= last,
                                f"{place}: not a line of PluginMain ({first} to {last})")
        self.assertNotIn(CASES["sourceRoot"].encode(), debug_file.read_bytes(),
                         "the debug file names the source root's absolute path")


if __name__ == "__main__":
    unittest.main(verbosity=2)
