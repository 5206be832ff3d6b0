/*
 * Turns the bytes of a document file into an ImageDocument, or into views of its planes inside a
 * mapped file. Both ways start with parseHeader, which checks the header and works out the size
 * the file must have; its caller compares that with the real size before touching the body. A
 * running position then cuts the body into parts in file order: colour planes, transparency,
 * selection, profile. decodeBytes copies each part into its own buffer, while MappedDocument keeps
 * spans of the planes and copies only the profile.
 */
#include <cstring>

#include "tools/document/DocumentFile.h"
#include "tools/document/MappedDocument.h"
#include "tools/document/MappedFile.h"

namespace document {
namespace {

std::uint16_t get16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t get32(const std::uint8_t* bytes) {
    // Each byte is widened to unsigned before its shift: as a promoted int, a top byte of 0x80 or
    // more would not fit after << 24.
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

std::int32_t getSigned32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(get32(bytes));
}

// The header's fields, checked, and the size of the whole file they describe.
struct Header {
    ImageDocument shape; // everything but the plane and profile bytes
    std::uint32_t iccSize = 0;
    std::uint64_t fileSize = 0;
};

Header parseHeader(const std::uint8_t* bytes, std::size_t available) {
    // The length is tested first, so memcmp and the fixed offsets read below stay within the 64
    // header bytes.
    if (available < headerSize || std::memcmp(bytes, "QBVD", 4) != 0) {
        throw DocumentFileError("not a document file (no QBVD header)");
    }
    if (get16(bytes + 4) != 1) {
        throw DocumentFileError("document file version " + std::to_string(get16(bytes + 4)) + " is not 1");
    }
    if (get16(bytes + 6) != headerSize) {
        throw DocumentFileError("document file header size " + std::to_string(get16(bytes + 6)) + " is not 64");
    }
    Header header;
    ImageDocument& shape = header.shape;
    shape.imageMode = getSigned32(bytes + 8);
    shape.depth = getSigned32(bytes + 12);
    shape.bounds.top = getSigned32(bytes + 16);
    shape.bounds.left = getSigned32(bytes + 20);
    shape.bounds.bottom = getSigned32(bytes + 24);
    shape.bounds.right = getSigned32(bytes + 28);
    const std::uint16_t channels = get16(bytes + 32);
    if (bytes[34] > 1 || bytes[35] > 1) {
        throw DocumentFileError("document file presence flags must be 0 or 1");
    }
    header.iccSize = get32(bytes + 36);
    if (channels == 0 || channels > maxColourChannels) {
        throw DocumentFileError("a document has 1 to 8 colour channels, not " + std::to_string(channels));
    }
    // All eight slots are read whatever the count: with three channels, those at offsets 46 to 54
    // must be zero.
    for (std::size_t i = 0; i < maxColourChannels; ++i) {
        const auto type = static_cast<std::int16_t>(get16(bytes + 40 + 2 * i));
        if (i < channels) {
            shape.channelTypes.push_back(type);
        } else if (type != 0) {
            throw DocumentFileError("document file has a channel type beyond its channel count");
        }
    }
    for (std::size_t i = 56; i < headerSize; ++i) {
        if (bytes[i] != 0) {
            throw DocumentFileError("document file header has non-zero reserved bytes");
        }
    }
    // Checked with empty planes of the right count: only the shape matters here.
    if (shape.depth != 8 && shape.depth != 16) {
        throw DocumentFileError("document depth must be 8 or 16 bits, not " + std::to_string(shape.depth));
    }
    const std::uint64_t pixels = shape.pixelCount();
    if (pixels == 0) {
        throw DocumentFileError("document bounds are empty");
    }
    // With at most 2^28 pixels, nine planes of 16-bit samples, a selection and a 32-bit profile
    // size add up far below 2^64, so the sum below cannot wrap.
    if (pixels > maxDocumentPixels) {
        throw DocumentFileError("document of " + std::to_string(pixels) + " pixels is too large");
    }
    const std::uint64_t planeBytes = pixels * shape.bytesPerSample();
    // For 10 x 4 pixels, RGB at 16 bits with both extra planes and no profile: 64 + 80 * 3 + 80 +
    // 40 + 0 = 424 bytes.
    header.fileSize =
        headerSize + planeBytes * channels + (bytes[34] ? planeBytes : 0) + (bytes[35] ? pixels : 0) + header.iccSize;
    // An empty vector marks the plane as present; readBody and MappedDocument test for it when
    // they divide the body.
    if (bytes[34]) {
        shape.transparency.emplace();
    }
    if (bytes[35]) {
        shape.selection.emplace();
    }
    return header;
}

// The document of `header` with its body read in file order (the colour
// planes, the transparency, the selection, the profile), each part a buffer
// of its own from `take(size)`.
template <typename Take>
ImageDocument readBody(Header header, Take take) {
    // Only the shape is moved out, so header.iccSize can still be read at the end.
    ImageDocument document = std::move(header.shape);
    const std::uint64_t pixels = document.pixelCount();
    const std::uint64_t planeBytes = pixels * document.bytesPerSample();
    for (std::size_t i = 0; i < document.channelTypes.size(); ++i) {
        document.colourPlanes.push_back(take(planeBytes));
    }
    if (document.transparency) {
        document.transparency = take(planeBytes);
    }
    if (document.selection) {
        document.selection = take(pixels);
    }
    document.icc = take(header.iccSize);
    return document;
}

// The document that `size` bytes at `bytes` hold, each part copied once
// into a buffer of its own.
ImageDocument decodeBytes(const std::uint8_t* bytes, std::size_t size) {
    Header header = parseHeader(bytes, size);
    // An exact match is required: a truncated file and one with trailing bytes both fail, and the
    // parts cut below end exactly at the last byte.
    if (size != header.fileSize) {
        throw DocumentFileError("document file holds " + std::to_string(size) + " bytes; its header needs " +
                                std::to_string(header.fileSize));
    }
    const std::uint8_t* cursor = bytes + headerSize;
    return readBody(std::move(header), [&](std::uint64_t count) {
        std::vector<std::uint8_t> part(cursor, cursor + count);
        cursor += count;
        return part;
    });
}

} // namespace

// The plane spans refer to the bytes of file_, so they are usable only while that mapping lasts.
MappedDocument::MappedDocument(const std::filesystem::path& path) : file_(path) {
    const std::span<const std::uint8_t> bytes = file_.bytes();
    try {
        Header header = parseHeader(bytes.data(), bytes.size());
        if (bytes.size() != header.fileSize) {
            throw DocumentFileError("document file holds " + std::to_string(bytes.size()) +
                                    " bytes; its header needs " + std::to_string(header.fileSize));
        }
        shape_ = std::move(header.shape);
        std::size_t at = headerSize;
        auto take = [&](std::uint64_t count) {
            const std::span<const std::uint8_t> part = bytes.subspan(at, static_cast<std::size_t>(count));
            at += static_cast<std::size_t>(count);
            return part;
        };
        const std::uint64_t planeBytes = shape_.pixelCount() * shape_.bytesPerSample();
        for (std::size_t i = 0; i < shape_.channelTypes.size(); ++i) {
            colour_.push_back(take(planeBytes));
        }
        // One empty vector per colour plane keeps the count in step with channelTypes; the samples
        // themselves stay in the mapping.
        shape_.colourPlanes.resize(colour_.size());
        if (shape_.transparency) {
            transparency_ = take(planeBytes);
        }
        if (shape_.selection) {
            selection_ = take(shape_.pixelCount());
        }
        const std::span<const std::uint8_t> icc = take(header.iccSize);
        shape_.icc.assign(icc.begin(), icc.end());
    } catch (const DocumentFileError& error) {
        throw DocumentFileError(path.string() + ": " + error.what());
    }
}

// Errors from here carry no path, as there is no file to name.
ImageDocument decodeDocument(const std::vector<std::uint8_t>& bytes) {
    return decodeBytes(bytes.data(), bytes.size());
}

ImageDocument readDocumentFile(const std::filesystem::path& path) {
    // Mapped, not read into a buffer first: the header is checked before
    // anything is allocated, and each plane is copied once from the file's
    // own pages into its buffer.
    const MappedFile file(path);
    // The mapping is made outside the try, so only errors from decoding get the path put in front
    // here.
    try {
        return decodeBytes(file.bytes().data(), file.bytes().size());
    } catch (const DocumentFileError& error) {
        throw DocumentFileError(path.string() + ": " + error.what());
    }
}

} // namespace document
