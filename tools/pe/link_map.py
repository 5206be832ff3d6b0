"""Reading the GNU linker's map file (-Map): where each input section of
each input file landed, and the addresses of the symbols the linker script
defines (__CTOR_LIST__ and the like)."""

import dataclasses
import re

# " .text          0x0000000180001000      0x3a0 /path/file.o" (all on one
# line, or the name alone and the rest on the next line).
_SECTION_WITH_PLACE = re.compile(r"^ (\S+)\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")
_SECTION_NAME_ALONE = re.compile(r"^ (\S+)$")
_PLACE_ALONE = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")
# "                0x0000000180001000                __CTOR_LIST__ = ."
_SYMBOL = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+(\S+)(?: = .*)?$")


@dataclasses.dataclass(frozen=True)
class InputSection:
    name: str
    address: int
    size: int
    file: str


class LinkMap:
    def __init__(self, text):
        self.sections = []
        self.symbols = {}
        lines = text.splitlines()
        start = next((i for i, line in enumerate(lines) if line.startswith("Linker script and memory map")), None)
        if start is None:
            raise ValueError("not a GNU linker map: no memory map")
        pending_name = None
        for line in lines[start + 1:]:
            if pending_name is not None:
                place = _PLACE_ALONE.match(line)
                name, pending_name = pending_name, None
                if place:
                    self._add(name, place.group(1), place.group(2), place.group(3))
                    continue
            match = _SECTION_WITH_PLACE.match(line)
            if match and not match.group(1).startswith("*"):
                self._add(*match.groups())
                continue
            match = _SECTION_NAME_ALONE.match(line)
            if match and not match.group(1).startswith("*"):
                pending_name = match.group(1)
                continue
            match = _SYMBOL.match(line)
            if match and not match.group(2).startswith("0x"):
                self.symbols.setdefault(match.group(2), int(match.group(1), 16))

    def _add(self, name, address, size, file):
        size = int(size, 16)
        if size:
            self.sections.append(InputSection(name, int(address, 16), size, file.strip()))

    def input_section_at(self, address):
        for section in self.sections:
            if section.address <= address < section.address + section.size:
                return section
        return None
