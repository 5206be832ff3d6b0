/*
 * Matches the strip folders that are present against the expected count, reporting gaps as ranges,
 * and words a strip's problems for the whole's list. The walk leaves all judging to its two
 * callbacks, which it calls in ascending strip order.
 */
#include "tools/verify/StripWalk.h"

#include <algorithm>

#include "tools/verify/StripLayout.h"

namespace verify {

void walkStrips(std::uint64_t count, std::vector<std::uint64_t> present,
                const std::function<void(std::uint64_t number)>& visit,
                const std::function<void(std::uint64_t first, std::uint64_t last)>& missing) {
    // Sorts its own copy. With count 6 and strips 5 and 2 present, the calls are missing(1, 1),
    // visit(2), missing(3, 4), visit(5), missing(6, 6).
    std::sort(present.begin(), present.end());
    std::uint64_t next = 1; // the first strip not yet seen
    for (const std::uint64_t number : present) {
        // In sorted order all later numbers are over `count` too.
        if (number > count) break;
        if (number > next) missing(next, number - 1);
        next = number + 1;
        visit(number);
    }
    if (next <= count) missing(next, count);
}

void addStripVerdict(std::uint64_t number, const CaptureVerdict& part, bool sized, std::uint64_t width,
                     std::uint64_t height, std::vector<std::string>& problems) {
    const std::string name = "strip " + stripFolderName(number);
    for (const std::string& problem : part.problems) problems.push_back(name + ": " + problem);
    const std::uint64_t rows = stripRows(width, height, number);
    // Without usable sizes the comparison would only add a second complaint about a record already
    // reported.
    if (sized && (static_cast<std::uint64_t>(part.width) != width || static_cast<std::uint64_t>(part.height) != rows)) {
        problems.push_back(name + "'s record is of a " + std::to_string(part.width) + " x " +
                           std::to_string(part.height) + " capture; the whole's strip " + std::to_string(number) +
                           " is " + std::to_string(width) + " x " + std::to_string(rows));
    }
}

} // namespace verify
