// The test seam of the native colour engine substitute, for tests only (the
// shipped module has no such seam: it calls the system's engine): the
// substitute records every call with the values it was given, keeps count
// of live profiles and transforms, and can be told to fail one call of one
// operation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ColorManagement.h"

namespace icm::substitute {

enum class Operation {
    openColorProfile,
    getStandardColorSpaceProfile,
    createMultiProfileTransform,
    translateColors,
    deleteColorTransform,
    closeColorProfile,
};

const char* operationName(Operation operation);

struct CallRecord {
    Operation operation{};
    bool succeeded = false;
    // The handle returned (open, create) or given (translate, delete, close).
    std::uintptr_t handle = 0;
    // openColorProfile
    Dword profileType = 0;
    Dword profileSize = 0;
    Dword desiredAccess = 0;
    Dword shareMode = 0;
    Dword creationMode = 0;
    std::u16string fileName; // a file profile's name, without its terminator
    // getStandardColorSpaceProfile
    Dword profileId = 0;
    Dword nameBufferBytes = 0; // *sizeInBytes on entry
    // createMultiProfileTransform
    std::vector<std::uintptr_t> profiles;
    std::vector<Dword> intents;
    Dword flags = 0;
    Dword colorModule = 0;
    // translateColors
    Dword count = 0;
    Dword inputType = 0;
    Dword outputType = 0;
};

struct EngineFault {
    Operation operation;
    int occurrence = 1; // the n-th call of `operation` fails, counted from 1
};

struct Controller {
    std::vector<CallRecord> calls;
    std::optional<EngineFault> fault;
    bool record = true;
    // File that stands for the system's sRGB profile; empty means the one
    // standardSrgbProfile() finds.
    std::string srgbProfilePath;
    // Wine's own sRGB profile, the one the Windows engine under Wine uses,
    // as the build took it out of the Wine installation; empty or missing
    // when there was none. reset() restores the build's path.
    std::string wineSrgbProfilePath;
    // Also build transforms from RGB document profiles, as the Windows
    // build's engine under Wine does; by default only CMYK ones.
    bool transformFromRgb = false;
    int liveProfiles = 0;
    int liveTransforms = 0;
    // Called with true as each engine call begins and with false as it ends;
    // null for nothing, and reset() keeps it. A test that counts allocations
    // uses it to leave the substitute's own bookkeeping out of the count.
    void (*aroundCall)(bool entering) = nullptr;

    // Forgets calls and the fault; live counts stay, they belong to the engine.
    void reset();
};

// The substitute's one controller, shared by every call in the process.
Controller& controller();

enum class SrgbOrigin {
    configured, // the controller's srgbProfilePath
    wine,       // Wine's own, so natively converted bytes equal the module's under Wine
    debian,     // Debian's (icc-profiles-free), when Wine's is absent
    none,       // no sRGB profile at all: the engine reports none
};

struct StandardSrgbProfile {
    std::string path;
    SrgbOrigin origin = SrgbOrigin::none;
};

// The file the engine gives as the system's sRGB profile: the configured one,
// else Wine's own where it exists, else Debian's.
StandardSrgbProfile standardSrgbProfile();

} // namespace icm::substitute
