/*
 * Makes a uniquely named folder with mkdtemp on construction and deletes it with its contents on
 * destruction.
 */
#include "tools/capture-tool/PrivateFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace capturetool {

PrivateFolder::PrivateFolder(const std::filesystem::path& parent, const char* prefix) {
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder under " + parent.string() + ": " + std::strerror(errno));
    }
    // mkdtemp has filled in the X's in place, so pattern now holds the real name.
    path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
    // Keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace capturetool
