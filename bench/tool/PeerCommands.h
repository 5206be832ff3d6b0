// The peers of qbv-capture in the benchmark: ImageMagick's convert, a Pillow
// script and vips, each by the command that writes the RGBA bytes of a file,
// and the comparison of their bytes with the tool's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bench/tool/PeerComparison.h"

namespace toolbench {

enum class Peer { convert, pillow, vips };
inline constexpr Peer kPeers[] = {Peer::convert, Peer::pillow, Peer::vips};

const char* peerName(Peer peer);
bool peerInstalled(Peer peer);
// The peer's command line for the file, writing to `out`.
std::vector<std::string> peerArguments(Peer peer, const PeerFile& file, const std::filesystem::path& out);
// Its command as a row's title.
const char* peerCommandTitle(Peer peer, ImageKind kind);

// "same" when the two files hold the same bytes, else how they differ.
std::string compareBytes(const std::filesystem::path& mine, const std::filesystem::path& theirs);

} // namespace toolbench
