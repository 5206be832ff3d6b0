// The document file: one image document as a host holds it, in a simple form
// of our own, so that the image decoders (native only) can hand a document to
// the host program of either build.
//
// Layout. Every integer is little-endian.
//
//   offset size  field
//   0      4     magic, the bytes "QBVD"
//   4      2     version, 1
//   6      2     header size in bytes, 64
//   8      4     image mode, int32, the host's numbers (1 grayscale, 3 RGB, 4 CMYK, others as found)
//   12     4     depth, int32: bits per sample, 8 or 16
//   16     16    bounds, four int32: top, left, bottom, right (bottom and right exclusive)
//   32     2     colour channel count n, uint16, 1 to 8
//   34     1     1 when a transparency plane follows the colour planes, else 0
//   35     1     1 when a selection plane follows, else 0
//   36     4     ICC profile size in bytes, uint32, 0 for none
//   40     16    eight int16 channel types (the host's numbers); the first n are used, the rest are 0
//   56     8     zero
//   64           the n colour planes in the order of their types, then the transparency plane,
//                then the selection plane, then the ICC profile bytes; nothing after them
//
// A plane covers the bounds: width x height samples, rows from the top row
// down, left to right, no gap. Colour and transparency samples are depth/8
// bytes each (16-bit samples little-endian); the selection is always one byte
// a pixel. CMYK planes hold what the host delivers: 255 is no ink.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/HostTypes.h"

namespace document {

inline constexpr std::int32_t modeGrayscale = 1;
inline constexpr std::int32_t modeRgb = 3;
inline constexpr std::int32_t modeCmyk = 4;

// Channel types: the host's numbers for the colour channels, and the one we
// give a grayscale channel.
inline constexpr std::int16_t channelGray = 0;
inline constexpr std::int16_t channelRed = 1;
inline constexpr std::int16_t channelGreen = 2;
inline constexpr std::int16_t channelBlue = 3;
inline constexpr std::int16_t channelCyan = 4;
inline constexpr std::int16_t channelMagenta = 5;
inline constexpr std::int16_t channelYellow = 6;
inline constexpr std::int16_t channelBlack = 7;

inline constexpr std::size_t headerSize = 64;
inline constexpr std::size_t maxColourChannels = 8;
// Documents larger than this are refused before anything is allocated.
inline constexpr std::uint64_t maxDocumentPixels = std::uint64_t{1} << 28;

// An image as a host document: what the decoders make, what the document
// file holds, and what the host program hands the simulated host.
struct ImageDocument {
    std::int32_t imageMode = modeRgb;
    std::int32_t depth = 8;
    VRect bounds{};
    std::vector<std::int16_t> channelTypes;                // one per colour plane
    std::vector<std::vector<std::uint8_t>> colourPlanes;   // width x height x depth/8 bytes each
    std::optional<std::vector<std::uint8_t>> transparency; // same size as a colour plane
    std::optional<std::vector<std::uint8_t>> selection;    // width x height bytes
    std::vector<std::uint8_t> icc;                         // empty: no profile

    [[nodiscard]] std::int64_t width() const { return std::int64_t{bounds.right} - bounds.left; }
    [[nodiscard]] std::int64_t height() const { return std::int64_t{bounds.bottom} - bounds.top; }
    [[nodiscard]] std::uint64_t pixelCount() const;
    [[nodiscard]] std::size_t bytesPerSample() const { return static_cast<std::size_t>(depth / 8); }
};

// A document file that cannot be read or written, or a document that breaks
// the layout above; the message names the file and the problem.
class DocumentFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks that `document` can be stored: mode, depth, bounds, channel count
// and every plane's size. Throws DocumentFileError.
void checkDocument(const ImageDocument& document);
// The same but for the planes' sizes: a shape whose planes are still to come.
void checkDocumentShape(const ImageDocument& document);

// The bytes of the document file of `shape`, its planes counted from its
// bounds and depth whatever they hold (the transparency and the selection
// when they are there).
std::uint64_t documentFileSize(const ImageDocument& shape);

// The 64 header bytes of the document file of `shape`, after checkDocumentShape.
std::vector<std::uint8_t> encodeDocumentHeader(const ImageDocument& shape);

// The bytes of a document file, and a document from them.
std::vector<std::uint8_t> encodeDocument(const ImageDocument& document);
ImageDocument decodeDocument(const std::vector<std::uint8_t>& bytes);

// Throw DocumentFileError naming the file and the system's reason.
void writeDocumentFile(const std::filesystem::path& path, const ImageDocument& document);
ImageDocument readDocumentFile(const std::filesystem::path& path);

// Writes the document as writeDocumentFile does, letting go of each plane as
// soon as the file holds it: the image and its file are never both held
// whole (at most one plane is in both). Afterwards every plane is empty and
// the transparency and selection are still there, empty, as is the profile;
// after a failure the planes written so far are empty.
void writeDocumentFileReleasing(const std::filesystem::path& path, ImageDocument& document);

} // namespace document
