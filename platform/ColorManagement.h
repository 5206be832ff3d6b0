// The colour management operations that the CMYK conversion uses, with the
// contract of the Windows Image Color Management functions of the same names.
// The Windows build forwards to mscms; the native build has a substitute.
#pragma once

#include <cstdint>

#include "platform/Utf16Text.h"

#if defined(_WIN32)
#include <windows.h>

#include <icm.h>
#endif

namespace icm {

#if defined(_WIN32)
using ProfileHandle = HPROFILE;
using TransformHandle = HTRANSFORM;
using Profile = PROFILE;
using Color = COLOR;
using Dword = DWORD;
#else
using Dword = std::uint32_t;
using ProfileHandle = struct ProfileOpaque*;
using TransformHandle = struct TransformOpaque*;

// Describes a profile to open: bytes in memory or a UTF-16 file name.
struct Profile {
    std::uint32_t dwType;     // profileMemoryBuffer or profileFileName
    void* pProfileData;       // the bytes, or the NUL-terminated file name
    std::uint32_t cbDataSize; // their size in bytes (the name's with its terminator)
};

// One colour, 16 bytes. The conversion writes the CMYK form and reads the RGB form.
union Color {
    struct {
        std::uint16_t red, green, blue;
    } rgb;
    struct {
        std::uint16_t cyan, magenta, yellow, black;
    } cmyk;
    std::uint8_t storage[16];
};
#endif
static_assert(sizeof(Color) == 16);

inline constexpr Dword profileFileName = 1;            // PROFILE_FILENAME
inline constexpr Dword profileMemoryBuffer = 2;        // PROFILE_MEMBUFFER
inline constexpr Dword profileRead = 1;                // PROFILE_READ
inline constexpr Dword fileShareRead = 1;              // FILE_SHARE_READ
inline constexpr Dword openExisting = 3;               // OPEN_EXISTING
inline constexpr Dword standardSrgb = 0x73524742;      // LCS_sRGB, 'sRGB'
inline constexpr Dword intentRelativeColorimetric = 1; // INTENT_RELATIVE_COLORIMETRIC
inline constexpr Dword bestMode = 3;                   // BEST_MODE
inline constexpr Dword anyColorModule = 0;             // INDEX_DONT_CARE
inline constexpr Dword colorRgb = 2;                   // COLOR_RGB
inline constexpr Dword colorCmyk = 7;                  // COLOR_CMYK
inline constexpr Dword maxPathUnits = 260;             // MAX_PATH

// Returns the profile's handle, or null when it cannot be opened.
ProfileHandle openColorProfile(const Profile& profile, Dword desiredAccess, Dword shareMode, Dword creationMode);
// Stores the NUL-terminated file name of the system's standard profile
// `profileId` in `name`, whose size in bytes *sizeInBytes gives; false when
// there is none or it does not fit.
bool getStandardColorSpaceProfile(Dword profileId, Utf16Unit* name, Dword* sizeInBytes);
// Returns a transform through `profiles` in order, or null.
TransformHandle createMultiProfileTransform(ProfileHandle* profiles, Dword profileCount, Dword* intents,
                                            Dword intentCount, Dword flags, Dword colorModule);
// Converts `count` colours of `inputType` into `output` as `outputType`.
bool translateColors(TransformHandle transform, Color* input, Dword count, Dword inputType, Color* output,
                     Dword outputType);
void deleteColorTransform(TransformHandle transform);
void closeColorProfile(ProfileHandle profile);

} // namespace icm
