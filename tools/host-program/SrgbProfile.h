// The sRGB profile that the colour engine converts CMYK into, as the host
// program reports it: natively the substitute engine's file and where it came
// from; nothing in the Windows build, whose engine is the system's own.
#pragma once

#include <string>

namespace hostprogram {

struct SrgbProfileUse {
    std::string path;   // empty: the system's own (Windows build)
    std::string origin; // "wine", "debian", "other", or empty with the path
};

SrgbProfileUse colourEngineSrgbProfile();

} // namespace hostprogram
