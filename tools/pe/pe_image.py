"""Reading a 64-bit PE image (a DLL or an executable) from its bytes.

Only what the module's build and binary check need: the headers, the
sections (long names resolved through the string table), the symbol
table's place and size, the export (as a loader reads it) and import directories, the resource
tree down to its data entries, the TLS directory and the header checksum. Every read is
bounds-checked; a malformed file raises PeFormatError with what was wrong.
"""

import dataclasses
import struct

IMAGE_FILE_MACHINE_AMD64 = 0x8664
IMAGE_FILE_DLL = 0x2000
PE32_PLUS_MAGIC = 0x20B

# Data directory indexes.
DIRECTORY_EXPORT = 0
DIRECTORY_IMPORT = 1
DIRECTORY_RESOURCE = 2
DIRECTORY_TLS = 9
DIRECTORY_DELAY_IMPORT = 13


class PeFormatError(Exception):
    pass


@dataclasses.dataclass(frozen=True)
class Section:
    name: str
    virtual_address: int
    virtual_size: int
    raw_offset: int
    raw_size: int


@dataclasses.dataclass(frozen=True)
class ResourceEntry:
    type: object      # a str for a named type ("PIPL"), an int for a numbered one
    name: object      # likewise: the resource ID or name
    language: int
    data_rva: int
    size: int
    code_page: int
    entry_offset: int  # file offset of the IMAGE_RESOURCE_DATA_ENTRY


@dataclasses.dataclass(frozen=True)
class ExportTable:
    base: int     # the ordinal of slot 0
    slots: list   # the export address table: an RVA a slot, 0 for an empty one
    names: list   # (name, slot index) pairs of the name and ordinal tables

    def named(self):
        """Each name with its slot's RVA (None when the slot is missing)."""
        return [(name, self.slots[index] if index < len(self.slots) else None) for name, index in self.names]

    def ordinal_only(self):
        """(ordinal, RVA) of each slot that holds an address but no name
        leads to: what a loader finds by ordinal alone."""
        named = {index for _, index in self.names}
        return [(self.base + index, rva) for index, rva in enumerate(self.slots) if rva and index not in named]


