// The capture cases of the benchmark.
#pragma once

#include <array>
#include <optional>
#include <string_view>

enum class CaptureKind {
    rgb,            // RGB with transparency and selection
    cmykHostWay,    // CMYK with transparency and selection, no profile: the host's Convert8
    cmykProfileWay, // CMYK with transparency and selection and an embedded CMYK profile: the colour engine
};

inline constexpr std::array<CaptureKind, 3> kCaptureKinds{CaptureKind::rgb, CaptureKind::cmykHostWay,
                                                          CaptureKind::cmykProfileWay};

// What the table calls the case.
const char* captureKindTitle(CaptureKind kind);
// The case's word on the command line ("rgb", "cmyk-host", "cmyk-profile").
const char* captureKindKey(CaptureKind kind);
std::optional<CaptureKind> captureKindFromKey(std::string_view key);
