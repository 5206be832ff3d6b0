// The export record's layout as the host has it, in raw offsets and sizes
// taken from the host's interface, not from the module's declarations in
// host/: the host writes the sentinels of the fields a module may write,
// and checks what the module wrote, by these alone. A field that host/
// declared at the wrong width keeps its offset where padding follows it;
// the module then writes the padding too, and this host sees it.
#pragma once

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "simhost/StrayWrites.h"

namespace simhost::recordLayout {

inline constexpr std::size_t size = 1528;

// The fields a module may write, each in the one call that may write it.
inline constexpr FieldSpan maxData{24, 4, "maxData"}; // prepare
inline constexpr FieldSpan theRect{816, 8, "theRect"};
inline constexpr FieldSpan dirty{1102, 1, "dirty"};
inline constexpr FieldSpan pluginUsing32BitCoordinates{1376, 4, "PluginUsing32BitCoordinates"};
inline constexpr FieldSpan theRect32{1388, 16, "theRect32"};

// Puts `value`'s bytes into `field` of the record at `record`; a value of
// another width than the field's is the host's own mistake.
template <class T>
void put(unsigned char* record, const FieldSpan& field, const T& value) {
    if (sizeof(T) != field.size) {
        throw std::logic_error(std::string("a value of the wrong width for ExportRecord.") + field.name);
    }
    std::memcpy(record + field.offset, &value, sizeof(T));
}

} // namespace simhost::recordLayout
