#!/usr/bin/env python3
"""The module's two registration resources, byte for byte.

The host reads both from the module file without calling any of its code:

  PIPL  the property list: an Export module named "Quillbrookvantix Pixel
        Reader", entered through PluginMain, offered for RGB and CMYK
        documents, scriptable through the terminology below.
  AETE  the scripting terminology: one suite with one class that derives
        from the host's Export class.

Both are resource ID 16000, language neutral (0), code page 1252, under the
named (string) types "PIPL" and "AETE".

Encodings
  - Integers are 16 or 32 bits wide, little-endian.
  - A four-character code 'abcd' is the 32-bit integer whose most
    significant byte is 'a'; stored little-endian, its characters lie
    reversed: '8BIM' is stored 4D 49 42 38.
  - A Pascal string is a length byte n and n characters, no terminator.
  - A C string is its characters and one zero byte.
  - All text is ASCII (and so its code page 1252 form).

PIPL (270 bytes)
  0x00  u16   1            leading word
  0x02  u32   0            property list version
  0x06  u32   9            property count
  0x0A  nine property records, each:
          +0   4cc  '8BIM'  vendor
          +4   4cc  key
          +8   u32  0       index
          +12  u32  n       data length, without the fill
          +16  n bytes of data, then zero bytes up to the next multiple of
               four of n. The fill pads the data, not the offset in the
               resource: after the 10-byte head every record begins at
               4k + 2, and the last record is filled too.

   #  offset  key     n  fill  data
   1  0x0A    'kind'  4  0     '8BEM'  (an Export module)
   2  0x1E    'vers'  4  0     u32 0x00040000  (export interface 4.0)
   3  0x32    'name'  30 2     Pascal "Quillbrookvantix Pixel Reader"
   4  0x62    '8664'  11 1     C string "PluginMain"  (x86-64 entry point)
   5  0x7E    'mode'  2  2     18 00: one bit per image mode, mode m at bit
                               0x80 >> (m % 8) of byte m / 8: RGB (3) and
                               CMYK (4)
   6  0x92    'enbl'  40 0     C string "in (PSHOP_ImageMode, RGBMode, CMYKMode)"
   7  0xCA    'expf'  1  3     80: export flags, top bit only
   8  0xDE    'nabo'  0  0     nothing
   9  0xEE    'hstm'  15 1     terminology link:
                                 +0  u32 0        version
                                 +4  4cc 'QbvR'   class code
                                 +8  4cc 'null'   event code
                                 +12 u16 16000    ID of the AETE resource
                                 +14 C string ""  (the zero byte alone)
  0x10E end

AETE (175 bytes): every field follows the one before it, no alignment.
  0x00  u16     1                         leading word
  0x02  u8      1                         format major version
  0x03  u8      0                         format minor version
  0x04  u16     0                         language (English)
  0x06  u16     0                         script (Roman)
  0x08  u16     1                         suite count
  0x0A  Pascal  "Quillbrookvantix"        suite name
  0x1B  Pascal  "Read-only pixel capture" suite description
  0x33  4cc     'QbvS'                    suite code
  0x37  u16     1                         suite level
  0x39  u16     1                         suite version
  0x3B  u16     0                         event count
  0x3D  u16     1                         class count
  0x3F  Pascal  "Quillbrookvantix Pixel Reader"           class name
  0x5D  4cc     'QbvR'                                    class code
  0x61  Pascal  "Read current document without mutation"  class description
  0x88  u16     1                         property count of the class
  0x8A  Pascal  "<Inheritance>"           property name
  0x98  4cc     'c@#^'                    property code
  0x9C  4cc     'Expr'                    property type (the Export class)
  0xA0  Pascal  "Export"                  property description
  0xA7  u16     0                         property flags
  0xA9  u16     0                         element count of the class
  0xAB  u16     0                         comparison operator count
  0xAD  u16     0                         enumeration count
  0xAF  end

Usage: registration_resources.py OUTPUT_DIRECTORY
writes PIPL.bin, AETE.bin, Registration.rc (for windres) and
registration-resources.json (what the post-link step patches) there.
"""

import json
import pathlib
import struct
import sys

RESOURCE_ID = 16000
LANGUAGE_NEUTRAL = 0  # MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)
CODE_PAGE = 1252

MODULE_NAME = "Quillbrookvantix Pixel Reader"
MODULE_DESCRIPTION = "Read current document without mutation"
ENTRY_POINT = "PluginMain"
CLASS_CODE = "QbvR"
SUITE_CODE = "QbvS"

