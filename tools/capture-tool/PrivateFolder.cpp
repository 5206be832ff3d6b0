/*
 * Makes mode 0700 folders under random names and recognises such folders afterwards. The
 * constructor gets its folder from makePrivateFolderAt, and the destructor removes it with its
 * contents. isPrivateFolderOfOurs tests for the same shape, so the six characters, their alphabet
 * and the mode must change in both functions together.
 */
#include "tools/capture-tool/PrivateFolder.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace capturetool {

bool isPrivateFolderOfOurs(const std::string& name, const std::string& prefix, const struct stat& status) {
    constexpr std::size_t randomLetters = 6;
    // With the prefix "run-" a name must have exactly 10 characters, so "run-notes", with 9, fails
    // here.
    if (name.size() != prefix.size() + randomLetters || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    // The mask 07777 keeps the setuid, setgid and sticky bits, so mode 01700 fails as 0755 does.
    return S_ISDIR(status.st_mode) && (status.st_mode & 07777) == 0700 && status.st_uid == ::geteuid();
}

std::optional<std::string> makePrivateFolderAt(int parent, const std::string& prefix) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        ssize_t got = 0;
        while ((got = ::getrandom(random, sizeof random, 0)) < 0 && errno == EINTR) {
        }
        if (got != static_cast<ssize_t>(sizeof random)) {
            if (got >= 0) errno = EAGAIN;
            return std::nullopt;
        }
        std::string name = prefix;
        // sizeof counts the closing null, so the divisor is 62: byte 200 gives index 14, the
        // letter O.
        for (const unsigned char byte : random) name += letters[byte % (sizeof letters - 1)];
        // mkdirat tests and takes the name in one step; only EEXIST is worth another name.
        if (::mkdirat(parent, name.c_str(), 0700) == 0) return name;
        if (errno != EEXIST) return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

PrivateFolder::PrivateFolder(const std::filesystem::path& parent, const char* prefix) {
    const std::optional<std::string> made = makePrivateFolderAt(AT_FDCWD, (parent / prefix).string() + "-");
    if (!made) {
        throw std::runtime_error("cannot make a folder under " + parent.string() + ": " + std::strerror(errno));
    }
    path_ = *made;
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

} // namespace capturetool
