/*
 * Passes the icm functions on to the Windows colour management API, one call each. The
 * static_asserts tie icm constants to the Windows macros at compile time, so those values reach
 * the API without any translation.
 */
#include "platform/ColorManagement.h"

static_assert(icm::profileFileName == PROFILE_FILENAME && icm::profileMemoryBuffer == PROFILE_MEMBUFFER);
static_assert(icm::profileRead == PROFILE_READ && icm::fileShareRead == FILE_SHARE_READ &&
              icm::openExisting == OPEN_EXISTING);
// LCS_sRGB is a multi-character literal there, so standardSrgb is not compared.
static_assert(icm::intentRelativeColorimetric == INTENT_RELATIVE_COLORIMETRIC);
static_assert(icm::bestMode == BEST_MODE && icm::anyColorModule == INDEX_DONT_CARE);
static_assert(icm::colorRgb == COLOR_RGB && icm::colorCmyk == COLOR_CMYK && icm::maxPathUnits == MAX_PATH);

namespace icm {

ProfileHandle openColorProfile(const Profile& profile, Dword desiredAccess, Dword shareMode, Dword creationMode) {
    // OpenColorProfileW takes a pointer to a non-const PROFILE, so it gets a local copy and the
    // caller's description stays const.
    PROFILE described = profile;
    return OpenColorProfileW(&described, desiredAccess, shareMode, creationMode);
}

bool getStandardColorSpaceProfile(Dword profileId, Utf16Unit* name, Dword* sizeInBytes) {
    // The null machine name means the local computer. The size counts bytes, not UTF-16 units: a
    // buffer of 260 units is 520 bytes.
    return GetStandardColorSpaceProfileW(nullptr, profileId, name, sizeInBytes) != FALSE;
}

TransformHandle createMultiProfileTransform(ProfileHandle* profiles, Dword profileCount, Dword* intents,
                                            Dword intentCount, Dword flags, Dword colorModule) {
    return CreateMultiProfileTransform(profiles, profileCount, intents, intentCount, flags, colorModule);
}

bool translateColors(TransformHandle transform, Color* input, Dword count, Dword inputType, Color* output,
                     Dword outputType) {
    // The casts check nothing; of the colour types, the asserts above cover only colorRgb and
    // colorCmyk.
    return TranslateColors(transform, input, count, static_cast<COLORTYPE>(inputType), output,
                           static_cast<COLORTYPE>(outputType)) != FALSE;
}

void deleteColorTransform(TransformHandle transform) {
    DeleteColorTransform(transform);
}

void closeColorProfile(ProfileHandle profile) {
    CloseColorProfile(profile);
}

} // namespace icm
