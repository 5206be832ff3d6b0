#!/usr/bin/env python3
"""The module's version resource (VS_VERSION_INFO), byte for byte, and the
commit it was built from.

  version_resource.py --version X.Y.Z --source-dir DIR --registration-rc FILE --out DIR

writes into --out, each only when its content changes (so that a build
relinks the module only when the commit or the version moved):

  Version.bin            the resource: type 16 (RT_VERSION), ID 1, language
                         0x0409, one string table 040904B0 (US English,
                         UTF-16) and its translation
  version-resource.json  the version, the commit text and the resource's
                         key, for the binary check and the release package
  Module.rc              the registration script FILE with the version
                         resource appended: windres compiles one script

The commit text is what the build tree is, said honestly:

  <40 hex digits>            a clean checkout of that commit
  <40 hex digits>-modified   that commit with uncommitted changes to tracked
                             files (untracked files do not count: every
                             source the build compiles is named in a tracked
                             CMakeLists.txt)
  unknown                    DIR is not the top of a git work tree (a copy
                             of the sources, an unpacked archive), or git
                             is not installed

The strings: ProductName and FileDescription "Quillbrookvantix Pixel
Reader", FileVersion the version, ProductVersion the version, "+", the
commit text ("1.0.0+<commit>"), Commit the commit text alone, and
OriginalFilename/InternalName the module's file name. The fixed part holds
the version as four 16-bit numbers (X.Y.Z.0) for both the file and the
product, VOS_NT_WINDOWS32, VFT_DLL, no file date; its flags have
VS_FF_PRIVATEBUILD set (with a PrivateBuild string) when the commit text
is not a clean commit.

Layout of every block: u16 wLength (the block with its children, without
the padding after it), u16 wValueLength (in 16-bit units for text, bytes
for binary), u16 wType (1 text, 0 binary), the key in UTF-16LE with a zero
unit, padding to 32 bits, the value, padding to 32 bits, the children.
"""

import argparse
import json
import pathlib
import shutil
import struct
import subprocess
import sys

PRODUCT_NAME = "Quillbrookvantix Pixel Reader"
MODULE_FILE = "QuillbrookvantixNative.8be"
RESOURCE_TYPE = 16  # RT_VERSION
RESOURCE_ID = 1
LANGUAGE = 0x0409  # US English
UTF16_CODE_PAGE = 1200
STRING_TABLE_KEY = f"{LANGUAGE:04X}{UTF16_CODE_PAGE:04X}"

FIXED_SIGNATURE = 0xFEEF04BD
FIXED_STRUCTURE_VERSION = 0x00010000
VS_FF_PRIVATEBUILD = 0x08
VS_FFI_FILEFLAGSMASK = 0x3F
VOS_NT_WINDOWS32 = 0x00040004
VFT_DLL = 2

UNKNOWN_COMMIT = "unknown"
MODIFIED_SUFFIX = "-modified"


