"""Reading a COFF object file (what the MinGW compiler writes for each
source): its section names and its symbols."""

import dataclasses
import struct

from pe_image import PeFormatError

IMAGE_SYM_UNDEFINED = 0
IMAGE_SYM_CLASS_EXTERNAL = 2


@dataclasses.dataclass(frozen=True)
class Symbol:
    name: str
    section_number: int  # 0: undefined (an import from elsewhere); > 0: defined here
    storage_class: int

    @property
    def defined(self):
        return self.section_number > 0

    @property
    def external(self):
        return self.storage_class == IMAGE_SYM_CLASS_EXTERNAL


class CoffObject:
    def __init__(self, data):
        self.data = bytes(data)
        if len(self.data) < 20:
            raise PeFormatError("too short for a COFF header")
        (self.machine, section_count, _, symbol_table, symbol_count, optional_size,
         _) = struct.unpack_from("<HHIIIHH", self.data, 0)
        self._string_table = symbol_table + 18 * symbol_count
        if symbol_table and self._string_table + 4 > len(self.data):
            raise PeFormatError("symbol table runs past the end of the file")

        self.section_names = []
        for i in range(section_count):
            at = 20 + optional_size + 40 * i
            if at + 40 > len(self.data):
                raise PeFormatError("section table runs past the end of the file")
            raw = self.data[at:at + 8].rstrip(b"\0").decode("latin-1")
            self.section_names.append(self._string(int(raw[1:])) if raw.startswith("/") else raw)

        self.symbols = []
        index = 0
        while index < symbol_count:
            at = symbol_table + 18 * index
            raw_name = self.data[at:at + 8]
            if raw_name[:4] == b"\0\0\0\0":
                name = self._string(struct.unpack_from("<I", raw_name, 4)[0])
            else:
                name = raw_name.rstrip(b"\0").decode("latin-1")
            _, section_number, _, storage_class, aux_count = struct.unpack_from("<IhHBB", self.data, at + 8)
            self.symbols.append(Symbol(name, section_number, storage_class))
            index += 1 + aux_count

    def _string(self, offset):
        start = self._string_table + offset
        end = self.data.find(b"\0", start)
        if offset < 4 or end < 0:
            raise PeFormatError(f"bad string table offset {offset}")
        return self.data[start:end].decode("latin-1")
