#include "tools/host-program/SrgbProfile.h"

namespace hostprogram {

SrgbProfileUse colourEngineSrgbProfile() {
    return {}; // the system's own, which the module finds itself
}

} // namespace hostprogram
