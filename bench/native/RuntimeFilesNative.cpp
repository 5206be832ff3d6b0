/*
 * Writes, reads and deletes whole files by path for the benchmark.
 */
#include <cstdio>

#include "bench/RuntimeFiles.h"
#include "tools/common/WholeFile.h"

bool writeWholeFile(const std::string& path, const void* bytes, std::size_t count) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const std::size_t written = std::fwrite(bytes, 1, count, file);
    // Closing comes first so that it happens even after a short write; it also reports errors from
    // buffered data.
    return std::fclose(file) == 0 && written == count;
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    return toolcommon::tryReadFileBytes(path).bytes;
}

void removeFile(const std::string& path) {
    std::remove(path.c_str());
}
