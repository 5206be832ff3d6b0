#include "bench/tool/PeerCommands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace toolbench {
namespace {

// The peers' programs: Debian's own, by full path, so that nothing earlier
// on PATH stands in for them; Pillow through Debian's python3, which has it.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kVips = "/usr/bin/vips";
constexpr const char* kPillowScript = "import sys\n"
                                      "from PIL import Image\n"
                                      "with open(sys.argv[2], 'wb') as out:\n"
                                      "    out.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\n";

} // namespace

const char* peerName(Peer peer) {
    switch (peer) {
    case Peer::convert: return "convert";
    case Peer::pillow: return "Pillow";
    case Peer::vips: break;
    }
    return "vips";
}

bool peerInstalled(Peer peer) {
    switch (peer) {
    case Peer::convert: return ::access(kConvert, X_OK) == 0;
    case Peer::vips: return ::access(kVips, X_OK) == 0;
    case Peer::pillow: break;
    }
    return ::access(kPython, X_OK) == 0 &&
           std::system((std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0;
}

// The peer's command for the file, or nothing where it has none that writes RGBA bytes.
std::vector<std::string> peerArguments(Peer peer, const PeerFile& file, const fs::path& out) {
    const std::string image = file.image.string();
    switch (peer) {
    case Peer::convert: return {kConvert, image, "-depth", "8", "RGBA:" + out.string()};
    case Peer::pillow: return {kPython, "-c", kPillowScript, image, out.string()};
    case Peer::vips: break;
    }
    // vips writes the bands it has: an opaque alpha band joined to RGB, the
    // RGBA as it is; CMYK through the embedded profile to sRGB (three bands).
    switch (file.kind) {
    case ImageKind::rgbJpeg: return {kVips, "bandjoin_const", image, out.string(), "255"};
    case ImageKind::rgbaPng: return {kVips, "copy", image, out.string()};
    case ImageKind::cmykTiff: break;
    }
    return {kVips, "icc_transform", image, out.string(), "srgb", "--embedded"};
}

const char* peerCommandTitle(Peer peer, ImageKind kind) {
    switch (peer) {
    case Peer::convert: return "convert FILE -depth 8 RGBA:OUT";
    case Peer::pillow: return "Pillow open().convert(\"RGBA\")";
    case Peer::vips: break;
    }
    return kind == ImageKind::rgbJpeg   ? "vips bandjoin_const 255"
           : kind == ImageKind::rgbaPng ? "vips copy OUT.raw"
                                        : "vips icc_transform srgb";
}

// "same" when the two files hold the same bytes, else how they differ.
std::string compareBytes(const fs::path& mine, const fs::path& theirs) {
    std::ifstream a(mine, std::ios::binary);
    std::ifstream b(theirs, std::ios::binary);
    std::error_code error;
    const std::uintmax_t sizeA = fs::file_size(mine, error);
    const std::uintmax_t sizeB = fs::file_size(theirs, error);
    if (error || !a || !b) {
        return "not compared (no file)";
    }
    if (sizeA != sizeB) {
        return "DIFFERENT: " + std::to_string(sizeB) + " bytes, not " + std::to_string(sizeA);
    }
    std::vector<char> bufferA(std::size_t{1} << 20);
    std::vector<char> bufferB(bufferA.size());
    std::uint64_t differing = 0;
    std::uint64_t first = 0;
    std::uint64_t at = 0;
    while (a && b) {
        a.read(bufferA.data(), static_cast<std::streamsize>(bufferA.size()));
        b.read(bufferB.data(), static_cast<std::streamsize>(bufferB.size()));
        const auto got = static_cast<std::size_t>(std::min(a.gcount(), b.gcount()));
        for (std::size_t i = 0; i < got; ++i) {
            if (bufferA[i] != bufferB[i]) {
                first = differing == 0 ? at + i : first;
                ++differing;
            }
        }
        at += got;
    }
    if (differing == 0) {
        return "same";
    }
    return "DIFFERENT: " + std::to_string(differing) + " bytes differ, the first at " + std::to_string(first);
}

} // namespace toolbench