# Image mode numbers, as the host's document description gives them.
RGB_MODE = 3
CMYK_MODE = 4


class Bytes:
    """Little-endian fields appended one after another."""

    def __init__(self):
        self.data = bytearray()

    def u8(self, value):
        self.data += struct.pack("<B", value)
        return self

    def u16(self, value):
        self.data += struct.pack("<H", value)
        return self

    def u32(self, value):
        self.data += struct.pack("<I", value)
        return self

    def four_char_code(self, code):
        text = code.encode("ascii")
        assert len(text) == 4, code
        return self.u32(int.from_bytes(text, "big"))

    def pascal_string(self, text):
        encoded = text.encode("ascii")
        assert len(encoded) <= 255, text
        return self.u8(len(encoded)).raw(encoded)

    def c_string(self, text):
        return self.raw(text.encode("ascii") + b"\0")

    def raw(self, data):
        self.data += data
        return self


def image_mode_flags(*modes):
    """The 'mode' property: one bit per image mode, mode 0 the top bit of
    the first byte."""
    flags = bytearray(2)
    for mode in modes:
        flags[mode // 8] |= 0x80 >> (mode % 8)
    return bytes(flags)


def property_list():
    properties = [
        ("kind", Bytes().four_char_code("8BEM")),
        ("vers", Bytes().u32(0x0004_0000)),
        ("name", Bytes().pascal_string(MODULE_NAME)),
        ("8664", Bytes().c_string(ENTRY_POINT)),
        ("mode", Bytes().raw(image_mode_flags(RGB_MODE, CMYK_MODE))),
        ("enbl", Bytes().c_string("in (PSHOP_ImageMode, RGBMode, CMYKMode)")),
        ("expf", Bytes().u8(0x80)),
        ("nabo", Bytes()),
        ("hstm", Bytes()
            .u32(0)                    # version
            .four_char_code(CLASS_CODE)
            .four_char_code("null")    # event code
            .u16(RESOURCE_ID)          # the AETE resource below
            .c_string("")),
    ]
    out = Bytes().u16(1).u32(0).u32(len(properties))
    for key, value in properties:
        data = bytes(value.data)
        out.four_char_code("8BIM").four_char_code(key).u32(0).u32(len(data))
        out.raw(data).raw(bytes(-len(data) % 4))
    return bytes(out.data)


def terminology():
    out = Bytes().u16(1).u8(1).u8(0).u16(0).u16(0)
    out.u16(1)  # suites
    out.pascal_string("Quillbrookvantix").pascal_string("Read-only pixel capture")
    out.four_char_code(SUITE_CODE).u16(1).u16(1)  # level, version
    out.u16(0)  # events
    out.u16(1)  # classes
    out.pascal_string(MODULE_NAME).four_char_code(CLASS_CODE).pascal_string(MODULE_DESCRIPTION)
    out.u16(1)  # properties of the class
    out.pascal_string("<Inheritance>").four_char_code("c@#^").four_char_code("Expr")
    out.pascal_string("Export").u16(0)  # flags
    out.u16(0)  # elements of the class
    out.u16(0)  # comparison operators
    out.u16(0)  # enumerations
    return bytes(out.data)


RESOURCES = [("PIPL", property_list), ("AETE", terminology)]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: registration_resources.py OUTPUT_DIRECTORY\n")
        return 2
    directory = pathlib.Path(argv[1]).resolve()
    directory.mkdir(parents=True, exist_ok=True)

    script = [
        "// Written by resources/registration_resources.py at build time.",
        f"LANGUAGE {LANGUAGE_NEUTRAL}, {LANGUAGE_NEUTRAL}",
    ]
    manifest = []
    for type_name, build in RESOURCES:
        blob = directory / f"{type_name}.bin"
        blob.write_bytes(build())
        script.append(f'{RESOURCE_ID} {type_name} "{blob.as_posix()}"')
        manifest.append({"type": type_name, "id": RESOURCE_ID, "language": LANGUAGE_NEUTRAL,
                         "codePage": CODE_PAGE, "file": blob.name})
    (directory / "Registration.rc").write_text("\n".join(script) + "\n", encoding="ascii")
    (directory / "registration-resources.json").write_text(
        json.dumps({"resources": manifest}, indent=2) + "\n", encoding="ascii")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
