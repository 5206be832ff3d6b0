/*
 * Translates the substitute engine's profile choice into the report's path and origin words;
 * without a profile the path is "(none)", not empty, so formatHostReport still writes both lines.
 */
#include "platform/native/ColorEngineTestSeam.h"
#include "tools/host-program/SrgbProfile.h"

namespace hostprogram {

SrgbProfileUse colourEngineSrgbProfile() {
    const icm::substitute::StandardSrgbProfile profile = icm::substitute::standardSrgbProfile();
    switch (profile.origin) {
    case icm::substitute::SrgbOrigin::wine: return {profile.path, "wine"};
    case icm::substitute::SrgbOrigin::debian: return {profile.path, "debian"};
    case icm::substitute::SrgbOrigin::configured: return {profile.path, "other"};
    case icm::substitute::SrgbOrigin::none: break;
    }
    return {"(none)", "other"};
}

} // namespace hostprogram
