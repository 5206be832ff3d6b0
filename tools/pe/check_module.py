#!/usr/bin/env python3
"""Binary check of a built module (a 64-bit Windows DLL).

  check_module.py MODULE --export NAME... --import DLL...
                  --resource TYPE:ID:LANGUAGE:CODEPAGE:FILE...
                  [--objects OBJECT...] [--map LINKMAP]

Checks, and reports every failure on its own line (exit 1), or prints what
it verified (exit 0):

  - a 64-bit DLL whose header checksum is right;
  - its exports, as a loader finds them, are exactly the --export names:
    every name leads to a slot that holds an address, and no slot that
    holds one is reached by ordinal only (an empty slot exports nothing);
  - it imports (directly or delay-loaded) from no DLL outside --import;
  - its resources are exactly the --resource entries: named or numbered
    type, ID, language, code page, and the bytes of FILE;
  - it is stripped: no symbol table and no .debug* section; a
    .gnu_debuglink section names a file beside it, whose CRC-32 is the one
    the link records and which holds the symbol table and the debug
    sections, so that a crash address can still be symbolised;
  - no load-time code of our own:
      * no --objects file carries a load-time table section (.ctors,
        .dtors, .init_array, .fini_array, .CRT$X*, .tls), defines DllMain
        or another entry point or a static initialisation or termination
        function, or registers a function to run at exit (atexit and the
        like, which static objects with destructors use);
      * with --map (GNU ld's or lld's), every code pointer that runs when
        the DLL is loaded or unloaded -- the entry point, the TLS callbacks,
        the static constructor and destructor lists and the C runtime's
        initialiser and terminator tables, found by their input sections --
        points into a section that the linker took from the toolchain's own
        files (its start-up objects and libraries), never from --objects or
        another object of the build.
"""

import argparse
import os
import pathlib
import struct
import sys
import zlib

from coff_object import CoffObject
from link_map import LinkMap
from pe_image import (DIRECTORY_DELAY_IMPORT, IMAGE_FILE_DLL, IMAGE_FILE_MACHINE_AMD64,
                      PeFormatError, PeImage)

LOAD_TIME_SECTIONS = [
    (".ctors", "static constructor list"),
    (".dtors", "static destructor list"),
    (".init_array", "static constructor list"),
    (".fini_array", "static destructor list"),
    (".CRT$XI", "C initialiser table"),
    (".CRT$XC", "C++ initialiser table"),
    (".CRT$XP", "pre-termination table"),
    (".CRT$XT", "termination table"),
    (".CRT$XL", "TLS callback table"),
    (".CRT$XD", "thread initialiser table"),
    (".CRT$", "C runtime start-up table"),
    (".tls", "thread-local data, set up at load time"),
]
ENTRY_SYMBOLS = {"DllMain", "DllEntryPoint", "DllMainCRTStartup", "_DllMainCRTStartup", "_CRT_INIT"}
STATIC_INIT_PREFIXES = ("_GLOBAL__sub_I_", "_GLOBAL__sub_D_", "_GLOBAL__I_", "_GLOBAL__D_")
EXIT_REGISTRATION = {"atexit", "_onexit", "__cxa_atexit", "at_quick_exit", "__cxa_thread_atexit",
                     "__cxa_thread_atexit_impl", "_register_onexit_function", "_crt_atexit",
                     "__mingw_cxa_atexit"}


def parse_resource(text):
    parts = text.split(":", 4)
    if len(parts) != 5:
        raise argparse.ArgumentTypeError(f"expected TYPE:ID:LANGUAGE:CODEPAGE:FILE, got {text!r}")
    type_name, name, language, code_page, file = parts
    return {
        "type": int(type_name) if type_name.isdigit() else type_name,
        "name": int(name) if name.isdigit() else name,
        "language": int(language),
        "code_page": int(code_page),
        "file": pathlib.Path(file),
    }


def describe_key(value):
    return str(value) if isinstance(value, int) else f'"{value}"'


