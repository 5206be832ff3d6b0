// A capture folder judged by the manifest that qbv-capture wrote into it
// (tools/capture-folder/ManifestText.h): the manifest must read, agree with
// the whole's record and, for a capture in strips, with the verifier's strip
// layout (StripLayout.h) and
// each strip's record; every file it lists must be there as a plain file
// with its size and checksum (ManifestDigests.h); no strip folder or
// picture may be there that it does not list; and the whole of a capture in
// strips must be its strips' files joined in order. File times play no part.
#pragma once

#include <cstdint>
#include <filesystem>

#include "tools/verify/CaptureFolder.h"

namespace verify {

// Far more than the manifest of any capture the tool can make.
inline constexpr std::uintmax_t maxManifestBytes = std::uintmax_t{64} << 20;

// Fills the verdict's sizes, strips and problems (one line each, naming the
// file and what differs) from the folder and its manifest.
void checkByManifest(const std::filesystem::path& folder, CaptureVerdict& verdict);

} // namespace verify
