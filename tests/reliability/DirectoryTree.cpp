/*
 * Builds, lists and deletes directory trees, in two separate implementations of the same three
 * functions. The Windows one extends a prefixed whole path by one component per level and walks
 * with FindFirstFileW. The other holds an open descriptor for each level and passes the system
 * only one name relative to it, so depth costs descriptors rather than path length. In both,
 * listing and deletion recurse, and an entry that cannot be read or deleted is passed over without
 * a report.
 */
#include "tests/reliability/DirectoryTree.h"

#include <system_error>
#include <utility>

#include "tests/support/TempDirectory.h"

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace reliability {

// Going through char8_t makes the path constructor read the bytes as UTF-8; plain char would be
// read in the native narrow encoding, which on Windows need not be UTF-8.
fs::path pathFromUtf8(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

#if defined(_WIN32)

// Windows calls take whole paths; with the "\\?\" prefix they take them
// beyond MAX_PATH, up to what Wine can map to a Linux path.

namespace {

// Behind the prefix Windows no longer turns '/' into '\', so the separators are replaced here
// first: C:/tmp/a becomes \\?\C:\tmp\a. The prefix is looked for at position 0 only, and a path
// that has it is not given a second one.
std::wstring longPath(const fs::path& path) {
    std::wstring text = path.wstring();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return text.rfind(L"\\\\?\\", 0) == 0 ? text : L"\\\\?\\" + text;
}

std::string utf8Name(const wchar_t* name) {
    return utf8Path(fs::path(name));
}

// Calls `visit` while the search is still open, so a recursive visit holds one search handle per
// level. A directory that cannot be searched counts as empty.
template <typename Visit>
void forEachEntry(const std::wstring& directory, Visit visit) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            visit(found);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void collect(const std::wstring& directory, const std::string& prefix, std::map<std::string, std::uintmax_t>& files) {
    forEachEntry(directory, [&](const WIN32_FIND_DATAW& entry) {
        const std::wstring inner = directory + L"\\" + entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            collect(inner, prefix + utf8Name(entry.cFileName) + "/", files);
        } else {
            // The size comes in two 32-bit halves. The high one is widened before the shift, since
            // shifting a 32-bit value by 32 is undefined: high 1 and low 5 give 4294967301.
            files[prefix + utf8Name(entry.cFileName)] =
                (std::uintmax_t{entry.nFileSizeHigh} << 32) | std::uintmax_t{entry.nFileSizeLow};
        }
    });
}

// Goes depth first, because RemoveDirectoryW takes only an empty directory. Results are ignored,
// so one entry that stays also keeps the directories above it.
void removeBelow(const std::wstring& directory) {
    forEachEntry(directory, [&](const WIN32_FIND_DATAW& entry) {
        const std::wstring inner = directory + L"\\" + entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            removeBelow(inner);
            RemoveDirectoryW(inner.c_str());
        } else {
            DeleteFileW(inner.c_str());
        }
    });
}

} // namespace

std::size_t makeDirectories(const fs::path& base, const std::vector<std::string>& components) {
    std::wstring path = longPath(base);
    std::size_t made = 0;
    for (const std::string& component : components) {
        path += L"\\" + pathFromUtf8(component).wstring();
        // A level that already exists counts as made. The error code must be read straight after
        // the failed call, before another call can replace it.
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
        ++made;
    }
    return made;
}

std::map<std::string, std::uintmax_t> filesBelow(const fs::path& root) {
    std::map<std::string, std::uintmax_t> files;
    collect(longPath(root), "", files);
    return files;
}

void removeTree(const fs::path& root) {
    const std::wstring path = longPath(root);
    removeBelow(path);
    RemoveDirectoryW(path.c_str());
}

#else

