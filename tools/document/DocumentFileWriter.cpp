/*
 * Serializes an ImageDocument into the document file format: a fixed header, the colour planes,
 * the optional transparency and selection planes, then the ICC profile. The public functions
 * validate the document first, because the encoding helpers index and narrow values without checks
 * of their own. The encoding can be built in memory or streamed to a file, and both ways share the
 * same header encoder and part list, so their bytes agree. The streaming path reports each
 * finished part through a callback, which lets the releasing variant free planes while the file is
 * still being written.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/UniqueFile.h"
#include "tools/document/DocumentFile.h"

namespace document {
namespace {

// Stores the low byte first whatever the machine's byte order: 0x1234 becomes 34 12. The buffer
// must already reach offset + 1, since nothing here grows it.
void put16(std::vector<std::uint8_t>& out, std::size_t offset, std::uint16_t value) {
    out[offset] = static_cast<std::uint8_t>(value);
    out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The 64 header bytes of a checked document.
std::vector<std::uint8_t> encodeHeader(const ImageDocument& document) {
    // Zero-filled up front, so header bytes that no field below sets, such as unused channel
    // slots, come out as zeros.
    std::vector<std::uint8_t> out(headerSize, 0);
    std::memcpy(out.data(), "QBVD", 4);
    put16(out, 4, 1);
    put16(out, 6, static_cast<std::uint16_t>(headerSize));
    put32(out, 8, static_cast<std::uint32_t>(document.imageMode));
    put32(out, 12, static_cast<std::uint32_t>(document.depth));
    // Bounds may be negative; the cast keeps their two's complement bits, so -1 is stored as FF FF
    // FF FF.
    put32(out, 16, static_cast<std::uint32_t>(document.bounds.top));
    put32(out, 20, static_cast<std::uint32_t>(document.bounds.left));
    put32(out, 24, static_cast<std::uint32_t>(document.bounds.bottom));
    put32(out, 28, static_cast<std::uint32_t>(document.bounds.right));
    put16(out, 32, static_cast<std::uint16_t>(document.channelTypes.size()));
    out[34] = document.transparency ? 1 : 0;
    out[35] = document.selection ? 1 : 0;
    put32(out, 36, static_cast<std::uint32_t>(document.icc.size()));
    // Two bytes for each channel type from offset 40. With the limit of eight channels the last
    // one ends at byte 56, inside the header, so the channel count has to be checked before this
    // runs.
    for (std::size_t i = 0; i < document.channelTypes.size(); ++i) {
        put16(out, 40 + 2 * i, static_cast<std::uint16_t>(document.channelTypes[i]));
    }
    return out;
}

// The planes in file order, then the profile.
std::vector<const std::vector<std::uint8_t>*> bodyParts(const ImageDocument& document) {
    // The pointers refer to vectors inside the document, so it must outlive the list and its
    // colourPlanes must not be resized meanwhile. The profile is listed even when empty, which
    // makes it the last entry in every case.
    std::vector<const std::vector<std::uint8_t>*> parts;
    for (const auto& plane : document.colourPlanes) {
        parts.push_back(&plane);
    }
    if (document.transparency) {
        parts.push_back(&*document.transparency);
    }
    if (document.selection) {
        parts.push_back(&*document.selection);
    }
    parts.push_back(&document.icc);
    return parts;
}

} // namespace

// Checks only the shape, so the planes may be empty vectors as long as there is one for each
// channel type.
std::vector<std::uint8_t> encodeDocumentHeader(const ImageDocument& shape) {
    checkDocumentShape(shape);
    return encodeHeader(shape);
}

std::vector<std::uint8_t> encodeDocument(const ImageDocument& document) {
    checkDocument(document);
    std::vector<std::uint8_t> out = encodeHeader(document);
    for (const auto* part : bodyParts(document)) {
        append(out, *part);
    }
    return out;
}

namespace {

// Writes the header and the body's parts in file order, piece by piece, so
// that the planes are not copied into one buffer first; `written(i)` once
// part i is in the file.
template <typename Written>
void writeParts(const std::filesystem::path& path, const ImageDocument& document, Written written) {
    // Checked before the file is opened: "wb" truncates, and a document that is refused must not
    // wipe out a file already at that path.
    checkDocument(document);
    toolcommon::UniqueFile file(std::fopen(path.string().c_str(), "wb"));
    if (!file) {
        throw DocumentFileError("cannot create document file " + path.string() + ": " + std::strerror(errno));
    }
    auto failed = [&] {
        return DocumentFileError("cannot write document file " + path.string() + ": " + std::strerror(errno));
    };
    // Encoded before any part is reported as written, so a callback that empties planes cannot
    // affect the header.
    const std::vector<std::uint8_t> header = encodeHeader(document);
    if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size()) {
        throw failed();
    }
    const std::vector<const std::vector<std::uint8_t>*> parts = bodyParts(document);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // An empty part, typically a missing profile, is skipped because its data() may be null.
        // It still reaches the callback, which keeps the indexes in step with bodyParts.
        if (!parts[i]->empty() && std::fwrite(parts[i]->data(), 1, parts[i]->size(), file.get()) != parts[i]->size()) {
            throw failed();
        }
        written(i);
    }
    // Buffered bytes may reach the disk only on closing, so a full disk can first show up here;
    // success is known only after this check.
    if (file.close() != 0) {
        throw failed();
    }
}

} // namespace

void writeDocumentFile(const std::filesystem::path& path, const ImageDocument& document) {
    writeParts(path, document, [](std::size_t) {});
}

// Empties each plane as soon as it has been written, so memory use falls as the file grows. If a
// later write fails, the planes already written are gone from the document, so the caller cannot
// simply try again with it.
void writeDocumentFileReleasing(const std::filesystem::path& path, ImageDocument& document) {
    // The planes in the order bodyParts gives them; the profile, small, stays.
    std::vector<std::vector<std::uint8_t>*> planes;
    for (auto& plane : document.colourPlanes) planes.push_back(&plane);
    if (document.transparency) planes.push_back(&*document.transparency);
    if (document.selection) planes.push_back(&*document.selection);
    writeParts(path, document, [&](std::size_t i) {
        // The profile's index equals planes.size(), so it falls outside this test and is kept.
        if (i < planes.size()) {
            // Swapping with a temporary gives the memory back, where clear() would keep the
            // capacity. The vector object itself stays in place, so the pointers held by
            // writeParts remain valid.
            std::vector<std::uint8_t>().swap(*planes[i]);
        }
    });
}

} // namespace document
