/*
 * Writes, reads and removes whole files through the wide-character C calls, with paths given in
 * UTF-8.
 */
#include <cstdio>
#include <wchar.h>

#include "bench/WholeFile.h"
#include "bench/windows/Utf8ToWide.h"

bool writeWholeFile(const std::string& path, const void* bytes, std::size_t count) {
    std::FILE* file = _wfopen(utf8ToWide(path).c_str(), L"wb");
    if (file == nullptr) {
        return false;
    }
    const std::size_t written = std::fwrite(bytes, 1, count, file);
    // Closing flushes buffered bytes, so a full disk may show only here.
    return std::fclose(file) == 0 && written == count;
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = _wfopen(utf8ToWide(path).c_str(), L"rb");
    // A file that cannot be opened gives the same empty result as an empty one.
    if (file == nullptr) {
        return bytes;
    }
    std::uint8_t block[1 << 16];
    std::size_t got = 0;
    // Reads up to 65536 bytes a turn until fread returns 0.
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    std::fclose(file);
    return bytes;
}

void removeFile(const std::string& path) {
    _wremove(utf8ToWide(path).c_str());
}
