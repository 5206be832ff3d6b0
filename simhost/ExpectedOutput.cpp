/*
 * Derives from the document alone the bytes a capture should produce, and checks the fields a
 * start call sets. Pixels and mask walk the region in the same row-major order, so entry n of the
 * mask belongs to the four pixel bytes from 4 * n. The region must lie inside the document bounds,
 * because samples are looked up by document coordinates.
 */
#include "simhost/ExpectedOutput.h"

#include <stdexcept>

#include "host/ChannelPort.h"
#include "host/DocumentDesc.h"
#include "simhost/ColorSuite.h"
#include "simhost/SimulatedHost.h"

namespace simhost {

std::vector<std::uint8_t> expectedSourcePixels(const HostDocument& document, const VRect& region) {
    const bool cmyk = document.imageMode == plugInModeCMYKColor;
    const std::int16_t firstType = cmyk ? ctCyan : ctRed;
    const int lanes = cmyk ? 4 : 3;
    const Channel* colour[4] = {};
    for (int lane = 0; lane < lanes; ++lane) {
        // Channel types are consecutive, so the lane number is the offset: cyan is 4 and lane 3
        // gives type 7, black.
        colour[lane] = document.lastCompositeOfType(static_cast<std::int16_t>(firstType + lane));
        if (colour[lane] == nullptr) {
            throw std::invalid_argument("expectedSourcePixels: the document lacks a colour channel");
        }
    }
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>((std::int64_t{region.right} - region.left) *
                                            (std::int64_t{region.bottom} - region.top) * 4));
    for (std::int32_t y = region.top; y < region.bottom; ++y) {
        for (std::int32_t x = region.left; x < region.right; ++x) {
            std::array<std::uint8_t, 4> pixel{};
            for (int lane = 0; lane < lanes; ++lane) {
                pixel[static_cast<std::size_t>(lane)] = document.sample(*colour[lane], x, y);
            }
            if (cmyk) {
                // The rule needs black in pixel[3], so this must run before alpha is stored there.
                const std::array<std::uint8_t, 4> rgb = convert8Rule(pixel);
                // Byte 0 of the result is the marker, so the colours move down one place. The 255
                // only fills the slot until alpha is set below.
                pixel = {rgb[1], rgb[2], rgb[3], 255};
            }
            // Set last for both modes, replacing the zero left by RGB or the filler left by CMYK.
            pixel[3] = document.transparency ? document.sample(*document.transparency, x, y) : std::uint8_t{255};
            pixels.insert(pixels.end(), pixel.begin(), pixel.end());
        }
    }
    return pixels;
}

std::vector<std::uint8_t> expectedSelectionMask(const HostDocument& document, const VRect& region,
                                                bool includeSelection) {
    std::vector<std::uint8_t> mask;
    for (std::int32_t y = region.top; y < region.bottom; ++y) {
        for (std::int32_t x = region.left; x < region.right; ++x) {
            // A document without a selection gives 255 even when the selection is requested.
            mask.push_back(includeSelection && document.selection ? document.sample(*document.selection, x, y)
                                                                  : std::uint8_t{255});
        }
    }
    return mask;
}

std::optional<std::string> startFieldsProblem(const ExportRecord& record) {
    const Rect& r = record.theRect;
    const VRect& r32 = record.theRect32;
    std::string problem;
    // Problems accumulate instead of stopping at the first. Each starts with a space and ends with
    // a semicolon, so they join into one line.
    if (record.PluginUsing32BitCoordinates != 1) {
        problem += " PluginUsing32BitCoordinates is " + std::to_string(record.PluginUsing32BitCoordinates) + ";";
    }
    if (r.top != 0 || r.left != 0 || r.bottom != 0 || r.right != 0) {
        problem += " theRect is not empty;";
    }
    if (r32.top != 0 || r32.left != 0 || r32.bottom != 0 || r32.right != 0) {
        problem += " theRect32 is not empty;";
    }
    if (record.maxData != sentinel::maxData) {
        problem += " maxData was written;";
    }
    if (problem.empty()) {
        return std::nullopt;
    }
    return "the record's coordinates, rectangles or maxData are not as every start call sets them:" + problem;
}

} // namespace simhost
