/*
 * Picks the text for a failed engine call by its operation and, where a profile was to be opened,
 * by the profile's type: a profile from a memory buffer is the document's, any other one sRGB.
 */
#include "tests/support/EngineCallMessages.h"

std::string engineFailureMessage(const icm::substitute::CallRecord& failed) {
    using icm::substitute::Operation;
    switch (failed.operation) {
    case Operation::openColorProfile:
        return failed.profileType == icm::profileMemoryBuffer ? "Cannot open document CMYK profile"
                                                              : "Cannot open sRGB profile";
    case Operation::getStandardColorSpaceProfile: return "Cannot locate sRGB profile";
    case Operation::createMultiProfileTransform: return "Cannot create CMYK to sRGB transform";
    case Operation::translateColors: return "CMYK to sRGB conversion failed";
    // The empty text is also the sign by which EngineRecording::failures() leaves a call out of
    // its list.
    case Operation::deleteColorTransform:
    case Operation::closeColorProfile: return {};
    }
    return {};
}
