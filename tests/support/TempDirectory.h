// A fresh, empty directory for one test, removed with everything in it when
// the test ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // The directory as a script sends it in 'pDir': UTF-8, percent-encoded.
    [[nodiscard]] std::string encodedPath() const;

private:
    std::filesystem::path path_;
};

// UTF-8 text of a path, with '/' separators (which both platforms accept).
std::string utf8Path(const std::filesystem::path& path);

// The whole content of a file; empty when there is no regular file there.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::string& bytes);
