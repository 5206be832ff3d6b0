#include "tools/capture-tool/RefusalAdvice.h"

#include <cstdint>

namespace capturetool {
namespace {

// An ICC profile's header: its size field (bytes 0 to 3, big-endian), the
// colour space of its data (bytes 16 to 19); 128 bytes in all.
constexpr std::size_t iccHeaderSize = 128;

std::uint32_t declaredSize(const std::vector<std::uint8_t>& icc) {
    return std::uint32_t{icc[0]} << 24 | std::uint32_t{icc[1]} << 16 | std::uint32_t{icc[2]} << 8 | icc[3];
}

// The profile's four characters quoted, unprintable bytes as \xNN.
std::string quoted(const std::string& signature) {
    static const char hex[] = "0123456789abcdef";
    std::string text = "\"";
    for (const char c : signature) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 15];
        }
    }
    return text + "\"";
}

// Why the embedded profile of a CMYK document cannot serve, or "".
std::string profileProblem(const std::vector<std::uint8_t>& icc) {
    if (icc.size() < iccHeaderSize) {
        return "the image's embedded ICC profile is " + std::to_string(icc.size()) +
               " bytes, too short to be read (a profile's header alone is 128 bytes)";
    }
    if (declaredSize(icc) > icc.size()) {
        return "the image's embedded ICC profile says it is " + std::to_string(declaredSize(icc)) +
               " bytes, but only " + std::to_string(icc.size()) + " are there: it is cut short";
    }
    const std::string space = profileColourSpace(icc);
    if (space != "CMYK") {
        return "the image is CMYK, but its embedded ICC profile is a " + quoted(space) + " profile, not a CMYK one";
    }
    return {};
}

std::string modeName(const document::ImageDocument& doc) {
    const std::string depth = std::to_string(doc.depth) + "-bit ";
    switch (doc.imageMode) {
    case document::modeGrayscale: return depth + (doc.transparency ? "grayscale with transparency" : "grayscale");
    case document::modeRgb: return depth + (doc.transparency ? "RGB with transparency" : "RGB");
    case document::modeCmyk: return depth + "CMYK";
    default: return depth + "mode " + std::to_string(doc.imageMode);
    }
}

// A file name beside `image` for the converted copy: photo.png -> photo-8bit.png.
// An image read from a stream (`-`, or a pipe named under /dev or /proc, as
// process substitution gives) has no folder of its own to put a copy in, and
// its name would make a command line of another meaning ("--rgb8"): the copy
// goes into the current folder as image-8bit.png.
std::string convertedName(const std::filesystem::path& image, const char* suffix) {
    const std::string given = image.string();
    if (given == "-" || given.starts_with("/dev/") || given.starts_with("/proc/")) {
        return std::string("image") + suffix + ".png";
    }
    std::filesystem::path name = image;
    name.replace_filename(image.stem().string() + suffix + image.extension().string());
    return name.string();
}

std::string conversionAdvice(const document::ImageDocument& doc, const std::filesystem::path& image) {
    const std::string from = image.string();
    std::string text = "the image is " + modeName(doc) +
                       "; the module takes RGB or CMYK at 8 bits a channel (with or without transparency): ";
    if (doc.imageMode == document::modeCmyk) {
        return text + "convert it to 8 bits, for example `convert " + from + " -depth 8 " +
               convertedName(image, "-8bit") + "` (ImageMagick)";
    }
    const char* type = doc.transparency ? "TrueColorAlpha" : "TrueColor";
    return text + "convert it to 8-bit RGB, for example `convert " + from + " -depth 8 -type " + type + " " +
           convertedName(image, "-rgb8") + "` (ImageMagick)";
}

} // namespace

std::string profileColourSpace(const std::vector<std::uint8_t>& icc) {
    if (icc.size() < 20) {
        return {};
    }
    return std::string(icc.begin() + 16, icc.begin() + 20);
}

std::string refusalAdvice(const std::string& message, const document::ImageDocument& doc,
                          const std::filesystem::path& image) {
    if (message == "Native capture requires RGB or CMYK 8-bit") {
        return conversionAdvice(doc, image);
    }
    if (message == "Selection port unavailable") {
        return "the image has no selection: give one with --mask FILE (an 8-bit grayscale image of the same size,"
               " 255 selected), or capture without it (--no-selection)";
    }
    const bool profileMessage = message == "Cannot open document CMYK profile" ||
                                message == "Cannot create CMYK to sRGB transform" ||
                                message == "CMYK to sRGB conversion failed";
    if (profileMessage && doc.imageMode == document::modeCmyk && !doc.icc.empty()) {
        const std::string problem = profileProblem(doc.icc);
        if (!problem.empty()) {
            return problem + ": embed the CMYK profile it was made for, for example `convert " + image.string() +
                   " +profile icc -profile cmyk-profile.icc " + convertedName(image, "-cmyk") +
                   "` (ImageMagick), or leave the profile out (`+profile icc` alone) to have the host convert it";
        }
    }
    return {};
}

} // namespace capturetool
