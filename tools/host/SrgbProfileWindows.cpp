#include "tools/host/SrgbProfile.h"

namespace qbv::host {

SrgbProfileUse colourEngineSrgbProfile() {
    return {}; // the system's own, which the module finds itself
}

} // namespace qbv::host
