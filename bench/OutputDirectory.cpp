/*
 * Makes a uniquely named directory under a chosen or default base and removes it with its contents
 * when the owning object ends. Paths are kept as UTF-8 strings with forward slashes and turned
 * into filesystem paths only for the calls that need one.
 */
#include "bench/OutputDirectory.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "simhost/PercentEncoding.h"

namespace fs = std::filesystem;

namespace {

std::string genericUtf8(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

fs::path fromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// The clock count separates one process's names from another's, and the counter separates names
// made within the same tick.
std::string uniqueName() {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return "qbv-bench-" + std::to_string(now) + "-" + std::to_string(counter++);
}

} // namespace

std::string defaultOutputBase() {
#if defined(_WIN32)
    const char* memoryBacked = "Z:/dev/shm"; // Wine's view of the Linux tmpfs
#else
    const char* memoryBacked = "/dev/shm";
#endif
    std::error_code error;
    if (fs::is_directory(memoryBacked, error)) {
        return memoryBacked;
    }
    return genericUtf8(fs::temp_directory_path());
}

OutputDirectory::OutputDirectory(const std::string& base) : base_(base.empty() ? defaultOutputBase() : base) {
    const fs::path directory = fromUtf8(base_) / uniqueName();
    std::error_code error;
    // The result is also false when the directory already exists, so a name clash throws instead
    // of sharing files that the destructor would delete.
    if (!fs::create_directories(directory, error)) {
        throw std::runtime_error("cannot create the output directory under " + base_);
    }
    path_ = genericUtf8(directory);
}

OutputDirectory::~OutputDirectory() {
    std::error_code ignored;
    fs::remove_all(fromUtf8(path_), ignored);
}

std::string OutputDirectory::encoded() const {
    return simhost::percentEncode(path_);
}
