/*
 * Label "CMYK to RGB" with code -1715 throws "CMYK to RGB: -1715"; success builds no string.
 */
#include "common/HostResult.h"

#include <string>

#include "common/CaptureFailure.h"

void checkHostResult(std::int32_t code, const char* label) {
    if (code == 0) {
        return;
    }
    std::string message(label);
    message += ": ";
    message += std::to_string(code);
    throw CaptureFailure(message);
}
