/*
 * Turns the colour engine's choice of sRGB profile into a path and an origin label.
 */
#include "platform/native/ColorManagementControl.h"
#include "tools/host/SrgbProfile.h"

namespace qbv::host {

SrgbProfileUse colourEngineSrgbProfile() {
    const icm::substitute::StandardSrgbProfile profile = icm::substitute::standardSrgbProfile();
    switch (profile.origin) {
    case icm::substitute::SrgbOrigin::wine: return {profile.path, "wine"};
    case icm::substitute::SrgbOrigin::debian: return {profile.path, "debian"};
    case icm::substitute::SrgbOrigin::configured: return {profile.path, "other"};
    case icm::substitute::SrgbOrigin::none: break;
    }
    // Origin none shares the label of a configured profile; only the path tells them apart.
    return {"(none)", "other"};
}

} // namespace qbv::host
