/*
 * Merges one strip's verdict into the whole's problem list and compares the strip's recorded size
 * with the one the layout gives it.
 */
#include "tools/verify/StripVerdict.h"

#include "tools/capture-folder/CapturePaths.h"
#include "tools/verify/StripLayout.h"

namespace verify {

void addStripVerdict(std::uint64_t number, const CaptureVerdict& part, bool sized, std::uint64_t width,
                     std::uint64_t height, std::vector<std::string>& problems) {
    const std::string name = "strip " + capturefolder::stripFolderName(number);
    for (const std::string& problem : part.problems) problems.push_back(name + ": " + problem);
    // `number` must lie within the layout's strip count, or the unsigned subtraction for the last
    // strip wraps. A 4096 x 10000 whole has strips of 4096, 4096 and 1808 rows.
    const std::uint64_t rows = stripRows(width, height, number);
    if (sized && (static_cast<std::uint64_t>(part.width) != width || static_cast<std::uint64_t>(part.height) != rows)) {
        problems.push_back(name + "'s record is of a " + std::to_string(part.width) + " x " +
                           std::to_string(part.height) + " capture; the whole's strip " + std::to_string(number) +
                           " is " + std::to_string(width) + " x " + std::to_string(rows));
    }
}

} // namespace verify
