#include "tools/capture-tool/PrivateFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

namespace capturetool {

namespace {
std::mutex shownMutex;
std::string heldShown;
std::string nameShown;
} // namespace

void showHeldPathAs(const std::filesystem::path& held, const std::filesystem::path& shown) {
    const std::lock_guard<std::mutex> lock(shownMutex);
    heldShown = held.string();
    nameShown = shown.string();
}

std::string withShownPaths(const std::string& text) {
    const std::lock_guard<std::mutex> lock(shownMutex);
    if (heldShown.empty()) return text;
    std::string shown;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(heldShown, from)) != std::string::npos; from = at + heldShown.size()) {
        shown.append(text, from, at - from).append(nameShown);
    }
    return shown.append(text, from);
}

bool isPrivateFolderOfOurs(const std::string& name, const std::string& prefix, const struct stat& status) {
    constexpr std::size_t randomLetters = 6;
    if (name.size() != prefix.size() + randomLetters || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return S_ISDIR(status.st_mode) && (status.st_mode & 07777) == 0700 && status.st_uid == ::geteuid();
}

PrivateFolder::PrivateFolder(const std::filesystem::path& parent, const char* prefix) {
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder under " + parent.string() + ": " + std::strerror(errno));
    }
    path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace capturetool
