/*
 * Picks the unit from the whole byte count in steps of 1000, then divides as a double and lets
 * snprintf round.
 */
#include "tools/capture-tool/DescribeBytes.h"

#include <cstdio>

namespace capturetool {

std::string describeBytes(std::uint64_t bytes) {
    char text[48];
    if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    } else if (bytes < 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    } else if (bytes < 1000ull * 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    } else {
        // Two decimals, as a tenth of a GB is already 100 MB: 1,234,000,000 bytes give "1.23 GB".
        std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
    }
    return text;
}

} // namespace capturetool