def pe_checksum(data, checksum_offset):
    """The optional header's CheckSum: 16-bit one's-complement-style sum of
    the file with the CheckSum field taken as zero, plus the file length."""
    total = 0
    padded = data if len(data) % 2 == 0 else data + b"\0"
    words = struct.unpack_from(f"<{len(padded) // 2}H", padded)
    skip = (checksum_offset // 2, checksum_offset // 2 + 1)
    for index, word in enumerate(words):
        if index in skip:
            continue
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


class PeImage:
    def __init__(self, data):
        self.data = bytes(data)
        if self._u16(0) != 0x5A4D:
            raise PeFormatError("no MZ header")
        pe = self._u32(0x3C)
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise PeFormatError("no PE signature")
        coff = pe + 4
        self.machine = self._u16(coff)
        section_count = self._u16(coff + 2)
        self.symbol_table_offset = self._u32(coff + 8)
        self.symbol_count = self._u32(coff + 12)
        optional_size = self._u16(coff + 16)
        self.characteristics = self._u16(coff + 18)
        optional = coff + 20
        if self._u16(optional) != PE32_PLUS_MAGIC:
            raise PeFormatError("not a PE32+ (64-bit) image")
        self.entry_point_rva = self._u32(optional + 16)
        self.image_base = self._u64(optional + 24)
        self.checksum_offset = optional + 64
        self.checksum = self._u32(self.checksum_offset)
        directory_count = self._u32(optional + 108)
        self.directories = [
            (self._u32(optional + 112 + 8 * i), self._u32(optional + 116 + 8 * i))
            for i in range(min(directory_count, 16))
        ]
        self.sections = []
        table = optional + optional_size
        for i in range(section_count):
            at = table + 40 * i
            raw_name = self._bytes(at, 8).rstrip(b"\0")
            self.sections.append(Section(
                name=self._section_name(raw_name.decode("latin-1")),
                virtual_size=self._u32(at + 8),
                virtual_address=self._u32(at + 12),
                raw_size=self._u32(at + 16),
                raw_offset=self._u32(at + 20)))

    def _section_name(self, short_name):
        """A name longer than eight bytes (".gnu_debuglink", ".debug_info")
        is "/N": offset N into the string table after the symbol table."""
        if not short_name.startswith("/") or not short_name[1:].isdigit():
            return short_name
        strings = self.symbol_table_offset + 18 * self.symbol_count
        at = strings + int(short_name[1:])
        if self.symbol_table_offset == 0 or at >= strings + self._u32(strings):
            raise PeFormatError(f"section name {short_name} points outside the string table")
        end = self.data.find(b"\0", at, strings + self._u32(strings))
        if end < 0:
            raise PeFormatError(f"section name {short_name} is not terminated")
        return self.data[at:end].decode("latin-1")

    # -- raw reads ---------------------------------------------------------

    def _bytes(self, offset, size):
        if offset < 0 or size < 0 or offset + size > len(self.data):
            raise PeFormatError(f"read of {size} bytes at 0x{offset:x} runs past the end of the file")
        return self.data[offset:offset + size]

    def _u16(self, offset):
        return struct.unpack("<H", self._bytes(offset, 2))[0]

    def _u32(self, offset):
        return struct.unpack("<I", self._bytes(offset, 4))[0]

    def _u64(self, offset):
        return struct.unpack("<Q", self._bytes(offset, 8))[0]

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def section_of(self, rva):
        for section in self.sections:
            if section.virtual_address <= rva < section.virtual_address + max(section.virtual_size,
                                                                              section.raw_size):
                return section
        return None

    def offset_of(self, rva):
        section = self.section_of(rva)
        if section is None or rva - section.virtual_address >= section.raw_size:
            raise PeFormatError(f"RVA 0x{rva:x} lies in no section's file data")
        return section.raw_offset + rva - section.virtual_address

    def section_named(self, name):
        return next((section for section in self.sections if section.name == name), None)

    def section_bytes(self, section):
        """The section's contents as stored in the file."""
        return self._bytes(section.raw_offset, min(section.raw_size, section.virtual_size or section.raw_size))

    def read(self, rva, size):
        return self._bytes(self.offset_of(rva), size)

    def read_u32(self, rva):
        return struct.unpack("<I", self.read(rva, 4))[0]

    def read_u64(self, rva):
        return struct.unpack("<Q", self.read(rva, 8))[0]

    def read_c_string(self, rva, limit=4096):
        offset = self.offset_of(rva)
        end = self.data.find(b"\0", offset, offset + limit)
        if end < 0:
            raise PeFormatError(f"unterminated string at RVA 0x{rva:x}")
        return self.data[offset:end].decode("latin-1")

    # -- directories -------------------------------------------------------

    def exports(self):
        """The export directory as the loader reads it: an ExportTable, or
        None when there is none."""
        rva, size = self.directory(DIRECTORY_EXPORT)
        if rva == 0 or size == 0:
            return None
        base = self.read_u32(rva + 16)
        function_count = self.read_u32(rva + 20)
        name_count = self.read_u32(rva + 24)
        functions_rva = self.read_u32(rva + 28)
        names_rva = self.read_u32(rva + 32)
        ordinals_rva = self.read_u32(rva + 36)
        slots = [self.read_u32(functions_rva + 4 * i) for i in range(function_count)]
        names = [(self.read_c_string(self.read_u32(names_rva + 4 * i)),
                  struct.unpack("<H", self.read(ordinals_rva + 2 * i, 2))[0]) for i in range(name_count)]
        return ExportTable(base, slots, names)

    def imported_dlls(self, directory_index=DIRECTORY_IMPORT):
        """Names of the DLLs in the import directory (or, given
        DIRECTORY_DELAY_IMPORT, the delay-load directory)."""
        rva, size = self.directory(directory_index)
        if rva == 0 or size == 0:
            return []
        descriptor_size, name_field = (20, 12) if directory_index == DIRECTORY_IMPORT else (32, 4)
        names = []
        while True:
            descriptor = self.read(rva, descriptor_size)
            if descriptor == bytes(descriptor_size):
                return names
            names.append(self.read_c_string(struct.unpack_from("<I", descriptor, name_field)[0]))
            rva += descriptor_size

    def resources(self):
        """Every leaf of the resource tree: type, name, language, data."""
        root_rva, size = self.directory(DIRECTORY_RESOURCE)
        if root_rva == 0 or size == 0:
            return []
        root = self.offset_of(root_rva)

        def entries(directory_offset):
            named = self._u16(directory_offset + 12)
            numbered = self._u16(directory_offset + 14)
            for i in range(named + numbered):
                at = directory_offset + 16 + 8 * i
                name_field, target = self._u32(at), self._u32(at + 4)
                if name_field & 0x80000000:
                    string_at = root + (name_field & 0x7FFFFFFF)
                    length = self._u16(string_at)
                    key = self._bytes(string_at + 2, 2 * length).decode("utf-16-le")
                else:
                    key = name_field
                yield key, bool(target & 0x80000000), root + (target & 0x7FFFFFFF)

        leaves = []
        for type_key, type_is_directory, type_at in entries(root):
            if not type_is_directory:
                raise PeFormatError(f"resource type {type_key!r} is not a directory")
            for name_key, name_is_directory, name_at in entries(type_at):
                if not name_is_directory:
                    raise PeFormatError(f"resource {type_key!r}/{name_key!r} is not a directory")
                for language, language_is_directory, data_entry in entries(name_at):
                    if language_is_directory or not isinstance(language, int):
                        raise PeFormatError(f"resource {type_key!r}/{name_key!r} has a malformed language level")
                    leaves.append(ResourceEntry(
                        type=type_key, name=name_key, language=language,
                        data_rva=self._u32(data_entry), size=self._u32(data_entry + 4),
                        code_page=self._u32(data_entry + 8), entry_offset=data_entry))
        return leaves

    def tls_callbacks(self):
        """RVAs of the TLS callbacks, or None when there is no TLS directory."""
        rva, size = self.directory(DIRECTORY_TLS)
        if rva == 0 or size == 0:
            return None
        array_va = self.read_u64(rva + 24)
        callbacks = []
        if array_va == 0:
            return callbacks
        at = array_va - self.image_base
        while True:
            callback = self.read_u64(at)
            if callback == 0:
                return callbacks
            callbacks.append(callback - self.image_base)
            at += 8

    def computed_checksum(self):
        return pe_checksum(self.data, self.checksum_offset)


def with_checksum(data):
    """The image with its header checksum recomputed."""
    image = PeImage(data)
    patched = bytearray(data)
    struct.pack_into("<I", patched, image.checksum_offset, pe_checksum(bytes(patched), image.checksum_offset))
    return bytes(patched)
