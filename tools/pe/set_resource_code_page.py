#!/usr/bin/env python3
"""Post-link step: gives resources their code page and fixes the checksum.

  set_resource_code_page.py MANIFEST MODULE

The resource compiler writes code page 0 into every resource data entry,
whatever the script asks for. MANIFEST (JSON, written beside the resource
script) lists the resources and the code page each must carry:

  {"resources": [{"type": "PIPL", "id": 16000, "language": 0, "codePage": 1252}, ...]}

Each listed resource must exist in MODULE exactly once, with that language;
its data entry's code page is set, then the header checksum is recomputed,
and the file is replaced only once the result reads back right. Anything
missing or malformed fails the step (exit 1) and leaves MODULE as it was.
"""

import json
import os
import pathlib
import struct
import sys
import tempfile

from pe_image import PeFormatError, PeImage, with_checksum


class PostLinkError(Exception):
    pass


def patched_module(data, wanted):
    image = PeImage(data)
    present = image.resources()
    patched = bytearray(data)
    for resource in wanted:
        label = f'resource "{resource["type"]}" {resource["id"]} (language {resource["language"]})'
        matches = [entry for entry in present
                   if entry.type == resource["type"] and entry.name == resource["id"]
                   and entry.language == resource["language"]]
        if len(matches) != 1:
            raise PostLinkError(f"{label}: found {len(matches)} time(s), expected exactly once")
        struct.pack_into("<I", patched, matches[0].entry_offset + 8, resource["codePage"])
    result = with_checksum(bytes(patched))

    check = PeImage(result)
    for resource in wanted:
        entries = [entry for entry in check.resources()
                   if entry.type == resource["type"] and entry.name == resource["id"]]
        if [entry.code_page for entry in entries] != [resource["codePage"]]:
            raise PostLinkError(f'resource "{resource["type"]}" {resource["id"]}: code page did not take')
    if check.checksum != check.computed_checksum():
        raise PostLinkError("the checksum did not take")
    return result


def replace_file(path, data):
    handle, temporary = tempfile.mkstemp(dir=path.parent, prefix=path.name + ".", suffix=".tmp")
    try:
        with os.fdopen(handle, "wb") as file:
            file.write(data)
        os.chmod(temporary, path.stat().st_mode)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv):
    if len(argv) != 3:
        print("usage: set_resource_code_page.py MANIFEST MODULE", file=sys.stderr)
        return 2
    manifest, module = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    try:
        wanted = json.loads(manifest.read_text(encoding="utf-8"))["resources"]
        if not wanted:
            raise PostLinkError(f"{manifest.name} lists no resources")
        replace_file(module, patched_module(module.read_bytes(), wanted))
    except (OSError, ValueError, KeyError, PeFormatError, PostLinkError) as error:
        print(f"{module.name}: cannot set the resource code pages: {error}", file=sys.stderr)
        return 1
    listed = ", ".join(f'"{resource["type"]}" {resource["id"]}: code page {resource["codePage"]}'
                       for resource in wanted)
    print(f"{module.name}: {listed}; checksum updated")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
