/*
 * Builds strings from an image's header fields and path text alone; no function touches the file
 * system or shares state, so they can be called in any order.
 */
#include "tools/imaging/ConversionAdvice.h"

namespace imaging {

std::string imageKind(const document::ImageDocument& doc) {
    const std::string depth = std::to_string(doc.depth) + "-bit ";
    const std::string alpha = doc.transparency ? " with transparency" : "";
    switch (doc.imageMode) {
    case document::modeGrayscale: return depth + "grayscale" + alpha;
    case document::modeRgb: return depth + "RGB" + alpha;
    case document::modeCmyk: return depth + "CMYK" + alpha;
    default: return depth + "mode " + std::to_string(doc.imageMode) + alpha;
    }
}

std::string shellWord(const std::string& text) {
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_./+,:=@%-").find(c) != std::string_view::npos;
    };
    // Empty text counts as not plain and comes out as '', which a shell still takes as one
    // argument.
    bool allPlain = !text.empty();
    for (const char c : text) allPlain = allPlain && plain(c);
    if (allPlain) return text;
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            // No escape works inside single quotes, so the quoting is closed, an escaped quote
            // added and the quoting reopened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string convertedCopyName(const std::filesystem::path& image, const std::string& suffix,
                              const std::string& fallback) {
    const std::string given = image.string();
    if (given == "-" || given.starts_with("/dev/") || given.starts_with("/proc/")) {
        return fallback + suffix + ".png";
    }
    std::filesystem::path name = image;
    // Only the last extension goes: a/scan.v2.tif with suffix "-rgb" gives a/scan.v2-rgb.png.
    name.replace_filename(image.stem().string() + suffix + ".png");
    return name.string();
}

} // namespace imaging
