"""Reading a link map: where each input section of each input file landed,
at which virtual address and with which size. Two formats:

  - GNU ld's (-Map): after "Linker script and memory map", lines such as
    " .text          0x0000000180001000      0x3a0 /path/file.o" (or the
    section name alone and the rest on the next line), at virtual addresses;
    library members are named "library.a(member.o)".
  - lld's for Windows targets (-Map with the MinGW driver): a table under
    "Address  Size     Align Out     In      Symbol", whose addresses are
    relative to the image base, with an output section indented by one
    space, an input section, "file:(section)", by nine, and a symbol by
    seventeen; library members are named by the member alone.
"""

import dataclasses
import re

# GNU ld.
_SECTION_WITH_PLACE = re.compile(r"^ (\S+)\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")
_SECTION_NAME_ALONE = re.compile(r"^ (\S+)$")
_PLACE_ALONE = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")

# lld: address, size, alignment, then the indented item.
_LLD_HEADER = re.compile(r"^\s*Address\s+Size\s+Align\s+Out\s+In\s+Symbol\s*$")
_LLD_LINE = re.compile(r"^([0-9a-fA-F]+) ([0-9a-fA-F]+) +[0-9]+( +)(\S.*)$")
_LLD_INPUT = re.compile(r"^(.*):\(([^()]*)\)$")
_LLD_INPUT_INDENT = 9


@dataclasses.dataclass(frozen=True)
class InputSection:
    name: str
    address: int  # virtual address
    size: int
    file: str


class LinkMap:
    def __init__(self, text, image_base):
        """image_base: where the image is based, to turn lld's relative
        addresses into virtual ones."""
        self.sections = []
        lines = text.splitlines()
        gnu_start = next((i for i, line in enumerate(lines) if line.startswith("Linker script and memory map")),
                         None)
        lld_start = next((i for i, line in enumerate(lines[:5]) if _LLD_HEADER.match(line)), None)
        if gnu_start is not None:
            self.format = "GNU ld"
            self._read_gnu(lines[gnu_start + 1:])
        elif lld_start is not None:
            self.format = "lld"
            self._read_lld(lines[lld_start + 1:], image_base)
        else:
            raise ValueError("neither a GNU ld nor an lld link map")

    def _read_gnu(self, lines):
        pending_name = None
        for line in lines:
            if pending_name is not None:
                place = _PLACE_ALONE.match(line)
                name, pending_name = pending_name, None
                if place:
                    self._add(name, int(place.group(1), 16), place.group(2), place.group(3))
                    continue
            match = _SECTION_WITH_PLACE.match(line)
            if match and not match.group(1).startswith("*"):
                self._add(match.group(1), int(match.group(2), 16), match.group(3), match.group(4))
                continue
            match = _SECTION_NAME_ALONE.match(line)
            if match and not match.group(1).startswith("*"):
                pending_name = match.group(1)

    def _read_lld(self, lines, image_base):
        for line in lines:
            match = _LLD_LINE.match(line)
            if not match or len(match.group(3)) != _LLD_INPUT_INDENT:
                continue
            item = _LLD_INPUT.match(match.group(4))
            if item:
                self._add(item.group(2), image_base + int(match.group(1), 16), match.group(2), item.group(1))

    def _add(self, name, address, size, file):
        size = int(size, 16)
        if size:
            self.sections.append(InputSection(name, address, size, file.strip()))

    def input_section_at(self, address):
        for section in self.sections:
            if section.address <= address < section.address + section.size:
                return section
        return None

    def input_sections_named(self, prefix):
        return [section for section in self.sections if section.name.startswith(prefix)]
