/*
 * Maps each capture case to its title and its command-line word, and a word back to its case.
 */
#include "bench/CaptureKind.h"

const char* captureKindTitle(CaptureKind kind) {
    switch (kind) {
    case CaptureKind::rgb: return "RGB + transparency + selection";
    case CaptureKind::cmykHostWay: return "CMYK, host way";
    case CaptureKind::cmykProfileWay: return "CMYK, profile way";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

const char* captureKindKey(CaptureKind kind) {
    switch (kind) {
    case CaptureKind::rgb: return "rgb";
    case CaptureKind::cmykHostWay: return "cmyk-host";
    case CaptureKind::cmykProfileWay: return "cmyk-profile";
    }
    return "?";
}

// Searches with captureKindKey, so both directions share one spelling; a new case must also join
// kCaptureKinds to be found.
std::optional<CaptureKind> captureKindFromKey(std::string_view key) {
    for (const CaptureKind kind : kCaptureKinds) {
        if (key == captureKindKey(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}
