// The whole of a capture in strips, made from its strips: each pixel file
// joined from the strips' files of that name, in order, and the record of
// the whole in the module's own text, written last.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace capturetool {

// One strip's file and the bytes it must hold.
struct StripPart {
    std::filesystem::path file;
    std::uint64_t bytes = 0;
};

// Makes `whole` anew from the parts, in order, streamed file to file (the
// kernel copies; nothing is held in memory). Each part's size is checked
// before it is copied and the whole's after it is closed. Throws
// std::runtime_error naming the file, leaving a partly written whole.
void joinStripFiles(const std::filesystem::path& whole, const std::vector<StripPart>& parts);

// Writes folder/native-result.json for a width x height whole, the text
// the module writes for a capture of that size. Throws std::runtime_error.
void writeRecordOfWhole(const std::filesystem::path& folder, std::int32_t width, std::int32_t height);

} // namespace capturetool
