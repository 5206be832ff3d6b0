/*
 * Whole-file write, read and removal for UTF-8 paths, widened first so that names outside the ANSI
 * code page work.
 */
#include <cstdio>
#include <filesystem>
#include <wchar.h>

#include "bench/RuntimeFiles.h"
#include "bench/windows/Utf8ToWide.h"
#include "tools/common/WholeFile.h"

bool writeWholeFile(const std::string& path, const void* bytes, std::size_t count) {
    std::FILE* file = _wfopen(utf8ToWide(path).c_str(), L"wb");
    if (file == nullptr) {
        return false;
    }
    const std::size_t written = std::fwrite(bytes, 1, count, file);
    // fclose comes first: it flushes the last bytes, and must run even after a short write.
    return std::fclose(file) == 0 && written == count;
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    return toolcommon::tryReadFileBytes(std::filesystem::path(utf8ToWide(path))).bytes;
}

void removeFile(const std::string& path) {
    _wremove(utf8ToWide(path).c_str());
}
