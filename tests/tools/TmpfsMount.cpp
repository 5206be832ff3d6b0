/*
 * Mounts a tmpfs in the constructor and takes it down in the destructor; a refused mount doesn't
 * throw but leaves `mounted_` false and the reason in `why_`.
 */
#include "tests/tools/TmpfsMount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

TmpfsMount::TmpfsMount(const std::string& options, const fs::path& where) {
    if (where.empty()) {
        std::string pattern = (fs::temp_directory_path() / "qbv-tmpfs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder for a tmpfs: " + std::string(std::strerror(errno)));
        }
        path_ = pattern;
    } else {
        fs::create_directories(where);
        path_ = where;
    }
    // "ro" is a flag, not a tmpfs option.
    std::string data = options;
    unsigned long flags = MS_NOSUID | MS_NODEV;
    // Counts only as a whole comma-separated word. "ro,size=1m" loses three characters and becomes
    // "size=1m"; in "size=1m,ro" the match at 8 ends the string, so two go.
    if (const auto at = data.find("ro");
        at != std::string::npos && (at + 2 == data.size() || data[at + 2] == ',') && (at == 0 || data[at - 1] == ',')) {
        flags |= MS_RDONLY;
        data.erase(at, at + 2 < data.size() ? 3 : 2);
    }
    if (::mount("tmpfs", path_.c_str(), "tmpfs", flags, data.c_str()) == 0) {
        mounted_ = true;
    } else {
        why_ = "cannot mount a tmpfs on " + path_.string() + " (" + std::strerror(errno) +
               "): mounting is not permitted here";
    }
}

TmpfsMount::~TmpfsMount() {
    // Must precede the remove, which cannot delete a mount point; detaching works even while files
    // are open.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove(path_, ignored);
}