def git(source_dir, *arguments):
    """git's output in source_dir, or None when git fails or is missing."""
    if shutil.which("git") is None:
        return None
    result = subprocess.run(["git", "-C", str(source_dir), *arguments], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def commit_text(source_dir):
    """The commit the tree at source_dir is, with "-modified" for
    uncommitted changes to tracked files, or "unknown"."""
    source_dir = pathlib.Path(source_dir).resolve()
    top = git(source_dir, "rev-parse", "--show-toplevel")
    # A copy of the sources inside some other work tree is not that tree's commit.
    if top is None or pathlib.Path(top).resolve() != source_dir:
        return UNKNOWN_COMMIT
    commit = git(source_dir, "rev-parse", "--verify", "HEAD^{commit}")
    if commit is None or len(commit) != 40:
        return UNKNOWN_COMMIT
    changes = git(source_dir, "status", "--porcelain", "--untracked-files=no")
    if changes is None:
        return UNKNOWN_COMMIT
    return commit + (MODIFIED_SUFFIX if changes else "")


def parse_version(text):
    parts = text.split(".")
    if not 1 <= len(parts) <= 4 or not all(part.isdigit() and int(part) <= 0xFFFF for part in parts):
        raise ValueError(f"version {text!r} is not one to four numbers of at most 65535 separated by dots")
    numbers = [int(part) for part in parts] + [0] * (4 - len(parts))
    return (numbers[0] << 16 | numbers[1]), (numbers[2] << 16 | numbers[3])


def pad4(data):
    return data + bytes(-len(data) % 4)


def block(key, value=b"", value_length=0, text=True, children=()):
    """One block of the version resource, without the padding after it."""
    data = struct.pack("<HHH", 0, value_length, 1 if text else 0) + (key + "\0").encode("utf-16-le")
    data = pad4(data) + value
    for child in children:
        data = pad4(data) + child
    return struct.pack("<H", len(data)) + data[2:]


def string_entry(key, value):
    encoded = (value + "\0").encode("utf-16-le")
    return block(key, encoded, len(encoded) // 2)


def strings(version, commit):
    entries = [
        ("FileDescription", PRODUCT_NAME),
        ("FileVersion", version),
        ("InternalName", MODULE_FILE),
        ("OriginalFilename", MODULE_FILE),
        ("ProductName", PRODUCT_NAME),
        ("ProductVersion", f"{version}+{commit}"),
        ("Commit", commit),
    ]
    if not is_clean_commit(commit):
        entries.append(("PrivateBuild", "not a clean commit: " + commit))
    return entries


def is_clean_commit(commit):
    return commit != UNKNOWN_COMMIT and not commit.endswith(MODIFIED_SUFFIX)


def version_resource(version, commit):
    high, low = parse_version(version)
    flags = 0 if is_clean_commit(commit) else VS_FF_PRIVATEBUILD
    fixed = struct.pack("<13I", FIXED_SIGNATURE, FIXED_STRUCTURE_VERSION, high, low, high, low,
                        VS_FFI_FILEFLAGSMASK, flags, VOS_NT_WINDOWS32, VFT_DLL, 0, 0, 0)
    table = block(STRING_TABLE_KEY, children=[string_entry(key, value) for key, value in strings(version, commit)])
    string_info = block("StringFileInfo", children=[table])
    translation = block("Translation", struct.pack("<HH", LANGUAGE, UTF16_CODE_PAGE), 4, text=False)
    var_info = block("VarFileInfo", children=[translation])
    return block("VS_VERSION_INFO", fixed, len(fixed), text=False, children=[string_info, var_info])


def write_if_changed(path, data):
    if not path.exists() or path.read_bytes() != data:
        path.write_bytes(data)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--registration-rc", required=True)
    parser.add_argument("--out", required=True)
    arguments = parser.parse_args(argv[1:])
    try:
        commit = commit_text(arguments.source_dir)
        resource = version_resource(arguments.version, commit)
        registration = pathlib.Path(arguments.registration_rc).read_text(encoding="ascii")
    except (OSError, ValueError) as error:
        print(f"version_resource.py: {error}", file=sys.stderr)
        return 1
    out = pathlib.Path(arguments.out).resolve()
    out.mkdir(parents=True, exist_ok=True)
    blob = out / "Version.bin"
    write_if_changed(blob, resource)
    write_if_changed(out / "version-resource.json", (json.dumps({
        "version": arguments.version, "commit": commit, "type": RESOURCE_TYPE, "id": RESOURCE_ID,
        "language": LANGUAGE, "file": blob.name}, indent=2) + "\n").encode("ascii"))
    script = registration.rstrip("\n") + "\n" + "\n".join([
        "// The version resource, written by resources/version_resource.py.",
        f"LANGUAGE 0x{LANGUAGE & 0x3FF:02X}, 0x{LANGUAGE >> 10:02X}",
        f'{RESOURCE_ID} {RESOURCE_TYPE} "{blob.as_posix()}"',
    ]) + "\n"
    write_if_changed(out / "Module.rc", script.encode("ascii"))
    print(f"version resource {arguments.version}, commit {commit}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