def check_header(image, problems, verified):
    if image.machine != IMAGE_FILE_MACHINE_AMD64:
        problems.append(f"machine 0x{image.machine:04x}, expected x86-64 (0x8664)")
    if not image.characteristics & IMAGE_FILE_DLL:
        problems.append("not a DLL")
    computed = image.computed_checksum()
    if image.checksum != computed:
        problems.append(f"PE checksum is 0x{image.checksum:08x}, the file's bytes give 0x{computed:08x}")
    else:
        verified.append(f"a 64-bit DLL, PE checksum 0x{computed:08x} right")


def check_exports(image, expected, problems, verified):
    """What a loader finds: each name that leads to a slot holding an
    address, and each such slot that no name leads to (found by ordinal
    alone). An empty slot (lld's slot 0 at ordinal base 0) exports nothing."""
    table = image.exports()
    named = table.named() if table else []
    ordinal_only = table.ordinal_only() if table else []
    resolving = [name for name, rva in named if rva]
    for name, rva in named:
        if not rva:
            problems.append(f"exports the name {name}, whose slot is {'empty' if rva == 0 else 'missing'}: "
                            f"a loader cannot resolve it")
    for ordinal, rva in ordinal_only:
        problems.append(f"exports ordinal {ordinal} (RVA 0x{rva:x}) by ordinal only, with no name")
    if sorted(resolving) != sorted(expected):
        shown = ", ".join(resolving) if resolving else "nothing by name"
        problems.append(f"exports {shown}; expected exactly {', '.join(expected)}")
    elif not ordinal_only and len(resolving) == len(named):
        empty = len(table.slots) - len(resolving) if table else 0
        verified.append(f"exports exactly {', '.join(resolving)}"
                        + (f" ({empty} empty slot(s) in its table, which export nothing)" if empty else ""))


def check_imports(image, allowed, problems, verified):
    allowed_lower = {name.lower() for name in allowed}
    direct = image.imported_dlls()
    delayed = image.imported_dlls(DIRECTORY_DELAY_IMPORT)
    for name in direct:
        if name.lower() not in allowed_lower:
            problems.append(f"imports from {name}, which is not among {', '.join(allowed)}")
    for name in delayed:
        if name.lower() not in allowed_lower:
            problems.append(f"delay-loads {name}, which is not among {', '.join(allowed)}")
    verified.append(f"imports only from {', '.join(sorted(set(direct + delayed)))}")


def check_resources(image, expected, problems, verified):
    present = image.resources()
    for wanted in expected:
        label = f"resource {describe_key(wanted['type'])} {describe_key(wanted['name'])}"
        matches = [entry for entry in present if entry.type == wanted["type"] and entry.name == wanted["name"]]
        if not matches:
            problems.append(f"{label} is missing")
            continue
        languages = [entry.language for entry in matches]
        if languages != [wanted["language"]]:
            problems.append(f"{label} has the languages {languages}, expected only {wanted['language']}")
        entry = next((entry for entry in matches if entry.language == wanted["language"]), None)
        if entry is None:
            continue
        label += f" (language {entry.language})"
        if entry.code_page != wanted["code_page"]:
            problems.append(f"{label} has code page {entry.code_page}, expected {wanted['code_page']}")
        want = wanted["file"].read_bytes()
        have = image.read(entry.data_rva, entry.size)
        if len(have) != len(want):
            problems.append(f"{label} is {len(have)} bytes, expected {len(want)} (the size of {wanted['file'].name})")
        differing = [i for i in range(min(len(have), len(want))) if have[i] != want[i]]
        if differing:
            first = differing[0]
            problems.append(f"{label}: {len(differing)} byte(s) differ from {wanted['file'].name}, the first at "
                            f"offset 0x{first:02x}: 0x{have[first]:02x}, expected 0x{want[first]:02x}")
        if entry.code_page == wanted["code_page"] and have == want:
            verified.append(f"{label}: code page {entry.code_page}, {len(have)} bytes as in {wanted['file'].name}")
    for entry in present:
        if not any(entry.type == wanted["type"] and entry.name == wanted["name"] for wanted in expected):
            problems.append(f"unexpected resource {describe_key(entry.type)} {describe_key(entry.name)} "
                            f"(language {entry.language})")


