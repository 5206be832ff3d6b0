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

// How the bytes go from a part to the whole: by the kernel (copy_file_range),
// falling back to a buffer when the kernel refuses the pair of files (across
// file systems, or a file system that cannot), or through the buffer always.
enum class JoinCopy { kernelFirst, buffered };

// Makes `whole`, which must not exist (no link is followed), from the parts, in order, streamed file to file (the
// kernel copies where it can; at most one 8 MiB buffer is held otherwise).
// Each part's size is checked before it is copied and the whole's after it
// is closed. Throws std::runtime_error naming the file and the system's
// reason; a whole left by a failure is emptied, so that it never has the
// size of the capture.
void joinStripFiles(const std::filesystem::path& whole, const std::vector<StripPart>& parts,
                    JoinCopy copy = JoinCopy::kernelFirst);

// Writes folder/native-result.json, which must not exist, for a width x
// height whole, the text the module writes for a capture of that size.
// Throws std::runtime_error.
void writeRecordOfWhole(const std::filesystem::path& folder, std::int32_t width, std::int32_t height);

} // namespace capturetool
