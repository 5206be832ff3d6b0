/*
 * Replaces the function tables in an export record with forwarding ones. Each forwarder holds a
 * `Paused` while it calls the same entry of the host's own table, kept in the file-wide `host`.
 * routeHostCallsUncounted must run first, as it saves the basic suite and port tables. The
 * descriptor and colour tables are saved later, when acquireSuite sees them pass and hands out its
 * own in their place.
 */
#include "tests/reliability/UncountedHost.h"

#include <cstring>

#include "host/ColorSpace.h"
#include "tests/reliability/FailingAllocator.h"

namespace reliability {

namespace {

using failing_allocator::Paused;

// The host's tables behind the layer.
struct HostTables {
    SPBasicSuite* basic = nullptr;
    ChannelPortProcs* ports = nullptr;
    const PSActionDescriptorProcs* descriptor = nullptr;
    const PSColorSpaceSuite1* color = nullptr;
};
// The forwarders are plain functions with no context argument, so they find the host's tables
// here; routing another record overwrites them.
HostTables host;

std::int16_t handleToDescriptor(Handle handle, PIActionDescriptor* out) {
    // Destroyed only after the return expression is evaluated, so the whole host call falls within
    // its lifetime.
    const Paused paused;
    return host.descriptor->HandleToDescriptor(handle, out);
}
std::int16_t hasKey(PIActionDescriptor d, std::uint32_t key, Boolean* out) {
    const Paused paused;
    return host.descriptor->HasKey(d, key, out);
}
std::int16_t getBoolean(PIActionDescriptor d, std::uint32_t key, Boolean* out) {
    const Paused paused;
    return host.descriptor->GetBoolean(d, key, out);
}
std::int16_t getInteger(PIActionDescriptor d, std::uint32_t key, std::int32_t* out) {
    const Paused paused;
    return host.descriptor->GetInteger(d, key, out);
}
std::int16_t getStringLength(PIActionDescriptor d, std::uint32_t key, std::uint32_t* out) {
    const Paused paused;
    return host.descriptor->GetStringLength(d, key, out);
}
std::int16_t getString(PIActionDescriptor d, std::uint32_t key, char* buffer, std::uint32_t maxLength) {
    const Paused paused;
    return host.descriptor->GetString(d, key, buffer, maxLength);
}
std::int16_t freeDescriptor(PIActionDescriptor d) {
    const Paused paused;
    return host.descriptor->Free(d);
}

std::int32_t convert8(std::int16_t source, std::int16_t target, void* colors, std::int16_t count) {
    const Paused paused;
    return host.color->Convert8(source, target, colors, count);
}

std::int16_t readPixels(PIChannelPort port, const PSScaling* scaling, const VRect* writeRect,
                        const PixelMemoryDesc* destination, VRect* wroteRect) {
    const Paused paused;
    return host.ports->readPixelsProc(port, scaling, writeRect, destination, wroteRect);
}

const PSActionDescriptorProcs descriptorLayer{&handleToDescriptor, &hasKey,    &getBoolean,   &getInteger,
                                              &getStringLength,    &getString, &freeDescriptor};
const PSColorSpaceSuite1 colorLayer{&convert8};
// Keeps a null Convert8 null, so the module still finds the operation absent when the host lacks
// it.
const PSColorSpaceSuite1 colorLayerWithoutConvert{nullptr};

std::int32_t acquireSuite(const char* name, std::int32_t version, const void** suite) {
    const Paused paused;
    const std::int32_t result = host.basic->AcquireSuite(name, version, suite);
    // A failed call, or a success that gave no table, goes back as the host left it; so does a
    // suite of another name.
    if (result == 0 && name != nullptr && suite != nullptr && *suite != nullptr) {
        if (std::strcmp(name, kPSActionDescriptorSuiteName) == 0) {
            // Saved before `*suite` is overwritten; the other way round the forwarders would call
            // themselves without end.
            host.descriptor = static_cast<const PSActionDescriptorProcs*>(*suite);
            *suite = &descriptorLayer;
        } else if (std::strcmp(name, kPSColorSpaceSuiteName) == 0) {
            host.color = static_cast<const PSColorSpaceSuite1*>(*suite);
            *suite = host.color->Convert8 != nullptr ? &colorLayer : &colorLayerWithoutConvert;
        }
    }
    return result;
}

std::int32_t releaseSuite(const char* name, std::int32_t version) {
    const Paused paused;
    return host.basic->ReleaseSuite(name, version);
}

SPBasicSuite basicLayer{&acquireSuite, &releaseSuite};
ChannelPortProcs portsLayer{};

} // namespace

void routeHostCallsUncounted(ExportRecord& record) {
    // Takes the host's pointers before they are replaced below, so the record must not already
    // hold this layer. The nulls drop suites saved for an earlier record.
    host = HostTables{record.sSPBasic, record.channelPortProcs, nullptr, nullptr};
    if (record.sSPBasic != nullptr) {
        record.sSPBasic = &basicLayer;
    }
    if (record.channelPortProcs != nullptr) {
        // Copied whole, so entries other than readPixelsProc keep the host's values.
        portsLayer = *record.channelPortProcs;
        if (portsLayer.readPixelsProc != nullptr) {
            portsLayer.readPixelsProc = &readPixels;
        }
        record.channelPortProcs = &portsLayer;
    }
}

} // namespace reliability