namespace {

// An open directory, closed when it goes.
class DirectoryHandle {
public:
    // Takes ownership of the descriptor. A negative one, as a failed open returns, is accepted and
    // makes the handle invalid; callers check valid().
    explicit DirectoryHandle(int descriptor) : descriptor_(descriptor) {}
    ~DirectoryHandle() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    DirectoryHandle(DirectoryHandle&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    // Swapping hands the old descriptor to `other`, whose destructor closes it.
    DirectoryHandle& operator=(DirectoryHandle&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    [[nodiscard]] int get() const { return descriptor_; }
    [[nodiscard]] bool valid() const { return descriptor_ >= 0; }

    // O_NOFOLLOW makes a symbolic link fail to open, so a walk never leaves the tree through one;
    // O_DIRECTORY refuses plain files in the same way.
    [[nodiscard]] DirectoryHandle open(const std::string& name) const {
        return DirectoryHandle(::openat(descriptor_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    // The names in the directory, without "." and "..".
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> list;
        // closedir() closes the descriptor its listing was made from, so the listing gets a
        // duplicate and descriptor_ stays open. The duplicate shares its read position with the
        // original, hence the rewind: without it a second call would start where the first ended
        // and find nothing.
        const int copy = ::dup(descriptor_);
        DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
        if (listing == nullptr) {
            if (copy >= 0) {
                ::close(copy);
            }
            return list;
        }
        ::rewinddir(listing);
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                list.push_back(name);
            }
        }
        ::closedir(listing);
        return list;
    }

private:
    int descriptor_;
};

// Unlike DirectoryHandle::open, this follows a symbolic link in the last component. The path goes
// to the system whole, so it must itself fit the path limit.
DirectoryHandle openPath(const fs::path& path) {
    return DirectoryHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void collect(const DirectoryHandle& directory, const std::string& prefix,
             std::map<std::string, std::uintmax_t>& files) {
    for (const std::string& name : directory.names()) {
        struct stat status {};
        // The link itself is examined, not its target, so a symbolic link is listed as a file with
        // the link's own size. An entry that has vanished since names() read it is skipped.
        if (::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            const DirectoryHandle inner = directory.open(name);
            if (inner.valid()) {
                collect(inner, prefix + name + "/", files);
            }
        } else {
            files[prefix + name] = static_cast<std::uintmax_t>(status.st_size);
        }
    }
}

// Whether a name opens as a directory decides how it is unlinked, so a symbolic link to a
// directory is deleted as a link and its target is left alone. names() has read the whole list
// beforehand, so deleting does not disturb the listing.
void removeBelow(const DirectoryHandle& directory) {
    for (const std::string& name : directory.names()) {
        const DirectoryHandle inner = directory.open(name);
        if (inner.valid()) {
            removeBelow(inner);
            ::unlinkat(directory.get(), name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(directory.get(), name.c_str(), 0);
        }
    }
}

} // namespace

std::size_t makeDirectories(const fs::path& base, const std::vector<std::string>& components) {
    DirectoryHandle current = openPath(base);
    std::size_t made = 0;
    for (const std::string& component : components) {
        if (!current.valid()) {
            break;
        }
        ::mkdirat(current.get(), component.c_str(), 0755);
        // The result of mkdirat is not looked at; opening the level is the test. A directory that
        // was already there passes, while a refused name ends the loop: if the second of three
        // components fails, 1 is returned.
        DirectoryHandle next = current.open(component);
        if (!next.valid()) {
            break;
        }
        // The parent's descriptor moves into `next` and is closed at the end of this pass, so at
        // most two levels are open at once.
        current = std::move(next);
        ++made;
    }
    return made;
}

std::map<std::string, std::uintmax_t> filesBelow(const fs::path& root) {
    std::map<std::string, std::uintmax_t> files;
    const DirectoryHandle directory = openPath(root);
    if (directory.valid()) {
        collect(directory, "", files);
    }
    return files;
}

void removeTree(const fs::path& root) {
    {
        // The inner scope closes the root's descriptor before the root itself is removed.
        const DirectoryHandle directory = openPath(root);
        if (directory.valid()) {
            removeBelow(directory);
        }
    }
    // The error_code overload keeps a failed removal from throwing; a root that does not exist is
    // no error.
    std::error_code ignored;
    fs::remove(root, ignored);
}

#endif

} // namespace reliability
