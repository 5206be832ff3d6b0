/*
 * Gives a test a directory of its own under the system's temporary folder, with helpers that turn
 * paths into UTF-8 and read or write whole files.
 */
#include "tests/support/TempDirectory.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "simhost/PercentEncoding.h"
#include "tools/common/WholeFile.h"

namespace fs = std::filesystem;

namespace {

std::string uniqueName() {
    // Tells apart two names made at the same clock reading; atomic, so threads may ask at once.
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return "qbv-test-" + std::to_string(now) + "-" + std::to_string(counter++);
}

} // namespace

TempDirectory::TempDirectory() : path_(fs::temp_directory_path() / uniqueName()) {
    // create_directories returns false for a directory that already exists, so one that is there
    // is refused, not shared.
    if (!fs::create_directories(path_)) {
        throw std::runtime_error("cannot create " + utf8Path(path_));
    }
}

TempDirectory::~TempDirectory() {
    // With an error code remove_all reports failure without throwing, as a destructor needs.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempDirectory::encodedPath() const {
    return simhost::percentEncode(utf8Path(path_));
}

std::string utf8Path(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

std::vector<std::uint8_t> readFileBytes(const fs::path& path) {
    // An error while looking counts as no regular file, so the result is empty.
    std::error_code ignored;
    if (!fs::is_regular_file(path, ignored)) {
        return {};
    }
    return toolcommon::readFileBytes(path);
}

void writeFileBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + utf8Path(path));
    }
}
