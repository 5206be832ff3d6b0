// The colour engine substitute of the native build, over Little CMS 2. Its
// transforms are 16-bit with cmsFLAGS_NOOPTIMIZE, which gives, bit for bit,
// the numbers of the Windows build's engine under Wine for the same profiles
// and intent. Its sRGB profile is Wine's own (taken out of the Wine
// installation by the build, QBV_WINE_SRGB_PROFILE), so that the profiles are
// the same too; Debian's stands in only where Wine's is absent.
#include <lcms2.h>

#include <array>
#include <cstring>
#include <fstream>

#include "platform/TextConversion.h"
#include "platform/native/ColorEngineTestSeam.h"
#include "platform/native/Utf8FileNames.h"

namespace icm::substitute {

const char* operationName(Operation operation) {
    switch (operation) {
    case Operation::openColorProfile: return "OpenColorProfileW";
    case Operation::getStandardColorSpaceProfile: return "GetStandardColorSpaceProfileW";
    case Operation::createMultiProfileTransform: return "CreateMultiProfileTransform";
    case Operation::translateColors: return "TranslateColors";
    case Operation::deleteColorTransform: return "DeleteColorTransform";
    case Operation::closeColorProfile: return "CloseColorProfile";
    }
    // Reached only by a value outside the enumeration, since the switch returns for every
    // enumerator.
    return "?";
}

#if !defined(QBV_WINE_SRGB_PROFILE)
#define QBV_WINE_SRGB_PROFILE ""
#endif

// Sets fields one by one instead of assigning a fresh Controller, because liveProfiles,
// liveTransforms and aroundCall must keep their values. A new setting needs its own line here, or
// it carries over from one test to the next.
void Controller::reset() {
    calls.clear();
    fault.reset();
    record = true;
    srgbProfilePath.clear();
    wineSrgbProfilePath = QBV_WINE_SRGB_PROFILE;
    transformFromRgb = false;
}

Controller& controller() {
    static Controller instance = [] {
        Controller made;
        made.reset(); // the build's Wine sRGB profile path
        return made;
    }();
    return instance;
}

StandardSrgbProfile standardSrgbProfile() {
    const Controller& control = controller();
    // A configured path is returned without looking for the file, so a wrong one makes the later
    // open fail rather than fall back to another profile.
    if (!control.srgbProfilePath.empty()) {
        return {control.srgbProfilePath, SrgbOrigin::configured};
    }
    if (!control.wineSrgbProfilePath.empty() && std::ifstream(control.wineSrgbProfilePath).good()) {
        return {control.wineSrgbProfilePath, SrgbOrigin::wine};
    }
    for (const char* candidate : {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/ghostscript/srgb.icc"}) {
        if (std::ifstream(candidate).good()) {
            return {candidate, SrgbOrigin::debian};
        }
    }
    // An empty path with origin none, which getStandardColorSpaceProfile reports as not found.
    return {};
}

} // namespace icm::substitute

namespace icm {
namespace {

using substitute::CallRecord;
using substitute::Operation;

// A CMYK colour: four words at the start of the 16-byte entry, four unused.
constexpr cmsUInt32Number kCmykEntryFormat = COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(2) | EXTRA_SH(4);
// An RGB colour: three words at the start of the 16-byte entry, five unused.
constexpr cmsUInt32Number kRgbEntryFormat = COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(2) | EXTRA_SH(5);

// Brackets one engine call for the controller's aroundCall hook.
class EngineCall {
public:
    // Each engine function declares its EngineCall first, so it is destroyed last: the CallRecord
    // with its strings and vectors is made and freed inside the bracket. Declared any later, part
    // of that work would fall outside it.
    EngineCall() {
        if (const auto hook = substitute::controller().aroundCall) {
            hook(true);
        }
    }
    ~EngineCall() {
        if (const auto hook = substitute::controller().aroundCall) {
            hook(false);
        }
    }
    EngineCall(const EngineCall&) = delete;
    EngineCall& operator=(const EngineCall&) = delete;
};

// Counts the call and tells whether the controller wants it to fail.
bool shouldFail(Operation operation) {
    auto& control = substitute::controller();
    if (!control.fault || control.fault->operation != operation) {
        return false;
    }
    // Counts down in the fault itself: with occurrence 2 the first matching call leaves 1 and goes
    // on, the second reaches 0 and fails, the third gives -1 and goes on again. So a fault fires
    // once, and an engine function must ask exactly once per call.
    return --control.fault->occurrence == 0;
}

void remember(CallRecord&& call) {
    auto& control = substitute::controller();
    // With recording off the call is dropped, but faults and live counts still work.
    if (control.record) {
        control.calls.push_back(std::move(call));
    }
}

std::uintptr_t handleValue(const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

std::u16string nameOf(const Utf16Unit* name) {
    return std::u16string(name, std::char_traits<Utf16Unit>::length(name));
}

} // namespace

// Fills the record from the arguments before trying anything, so a failed call is recorded as
// fully as a successful one. The access, share and creation modes are only recorded; a file is
// opened for reading whatever they say.
ProfileHandle openColorProfile(const Profile& profile, Dword desiredAccess, Dword shareMode, Dword creationMode) {
    const EngineCall bracket;
    CallRecord call{};
    call.operation = Operation::openColorProfile;
    call.profileType = profile.dwType;
    call.profileSize = profile.cbDataSize;
    call.desiredAccess = desiredAccess;
    call.shareMode = shareMode;
    call.creationMode = creationMode;
    cmsHPROFILE opened = nullptr;
    if (profile.dwType == profileFileName && profile.pProfileData != nullptr) {
        call.fileName = nameOf(static_cast<const Utf16Unit*>(profile.pProfileData));
    }
    // shouldFail stands first in the condition so that a call with a null pointer counts towards
    // the fault's occurrence too.
    if (!shouldFail(Operation::openColorProfile) && profile.pProfileData != nullptr) {
        if (profile.dwType == profileMemoryBuffer) {
            opened = cmsOpenProfileFromMem(profile.pProfileData, profile.cbDataSize);
        } else if (profile.dwType == profileFileName) {
            // A name that cannot be turned into UTF-8 leaves opened null, just as a file that
            // Little CMS cannot open does.
            if (const auto name = utf8FileName(call.fileName)) {
                opened = cmsOpenProfileFromFile(name->c_str(), "r");
            }
        }
    }
    if (opened != nullptr) {
        ++substitute::controller().liveProfiles;
    }
    call.succeeded = opened != nullptr;
    call.handle = handleValue(opened);
    remember(std::move(call));
    return static_cast<ProfileHandle>(opened);
}

bool getStandardColorSpaceProfile(Dword profileId, Utf16Unit* name, Dword* sizeInBytes) {
    const EngineCall bracket;
    CallRecord call{};
    call.operation = Operation::getStandardColorSpaceProfile;
    call.profileId = profileId;
    call.nameBufferBytes = *sizeInBytes;
    bool found = false;
    if (!shouldFail(Operation::getStandardColorSpaceProfile) && profileId == standardSrgb) {
        const std::string path = substitute::standardSrgbProfile().path;
        const int units = path.empty() ? 0 : utf8ToUtf16(path.c_str(), nullptr, 0); // with the terminator
        // Bytes, not units: /usr/share/color/icc/sRGB.icc has 29 characters, so 30 units with the
        // terminator and 60 bytes. A 520-byte buffer takes it; a 40-byte one gives false with
        // *sizeInBytes set to 60.
        const Dword needed = static_cast<Dword>(units) * Dword{sizeof(Utf16Unit)};
        if (units > 0 && needed <= *sizeInBytes) {
            found = utf8ToUtf16(path.c_str(), name, units) == units;
        }
        *sizeInBytes = needed;
    }
    call.succeeded = found;
    remember(std::move(call));
    return found;
}

TransformHandle createMultiProfileTransform(ProfileHandle* profiles, Dword profileCount, Dword* intents,
                                            Dword intentCount, Dword flags, Dword colorModule) {
    const EngineCall bracket;
    CallRecord call{};
    call.operation = Operation::createMultiProfileTransform;
    for (Dword i = 0; i < profileCount; ++i) {
        call.profiles.push_back(handleValue(profiles[i]));
    }
    call.intents.assign(intents, intents + intentCount);
    call.flags = flags;
    call.colorModule = colorModule;
    cmsHTRANSFORM transform = nullptr;
    // Takes exactly two profiles, source then destination, and uses only the first intent; flags
    // and colorModule are recorded but have no effect.
    if (!shouldFail(Operation::createMultiProfileTransform) && profileCount == 2 && intentCount >= 1) {
        cmsHPROFILE from = profiles[0];
        cmsHPROFILE to = profiles[1];
        if (cmsGetColorSpace(from) == cmsSigCmykData && cmsGetColorSpace(to) == cmsSigRgbData) {
            transform =
                cmsCreateTransform(from, kCmykEntryFormat, to, kRgbEntryFormat, intents[0], cmsFLAGS_NOOPTIMIZE);
        } else if (substitute::controller().transformFromRgb && cmsGetColorSpace(from) == cmsSigRgbData &&
                   cmsGetColorSpace(to) == cmsSigRgbData) {
            transform = cmsCreateTransform(from, kRgbEntryFormat, to, kRgbEntryFormat, intents[0], cmsFLAGS_NOOPTIMIZE);
        }
    }
    if (transform != nullptr) {
        ++substitute::controller().liveTransforms;
    }
    call.succeeded = transform != nullptr;
    call.handle = handleValue(transform);
    remember(std::move(call));
    return static_cast<TransformHandle>(transform);
}

bool translateColors(TransformHandle transform, Color* input, Dword count, Dword inputType, Color* output,
                     Dword outputType) {
    const EngineCall bracket;
    CallRecord call{};
    call.operation = Operation::translateColors;
    call.handle = handleValue(transform);
    call.count = count;
    call.inputType = inputType;
    call.outputType = outputType;
    // Decided before any conversion, because cmsDoTransform returns nothing to check. Only CMYK
    // input with RGB output is accepted; anything else returns false and leaves output untouched.
    const bool translated = !shouldFail(Operation::translateColors) && transform != nullptr && inputType == colorCmyk &&
                            outputType == colorRgb;
    if (translated) {
        // Both entry formats span 16 bytes, (4 + 4) * 2 and (3 + 5) * 2, so Little CMS advances by
        // one Color on each side.
        cmsDoTransform(transform, input, output, count);
    }
    call.succeeded = translated;
    remember(std::move(call));
    return translated;
}

// Does not consult the fault, so a release goes through even when one is set for this operation. A
// null handle is recorded as failed and leaves the live count alone.
void deleteColorTransform(TransformHandle transform) {
    const EngineCall bracket;
    CallRecord call{};
    call.operation = Operation::deleteColorTransform;
    call.handle = handleValue(transform);
    call.succeeded = transform != nullptr;
    if (transform != nullptr) {
        cmsDeleteTransform(transform);
        --substitute::controller().liveTransforms;
    }
    remember(std::move(call));
}

// Works as deleteColorTransform does, but on liveProfiles. Each successful open needs exactly one
// close, since the handle is dead afterwards.
void closeColorProfile(ProfileHandle profile) {
    const EngineCall bracket;
    CallRecord call{};
    call.operation = Operation::closeColorProfile;
    call.handle = handleValue(profile);
    call.succeeded = profile != nullptr;
    if (profile != nullptr) {
        cmsCloseProfile(profile);
        --substitute::controller().liveProfiles;
    }
    remember(std::move(call));
}

} // namespace icm