def debug_sections(image):
    return [section.name for section in image.sections if section.name.startswith(".debug")]


def read_debug_link(image):
    """(file name, CRC-32) from the .gnu_debuglink section: the name, a NUL,
    padding to four bytes, then the CRC, little-endian."""
    data = image.section_bytes(image.section_named(".gnu_debuglink"))
    end = data.find(b"\0")
    crc_at = (end + 4) & ~3
    if end <= 0 or crc_at + 4 > len(data):
        raise PeFormatError(".gnu_debuglink is malformed")
    return data[:end].decode("utf-8"), struct.unpack_from("<I", data, crc_at)[0]


def check_stripped(image, module_path, problems, verified):
    if image.symbol_count:
        problems.append(f"has a symbol table ({image.symbol_count} symbols), which belongs in the debug file")
    kept = debug_sections(image)
    if kept:
        problems.append(f"has the debug sections {', '.join(kept)}, which belong in the debug file")
    if image.section_named(".gnu_debuglink") is None:
        problems.append("has no .gnu_debuglink section naming its debug file")
        return
    name, crc = read_debug_link(image)
    debug_path = module_path.parent / name
    if pathlib.Path(name).name != name or not debug_path.is_file():
        problems.append(f"its debug link names {name}, which is not beside it")
        return
    debug_data = debug_path.read_bytes()
    actual = zlib.crc32(debug_data)
    if actual != crc:
        problems.append(f"its debug link records the CRC 0x{crc:08x} for {name}, whose CRC is 0x{actual:08x}")
        return
    debug_image = PeImage(debug_data)
    if not debug_image.symbol_count or not debug_sections(debug_image):
        problems.append(f"its debug file {name} has {debug_image.symbol_count} symbols and "
                        f"{len(debug_sections(debug_image))} debug sections: nothing to symbolise a crash with")
        return
    if not kept and not image.symbol_count:
        verified.append(f"stripped (no symbol table, no .debug* sections); its debug link names {name} beside it, "
                        f"CRC 0x{crc:08x} right, with {debug_image.symbol_count} symbols and "
                        f"{len(debug_sections(debug_image))} debug sections")


def check_objects(objects, problems, verified):
    for path in objects:
        try:
            coff = CoffObject(path.read_bytes())
        except (OSError, PeFormatError) as error:
            problems.append(f"{path.name}: cannot be read as an object file: {error}")
            continue
        for section in coff.section_names:
            meaning = next((meaning for prefix, meaning in LOAD_TIME_SECTIONS if section.startswith(prefix)), None)
            if meaning:
                problems.append(f"{path.name}: has the section {section} ({meaning}): code of ours would run "
                                f"when the module is loaded or unloaded")
        for symbol in coff.symbols:
            if symbol.defined and symbol.name in ENTRY_SYMBOLS:
                problems.append(f"{path.name}: defines {symbol.name}, which the C runtime calls at load and unload")
            elif symbol.defined and symbol.name.startswith(STATIC_INIT_PREFIXES):
                problems.append(f"{path.name}: defines {symbol.name} (static initialisation or termination)")
            elif not symbol.defined and symbol.external and symbol.name in EXIT_REGISTRATION:
                problems.append(f"{path.name}: calls {symbol.name}, registering code of ours to run when the "
                                f"module is unloaded")
    verified.append(f"no load-time sections, entry points or exit registrations in {len(objects)} object file(s)")


def is_ours(file, objects):
    """Whether a linker input is one of our objects: one of --objects, or any
    object the build named by a relative path with a folder in it. The
    compiler driver names the toolchain's start-up objects by absolute paths,
    and a link map names library members "library.a(member.o)" (GNU ld) or
    by the member alone (lld)."""
    normal = os.path.normpath(file).replace("\\", "/")
    if any(str(path).replace("\\", "/") == normal or str(path).replace("\\", "/").endswith("/" + normal)
           for path in objects):
        return True
    return not os.path.isabs(normal) and not normal.endswith(")") and "/" in normal


