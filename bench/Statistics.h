// The median of a set of timings.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <vector>

// Finds the median by sorting its own copy, leaving the caller's order alone; 9, 1, 4, 2 gives 3,
// and no values throw.
inline double median(std::vector<double> values) {
    if (values.empty()) {
        throw std::invalid_argument("the median of no values");
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
