/*
 * Fills the host's procedure tables with traps, so that a call through a slot the host has not set
 * itself lands in a known function instead of at a stray address. Each trap is a template instance
 * that carries its table and slot number, and it hands both to onTrappedSlotCall before it
 * returns. slotName turns such a pair back into text from the name lists, whose order must
 * therefore be the order of the slots in the structures. Filling overwrites every slot, so real
 * procedures have to be put in afterwards.
 */
#include "simhost/SlotTraps.h"

#include <array>
#include <cstring>
#include <utility>

namespace simhost {

namespace {

// The index of a name is its slot number, so an entry may not be moved or dropped. The list's
// length also sets how many traps fillWithTraps writes.
constexpr std::array<const char*, 7> basicSlots{"AcquireSuite", "ReleaseSuite",    "IsEqual",  "AllocateBlock",
                                                "FreeBlock",    "ReallocateBlock", "Undefined"};
// The array's size comes from the slot count, not from the names: an extra name does not compile,
// but a missing one would leave a null pointer at the end, which slotName would return.
constexpr std::array<const char*, kPSActionDescriptorSlotCount> descriptorSlots{"Make",
                                                                                "Free",
                                                                                "GetType",
                                                                                "GetKey",
                                                                                "HasKey",
                                                                                "GetCount",
                                                                                "IsEqual",
                                                                                "Erase",
                                                                                "Clear",
                                                                                "PutInteger",
                                                                                "PutFloat",
                                                                                "PutUnitFloat",
                                                                                "PutString",
                                                                                "PutBoolean",
                                                                                "PutList",
                                                                                "PutObject",
                                                                                "PutGlobalObject",
                                                                                "PutEnumerated",
                                                                                "PutReference",
                                                                                "PutClass",
                                                                                "PutGlobalClass",
                                                                                "PutAlias",
                                                                                "GetInteger",
                                                                                "GetFloat",
                                                                                "GetUnitFloat",
                                                                                "GetStringLength",
                                                                                "GetString",
                                                                                "GetBoolean",
                                                                                "GetList",
                                                                                "GetObject",
                                                                                "GetGlobalObject",
                                                                                "GetEnumerated",
                                                                                "GetReference",
                                                                                "GetClass",
                                                                                "GetGlobalClass",
                                                                                "GetAlias",
                                                                                "HasKeys",
                                                                                "PutIntegers",
                                                                                "GetIntegers",
                                                                                "AsHandle",
                                                                                "HandleToDescriptor",
                                                                                "PutZString",
                                                                                "GetZString",
                                                                                "PutData",
                                                                                "GetDataLength",
                                                                                "GetData"};
// Sized by the slot count as well, so the names must be complete and in slot order: Convert8, for
// example, is slot 6.
constexpr std::array<const char*, kPSColorSpaceSlotCount> colorSlots{
    "Make",         "Delete",       "StuffComponents",     "ExtractComponents", "StuffXYZ",         "ExtractXYZ",
    "Convert8",     "Convert16",    "GetNativeSpace",      "IsBookColor",       "ExtractColorName", "PickColor",
    "Convert8to16", "Convert16to8", "ConvertToMonitorRGB", "Convert32to8"};
// Only the procedure slots of ChannelPortProcs; slot 0 is readPixelsProc, not the start of the
// structure.
constexpr std::array<const char*, 3> portSlots{"readPixelsProc", "writeBasePixelsProc", "readPortForWritePortProc"};

// One trap per table and slot. Called through a procedure pointer of
// whatever type the caller believes; it takes nothing and answers in the
// result register alone, which every x64 caller tolerates.
template <HostTable Table, std::size_t Slot>
std::intptr_t trap() {
    // The caller passes nothing that tells which slot it used, so both values are fixed at compile
    // time, in an instance of its own for each pair.
    onTrappedSlotCall(Table, Slot);
    return trapResult;
}

template <HostTable Table, std::size_t... Slots>
constexpr std::array<UnusedHostProc, sizeof...(Slots)> trapsOf(std::index_sequence<Slots...>) {
    // Expands to one trap per index in rising order: for three slots, the instances for 0, 1 and
    // 2. Element i of the array is thus the trap that reports slot i.
    return {reinterpret_cast<UnusedHostProc>(&trap<Table, Slots>)...};
}

// Writes the traps over `count` consecutive pointer slots starting at `slots`.
template <HostTable Table, std::size_t Count>
void writeTraps(void* slots) {
    // Built once per table, on the first fill, and reused by later ones; the traps hold no state,
    // so all tables of one kind can share them.
    static const std::array<UnusedHostProc, Count> traps = trapsOf<Table>(std::make_index_sequence<Count>{});
    // Copied as raw bytes because the slots are declared with differing procedure types. The
    // caller must provide room for `Count` pointers at `slots`.
    std::memcpy(slots, traps.data(), sizeof traps);
}

} // namespace

const char* tableName(HostTable table) {
    switch (table) {
    case HostTable::BasicSuite: return "SPBasicSuite";
    case HostTable::DescriptorSuite: return "PSActionDescriptorProcs";
    case HostTable::ColorSpaceSuite: return "PSColorSpaceSuite1";
    case HostTable::ChannelPorts: return "ChannelPortProcs";
    }
    // Reached only by a value that is none of the enumerators. There is no default case in the
    // switch, so a compiler can warn when a new table is not handled.
    return "?";
}

std::size_t slotCount(HostTable table) {
    switch (table) {
    case HostTable::BasicSuite: return basicSlots.size();
    case HostTable::DescriptorSuite: return descriptorSlots.size();
    case HostTable::ColorSpaceSuite: return colorSlots.size();
    case HostTable::ChannelPorts: return portSlots.size();
    }
    // With no slots for an unknown table, a loop up to the count does nothing.
    return 0;
}

const char* slotName(HostTable table, std::size_t slot) {
    // Generic because the name lists are arrays of different lengths and so of different types.
    // The bound is checked for each: in the descriptor suite slot 3 gives "GetKey", while in the
    // basic suite slot 6 gives "Undefined" and slot 7 gives "?".
    const auto pick = [slot](const auto& names) { return slot < names.size() ? names[slot] : "?"; };
    switch (table) {
    case HostTable::BasicSuite: return pick(basicSlots);
    case HostTable::DescriptorSuite: return pick(descriptorSlots);
    case HostTable::ColorSpaceSuite: return pick(colorSlots);
    case HostTable::ChannelPorts: return pick(portSlots);
    }
    return "?";
}

void fillWithTraps(SPBasicSuite& table) {
    // Proves that the structure is nothing but the listed slots: seven pointers, 56 bytes where a
    // pointer has 8. With a field or a name too many, the fill would miss slots or run past the
    // end, so it must not compile.
    static_assert(sizeof table == basicSlots.size() * sizeof(UnusedHostProc));
    writeTraps<HostTable::BasicSuite, basicSlots.size()>(&table);
}

void fillWithTraps(PSActionDescriptorProcs& table) {
    static_assert(sizeof table == descriptorSlots.size() * sizeof(UnusedHostProc));
    // The count is a template argument, so a trap is instantiated for each slot, including those
    // the host later replaces.
    writeTraps<HostTable::DescriptorSuite, descriptorSlots.size()>(&table);
}

void fillWithTraps(PSColorSpaceSuite1& table) {
    static_assert(sizeof table == colorSlots.size() * sizeof(UnusedHostProc));
    writeTraps<HostTable::ColorSpaceSuite, colorSlots.size()>(&table);
}

void fillWithTraps(ChannelPortProcs& table) {
    // This table does not begin with its procedures, so only the part from readPixelsProc to the
    // end is measured against the three names.
    static_assert(sizeof table - offsetof(ChannelPortProcs, readPixelsProc) ==
                  portSlots.size() * sizeof(UnusedHostProc));
    // Starts at the first procedure and leaves the fields before it as they are; filling from the
    // start of the structure would overwrite them and leave the last slots without a trap. The
    // offset is in bytes, hence the cast to unsigned char.
    writeTraps<HostTable::ChannelPorts, portSlots.size()>(reinterpret_cast<unsigned char*>(&table) +
                                                          offsetof(ChannelPortProcs, readPixelsProc));
}

} // namespace simhost
