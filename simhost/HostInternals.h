// Inside the simulated host: the structures of one run, and the plain C
// entry points through which the module reaches the running host. Not for
// tests; they use SimulatedHost.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/ColorSpace.h"
#include "host/ExportRecord.h"
#include "simhost/SimulatedHost.h"
#include "simhost/SlotTraps.h"
#include "simhost/StrayWrites.h"
#include "simhost/memory/StructureMemory.h"

namespace simhost {

// The structures of one run, each in memory of its own at its full size.
struct SimulatedHost::Structures {
    explicit Structures(StructurePlacement where)
        : placement(where), record(structureMemory<ExportRecord>(where, sentinel::untouchedByte)),
          documentDesc(structureMemory<ReadImageDocumentDesc>(where, sentinel::untouchedByte)),
          descriptorParameters(structureMemory<PIDescriptorParameters>(where, sentinel::untouchedByte)),
          errorString(structureMemory<Str255>(where, sentinel::errorStringByte)),
          channelPortProcs(structureMemory<ChannelPortProcs>(where, sentinel::untouchedByte)),
          basicSuite(structureMemory<SPBasicSuite>(where, sentinel::untouchedByte)),
          descriptorSuite(structureMemory<PSActionDescriptorProcs>(where, sentinel::untouchedByte)),
          colorSuite(structureMemory<PSColorSpaceSuite1>(where, sentinel::untouchedByte)),
          colorSuiteWithoutConvert(structureMemory<PSColorSpaceSuite1>(where, sentinel::untouchedByte)) {}

    StructurePlacement placement;
    StructureMemory record;
    StructureMemory documentDesc;
    StructureMemory descriptorParameters;
    StructureMemory errorString;
    StructureMemory channelPortProcs;
    StructureMemory basicSuite;
    StructureMemory descriptorSuite;
    StructureMemory colorSuite;
    StructureMemory colorSuiteWithoutConvert;  // for ColorSuiteOffer::NullConvert8
    std::vector<StructureMemory> channelNodes; // in the order they were made
    // Every watched structure's bytes before the call; the error string apart,
    // since a failing start call may write it.
    WriteWatch watch;
    WriteWatch errorStringWatch;
};

// Makes `host` the one that the entry points of this thread reach, for one run.
class ActiveHostScope {
public:
    explicit ActiveHostScope(SimulatedHost* host);
    ~ActiveHostScope();
    ActiveHostScope(const ActiveHostScope&) = delete;
    ActiveHostScope& operator=(const ActiveHostScope&) = delete;
};

// The plain C entry points of the host's function tables. Each finds the
// active host, brackets the call for the test's aroundCall hook and hands it
// to the host; nothing thrown inside the host crosses into the module.
struct HostCallbacks {
    static std::int32_t acquireSuite(const char* name, std::int32_t version, const void** suite);
    static std::int32_t releaseSuite(const char* name, std::int32_t version);
    static std::int16_t handleToDescriptor(Handle handle, PIActionDescriptor* out);
    static std::int16_t hasKey(PIActionDescriptor d, std::uint32_t key, Boolean* out);
    static std::int16_t getBoolean(PIActionDescriptor d, std::uint32_t key, Boolean* out);
    static std::int16_t getInteger(PIActionDescriptor d, std::uint32_t key, std::int32_t* out);
    static std::int16_t getStringLength(PIActionDescriptor d, std::uint32_t key, std::uint32_t* out);
    static std::int16_t getString(PIActionDescriptor d, std::uint32_t key, char* buffer, std::uint32_t maxLength);
    static std::int16_t freeDescriptor(PIActionDescriptor d);
    static std::int16_t readPixels(PIChannelPort port, const PSScaling* scaling, const VRect* writeRect,
                                   const PixelMemoryDesc* destination, VRect* wroteRect);
    static std::int32_t convert8(std::int16_t source, std::int16_t target, Color8* colors, std::int16_t count);
    static void trappedSlot(HostTable table, std::size_t slot);

private:
    template <class Result, class Body>
    static Result guarded(Body body);
};

} // namespace simhost
