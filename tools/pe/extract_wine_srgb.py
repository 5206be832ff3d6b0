#!/usr/bin/env python3
"""Build step: Wine's own sRGB profile, out of the Wine installation.

  extract_wine_srgb.py MSCMS_DLL OUTPUT

Wine's colour management library carries the sRGB profile that it installs
into every prefix ("srgb color space profile.icm", the one that
GetStandardColorSpaceProfileW names under Wine) as a resource of type
WINE_DATA_FILE. The native build's colour engine converts into this same
profile, so that a native capture gives the bytes of the module under Wine.

The resource is taken when exactly one WINE_DATA_FILE resource is an ICC
display profile in RGB ('acsp' signature, class 'mntr', colour space 'RGB ',
its header's size equal to the resource's). OUTPUT is replaced only when it
changes. Anything else fails the step (exit 1).
"""

import os
import pathlib
import struct
import sys
import tempfile

from pe_image import PeFormatError, PeImage


def is_rgb_display_profile(data):
    return (len(data) >= 128 and struct.unpack(">I", data[0:4])[0] == len(data) and data[36:40] == b"acsp"
            and data[12:16] == b"mntr" and data[16:20] == b"RGB ")


def wine_srgb_profile(dll_bytes):
    image = PeImage(dll_bytes)
    found = [image.read(entry.data_rva, entry.size) for entry in image.resources()
             if entry.type == "WINE_DATA_FILE"]
    profiles = [data for data in found if is_rgb_display_profile(data)]
    if len(profiles) != 1:
        raise PeFormatError(f"{len(profiles)} RGB display profiles among {len(found)} WINE_DATA_FILE resources, not one")
    return profiles[0]


def main(arguments):
    if len(arguments) != 2:
        print("usage: extract_wine_srgb.py MSCMS_DLL OUTPUT", file=sys.stderr)
        return 2
    dll, output = map(pathlib.Path, arguments)
    try:
        profile = wine_srgb_profile(dll.read_bytes())
    except (OSError, PeFormatError) as error:
        print(f"extract_wine_srgb.py: {dll}: {error}", file=sys.stderr)
        return 1
    if output.exists() and output.read_bytes() == profile:
        output.touch()
        return 0
    output.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.NamedTemporaryFile(dir=output.parent, delete=False) as temporary:
        temporary.write(profile)
    os.replace(temporary.name, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