# The tables of code pointers that the C runtime calls at load and unload,
# by the input sections that make them up (both linkers keep these names).
LOAD_TIME_TABLES = [
    (".ctors", "a static constructor"),
    (".dtors", "a static destructor"),
    (".CRT$XI", "a C initialiser"),
    (".CRT$XC", "a C++ initialiser"),
    (".CRT$XP", "a pre-termination function"),
    (".CRT$XT", "a termination function"),
]
# The C runtime's own first entries of its initialiser tables: a map that
# lists them lists the tables.
CRT_TABLE_STARTS = (".CRT$XIA", ".CRT$XCA")


def table_pointers(image, section):
    """The code pointers an input section of a load-time table holds (its
    null and -1 sentinels left out)."""
    pointers = []
    for at in range(section.address, section.address + section.size - 7, 8):
        value = image.read_u64(at - image.image_base)
        if value not in (0, 0xFFFFFFFFFFFFFFFF):
            pointers.append(value)
    return pointers


def check_load_time_pointers(image, link_map, objects, problems, verified):
    base = image.image_base
    pointers = [("the entry point", base + image.entry_point_rva)] if image.entry_point_rva else []
    pointers += [("a TLS callback", base + rva) for rva in image.tls_callbacks() or []]
    for start in CRT_TABLE_STARTS:
        if not link_map.input_sections_named(start):
            problems.append(f"the {link_map.format} link map lists no {start} section: cannot find the C "
                            f"runtime's initialiser tables")
    for prefix, what in LOAD_TIME_TABLES:
        for section in link_map.input_sections_named(prefix):
            pointers += [(what, value) for value in table_pointers(image, section)]
    origins = set()
    for what, address in pointers:
        section = link_map.input_section_at(address)
        if section is None:
            problems.append(f"{what} at 0x{address:x} lies in no section that the link map lists")
        elif is_ours(section.file, objects):
            problems.append(f"{what} at 0x{address:x} is code of ours, in {pathlib.Path(section.file).name} "
                            f"({section.name})")
        else:
            origins.add(pathlib.Path(section.file).name)
    verified.append(f"{len(pointers)} load-time code pointer(s) (entry point, TLS callbacks, static constructor "
                    f"lists, initialiser tables; {link_map.format} link map), all into the toolchain's "
                    f"{', '.join(sorted(origins))}")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("module", type=pathlib.Path)
    parser.add_argument("--export", action="append", default=[], required=True)
    parser.add_argument("--import", dest="imports", action="append", default=[], required=True)
    parser.add_argument("--resource", action="append", type=parse_resource, default=[])
    parser.add_argument("--objects", nargs="*", type=pathlib.Path, default=[])
    parser.add_argument("--map", type=pathlib.Path)
    arguments = parser.parse_args(argv[1:])

    name = arguments.module.name
    try:
        image = PeImage(arguments.module.read_bytes())
    except (OSError, PeFormatError) as error:
        print(f"{name}: cannot be read as a PE image: {error}", file=sys.stderr)
        return 1

    problems, verified = [], []
    try:
        check_header(image, problems, verified)
        check_exports(image, arguments.export, problems, verified)
        check_imports(image, arguments.imports, problems, verified)
        check_resources(image, arguments.resource, problems, verified)
        check_stripped(image, arguments.module, problems, verified)
        if arguments.objects:
            check_objects(arguments.objects, problems, verified)
        if arguments.map:
            check_load_time_pointers(image, LinkMap(arguments.map.read_text(errors="replace"), image.image_base),
                                     arguments.objects, problems, verified)
    except (OSError, ValueError, PeFormatError) as error:
        problems.append(f"cannot be checked: {error}")

    if problems:
        for problem in problems:
            print(f"{name}: {problem}", file=sys.stderr)
        print(f"{name}: FAILED the binary check ({len(problems)} problem(s))", file=sys.stderr)
        return 1
    for line in verified:
        print(f"{name}: {line}")
    print(f"{name}: passed the binary check")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
