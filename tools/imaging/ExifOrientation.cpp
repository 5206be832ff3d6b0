/*
 * Checks the EXIF and TIFF headers in turn, then walks the first directory until the orientation
 * entry turns up. TiffBytes does the multi-byte reads in the byte order the header names, but its
 * readers check no bounds, so each read must be covered by an earlier size check.
 */
#include "tools/imaging/ExifOrientation.h"

#include <cstring>

namespace imaging {
namespace {

constexpr std::uint8_t exifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t orientationTag = 0x0112;
constexpr std::uint16_t shortType = 3;

class TiffBytes {
public:
    TiffBytes(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    [[nodiscard]] bool has(std::uint64_t offset, std::uint64_t size) const {
        // Subtracting after the first test avoids a sum that could wrap: with 20 bytes, offset 12
        // and size 12 fail, as 12 > 8.
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    [[nodiscard]] std::uint16_t u16(std::uint64_t offset) const {
        const std::uint8_t a = bytes_[offset];
        const std::uint8_t b = bytes_[offset + 1];
        return static_cast<std::uint16_t>(bigEndian_ ? (a << 8) | b : (b << 8) | a);
    }
    [[nodiscard]] std::uint32_t u32(std::uint64_t offset) const {
        const std::uint32_t high = u16(offset + (bigEndian_ ? 0 : 2));
        const std::uint32_t low = u16(offset + (bigEndian_ ? 2 : 0));
        return high << 16 | low;
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_;
};

} // namespace

std::uint16_t exifOrientation(std::span<const std::uint8_t> app1Segment) {
    // The 8 bytes beyond the prefix are the TIFF header, which lets the reads at offsets 0 to 7
    // below go without has().
    if (app1Segment.size() < sizeof exifHeader + 8 ||
        std::memcmp(app1Segment.data(), exifHeader, sizeof exifHeader) != 0) {
        return 0;
    }
    const std::span<const std::uint8_t> tiff = app1Segment.subspan(sizeof exifHeader);
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M') {
        bigEndian = true;
    } else if (tiff[0] != 'I' || tiff[1] != 'I') {
        return 0;
    }
    const TiffBytes bytes(tiff, bigEndian);
    if (bytes.u16(2) != 42) {
        return 0;
    }
    const std::uint64_t directory = bytes.u32(4);
    if (!bytes.has(directory, 2)) {
        return 0;
    }
    const std::uint16_t entries = bytes.u16(directory);
    for (std::uint16_t i = 0; i < entries; ++i) {
        // With the directory at 8, entries start at 10, 22, 34; 64-bit arithmetic keeps a
        // directory offset near 2^32 from wrapping.
        const std::uint64_t entry = directory + 2 + 12 * std::uint64_t{i};
        if (!bytes.has(entry, 12)) {
            return 0;
        }
        if (bytes.u16(entry) != orientationTag) {
            continue;
        }
        // The first orientation entry decides: a wrong type or count ends the search, and later
        // duplicates are not looked at.
        if (bytes.u16(entry + 2) != shortType || bytes.u32(entry + 4) != 1) {
            return 0;
        }
        const std::uint16_t value = bytes.u16(entry + 8); // a short sits at the start of the value field
        return value >= 1 && value <= 8 ? value : 0;
    }
    return 0;
}

} // namespace imaging
