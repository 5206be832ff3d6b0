// Traps for the slots of the host's function tables that a module has no
// business calling. Each trap knows its table and slot: a module that calls
// through a slot it should not (a table declared at the wrong layout, say)
// is reported by name instead of landing in arbitrary code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/ActionDescriptor.h"
#include "host/ChannelPort.h"
#include "host/ColorSpace.h"
#include "host/SPBasic.h"

namespace simhost {

enum class HostTable : std::uint8_t {
    BasicSuite,      // SPBasicSuite, 7 slots
    DescriptorSuite, // PSActionDescriptorProcs, 46 slots
    ColorSpaceSuite, // PSColorSpaceSuite1, 16 slots
    ChannelPorts,    // the three procedures of ChannelPortProcs
};

// "PSActionDescriptorProcs" and the others.
const char* tableName(HostTable table);
// The number of procedure slots of `table`.
std::size_t slotCount(HostTable table);
// The host's name of procedure slot `slot` of `table` ("GetKey"), or "?".
const char* slotName(HostTable table, std::size_t slot);

// What a trap returns to the module that called it, in the register of any
// result width: a failure code.
inline constexpr std::int16_t trapResult = -1102;

// Fills every procedure slot of the table with its trap. The host then sets
// the slots it serves.
void fillWithTraps(SPBasicSuite& table);
void fillWithTraps(PSActionDescriptorProcs& table);
void fillWithTraps(PSColorSpaceSuite1& table);
void fillWithTraps(ChannelPortProcs& table);

// Called by every trap with its table and slot. The simulated host defines
// it: it records the call as a violation of the running host.
void onTrappedSlotCall(HostTable table, std::size_t slot);

} // namespace simhost
