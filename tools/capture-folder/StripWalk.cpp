/*
 * Sorts its own copy of the numbers, then reports strips and gaps in one ascending pass.
 */
#include "tools/capture-folder/StripWalk.h"

#include <algorithm>

namespace capturefolder {

void walkStrips(std::uint64_t count, std::vector<std::uint64_t> present,
                const std::function<void(std::uint64_t number)>& visit,
                const std::function<void(std::uint64_t first, std::uint64_t last)>& missing) {
    std::sort(present.begin(), present.end());
    std::uint64_t next = 1; // the first strip not yet seen
    for (const std::uint64_t number : present) {
        if (number > count) break;
        // With count 6 and present {5, 2}: missing(1, 1), visit(2), missing(3, 4), visit(5), then
        // missing(6, 6) after the loop.
        if (number > next) missing(next, number - 1);
        next = number + 1;
        visit(number);
    }
    if (next <= count) missing(next, count);
}

} // namespace capturefolder
