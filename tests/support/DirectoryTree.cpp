/*
 * Creates, records, compares and removes directory trees, including ones nested deeper than an
 * ordinary path can reach. The platform picks one of two implementations: the Windows one passes
 * whole prefixed paths, the other moves from one open directory to the next by descriptor. In
 * both, collect() walks the directory and fills a map from relative path to entry, and its
 * `descend` flag separates snapshotTree from snapshotDirectory. The functions after the platform
 * split are shared and work from those maps.
 */
#include "tests/support/DirectoryTree.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "tests/support/TempDirectory.h"
#include "tools/common/WholeFile.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/common/UniqueDescriptor.h"
#endif

namespace fs = std::filesystem;

// Going through char8_t makes the path constructor read the bytes as UTF-8 on every platform; a
// plain char string would be taken in the native narrow encoding, which on Windows need not be
// UTF-8.
fs::path pathFromUtf8(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

#if defined(_WIN32)

// Windows calls take whole paths; with the "\\?\" prefix they take them
// beyond MAX_PATH, up to what Wine can map to a Linux path.

std::wstring longPath(const fs::path& path) {
    // The prefix switches off Windows' own path clean-up, so forward slashes must be turned round
    // here and the path must already be absolute. C:/t/a becomes \\?\C:\t\a, and a path that has
    // the prefix is not given a second one.
    std::wstring text = path.wstring();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return text.rfind(L"\\\\?\\", 0) == 0 ? text : L"\\\\?\\" + text;
}

namespace {

std::string utf8Name(const wchar_t* name) {
    return utf8Path(fs::path(name));
}

template <typename Visit>
void forEachEntry(const std::wstring& directory, Visit visit) {
    WIN32_FIND_DATAW found{};
    // A directory that cannot be searched is visited as if it had no entries; no error reaches the
    // caller.
    const HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    // FindFirstFileW has already filled in the first entry, so it is visited before FindNextFileW
    // is asked for another.
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            visit(found);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Keys are relative to the starting directory and joined with "/" here too, not with a backslash:
// a file b.txt in folder a is recorded as "a/b.txt", after "a" itself.
void collect(const std::wstring& directory, const std::string& prefix, bool descend, TreeSnapshot& tree) {
    forEachEntry(directory, [&](const WIN32_FIND_DATAW& entry) {
        const std::wstring inner = directory + L"\\" + entry.cFileName;
        const std::string key = prefix + utf8Name(entry.cFileName);
        // This test comes before the directory test because a link to a directory carries both
        // attributes, and would otherwise be walked into. The link's target is not recorded in
        // this build.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            tree[key] = TreeEntry{TreeEntry::Kind::Link, {}};
        } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            tree[key] = TreeEntry{TreeEntry::Kind::Directory, {}};
            if (descend) {
                collect(inner, key + "/", descend, tree);
            }
        } else {
            tree[key] = TreeEntry{TreeEntry::Kind::File, toolcommon::readFile(fs::path(inner))};
        }
    });
}

// Contents go before their folder, since RemoveDirectoryW takes only empty directories. Results
// are not checked, so an entry that cannot be deleted stays, along with the folders above it.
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
        // A name that already exists counts as made, so the result is the number of leading
        // components in place, not the number newly created.
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
        ++made;
    }
    return made;
}

TreeSnapshot snapshotTree(const fs::path& root) {
    TreeSnapshot tree;
    collect(longPath(root), "", true, tree);
    return tree;
}

TreeSnapshot snapshotDirectory(const fs::path& directory) {
    TreeSnapshot tree;
    collect(longPath(directory), "", false, tree);
    return tree;
}

void removeTree(const fs::path& root) {
    const std::wstring path = longPath(root);
    removeBelow(path);
    RemoveDirectoryW(path.c_str());
}

#else

namespace {

// Lets UniqueResource own a DIR*, with null for no listing. Closing the listing also closes the
// descriptor beneath it.
struct ListingTraits {
    using Handle = DIR*;
    static constexpr DIR* empty = nullptr;
    static int close(DIR* listing) noexcept { return ::closedir(listing); }
};
using UniqueListing = toolcommon::UniqueResource<ListingTraits>;

// An open directory, closed when it goes.
class DirectoryHandle {
public:
    explicit DirectoryHandle(int descriptor) : descriptor_(descriptor) {}
    [[nodiscard]] int get() const { return descriptor_.get(); }
    [[nodiscard]] bool valid() const { return static_cast<bool>(descriptor_); }

    // The flags make this fail for anything but a real directory, links included, so the callers
    // also use valid() as a test of what the name is.
    [[nodiscard]] DirectoryHandle open(const std::string& name) const {
        return DirectoryHandle(::openat(get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    // The names in the directory, without "." and "..".
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> list;
        // The listing gets a duplicate because closedir would otherwise close the descriptor this
        // object still needs. Both share one read position, hence the rewind below: without it a
        // second call to names() would start where the first one stopped.
        toolcommon::UniqueDescriptor copy(::dup(get()));
        if (!copy) return list;
        const UniqueListing listing(::fdopendir(copy.get()));
        if (!listing) return list;
        copy.release(); // the listing's now: closedir closes it
        ::rewinddir(listing.get());
        while (const dirent* entry = ::readdir(listing.get())) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                list.push_back(name);
            }
        }
        return list;
    }

private:
    toolcommon::UniqueDescriptor descriptor_;
};

// Unlike DirectoryHandle::open, this follows a link in the last component, so a starting directory
// may be given through one.
DirectoryHandle openPath(const fs::path& path) {
    return DirectoryHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::string readWholeFile(const DirectoryHandle& directory, const std::string& name, const std::string& key) {
    // Through the folder's descriptor, not by path: a tree may lie deeper
    // than a path can reach, and a name that is a link is not followed.
    const toolcommon::UniqueDescriptor file(::openat(directory.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        throw std::runtime_error("cannot read " + key);
    }
    std::string bytes;
    char chunk[65536];
    ssize_t read = 0;
    // read may return fewer bytes than asked for, so only a result of 0 marks the end of the file.
    // A negative one also ends the loop and is told apart below, so that a partly read file is not
    // taken for a whole one.
    while ((read = ::read(file.get(), chunk, sizeof chunk)) > 0) {
        bytes.append(chunk, static_cast<std::size_t>(read));
    }
    if (read < 0) {
        throw std::runtime_error("cannot read " + key);
    }
    return bytes;
}

void collect(const DirectoryHandle& directory, const std::string& prefix, bool descend, TreeSnapshot& tree) {
    for (const std::string& name : directory.names()) {
        const std::string key = prefix + name;
        struct stat status {};
        // The entry itself is examined, not what a link points to. A name that vanishes after it
        // was listed ends the snapshot with an exception.
        if (::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throw std::runtime_error("cannot examine " + key);
        }
        if (S_ISLNK(status.st_mode)) {
            char target[4096];
            // readlinkat adds no terminating null, so the returned length sets the string's size.
            // A failure gives -1, which is raised to 0 and recorded as an empty target.
            const ssize_t length = ::readlinkat(directory.get(), name.c_str(), target, sizeof target);
            tree[key] = TreeEntry{TreeEntry::Kind::Link,
                                  std::string(target, static_cast<std::size_t>(std::max<ssize_t>(length, 0)))};
        } else if (S_ISDIR(status.st_mode)) {
            tree[key] = TreeEntry{TreeEntry::Kind::Directory, {}};
            if (descend) {
                const DirectoryHandle inner = directory.open(name);
                // A directory that cannot be opened keeps its own entry in the tree but shows no
                // contents.
                if (inner.valid()) {
                    collect(inner, key + "/", descend, tree);
                }
            }
        } else {
            tree[key] = TreeEntry{TreeEntry::Kind::File, readWholeFile(directory, name, key)};
        }
    }
}

// names() has read the full list before the first unlink, so removals do not disturb a listing
// under way. Each level keeps its descriptor open while the levels below are emptied, so depth is
// bounded by the open file limit.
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

// Returns how many leading components could be entered, which equals components.size() on full
// success. For a, b, c where a is already a directory and b is a regular file, the result is 1.
std::size_t makeDirectories(const fs::path& base, const std::vector<std::string>& components) {
    DirectoryHandle current = openPath(base);
    std::size_t made = 0;
    for (const std::string& component : components) {
        if (!current.valid()) {
            break;
        }
        ::mkdirat(current.get(), component.c_str(), 0755);
        // The result of mkdirat is not needed: opening the name accepts a directory that was there
        // before and fails for a missing one, a file or a link.
        DirectoryHandle next = current.open(component);
        if (!next.valid()) {
            break;
        }
        current = std::move(next);
        ++made;
    }
    return made;
}

namespace {

TreeSnapshot snapshot(const fs::path& root, bool descend) {
    TreeSnapshot tree;
    const DirectoryHandle directory = openPath(root);
    // Throwing here keeps a missing root from looking like an empty directory in a comparison.
    if (!directory.valid()) {
        throw std::runtime_error("cannot list " + utf8Path(root));
    }
    collect(directory, "", descend, tree);
    return tree;
}

} // namespace

TreeSnapshot snapshotTree(const fs::path& root) {
    return snapshot(root, true);
}

TreeSnapshot snapshotDirectory(const fs::path& directory) {
    return snapshot(directory, false);
}

void removeTree(const fs::path& root) {
    {
        // The inner scope closes the root's descriptor before the root itself is removed.
        const DirectoryHandle directory = openPath(root);
        if (directory.valid()) {
            removeBelow(directory);
        }
    }
    // With an error code, remove does not throw when the root is missing or still holds something.
    std::error_code ignored;
    fs::remove(root, ignored);
}

#endif

// --- both builds -------------------------------------------------------------------

std::map<std::string, std::uintmax_t> filesBelow(const fs::path& root) {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& [path, entry] : snapshotTree(root)) {
        // Links are listed as well, sized by their recorded content: a link to "a.txt" counts 5
        // where targets are recorded, and 0 in the Windows build.
        if (entry.kind != TreeEntry::Kind::Directory) {
            files[path] = entry.content.size();
        }
    }
    return files;
}

namespace {

// Takes a pointer so that null can stand for an entry one side lacks. Content is quoted up to and
// including 64 bytes; from 65 on only the size is given.
std::string describeEntry(const TreeEntry* entry) {
    if (entry == nullptr) {
        return "absent";
    }
    switch (entry->kind) {
    case TreeEntry::Kind::Directory: return "a directory";
    case TreeEntry::Kind::Link: return "a link to " + entry->content;
    case TreeEntry::Kind::File: break;
    }
    std::string text = "a file of " + std::to_string(entry->content.size()) + " bytes";
    if (entry->content.size() <= 64) {
        text += " \"" + entry->content + "\"";
    }
    return text;
}

} // namespace

std::string describe(const TreeSnapshot& tree) {
    std::string text;
    for (const auto& [path, entry] : tree) {
        text += "  " + path + ": " + describeEntry(&entry) + "\n";
    }
    return text.empty() ? "  (empty)\n" : text;
}

// Expected keys come first, then those found only in `actual`, so each key is looked at once.
// Equal trees give an empty string, which a test can compare against directly.
std::string describeDifferences(const TreeSnapshot& expected, const TreeSnapshot& actual) {
    std::vector<std::string> keys;
    for (const auto& [key, entry] : expected) {
        keys.push_back(key);
    }
    for (const auto& [key, entry] : actual) {
        if (!expected.contains(key)) {
            keys.push_back(key);
        }
    }
    std::string out;
    for (const std::string& key : keys) {
        const auto e = expected.find(key);
        const auto a = actual.find(key);
        const TreeEntry* expectedEntry = e == expected.end() ? nullptr : &e->second;
        const TreeEntry* actualEntry = a == actual.end() ? nullptr : &a->second;
        // The first half catches a key present on one side only; the second compares entries when
        // both exist. An expected file "abc" under key a that is gone reads: a: expected a file of
        // 3 bytes "abc", found absent.
        if ((expectedEntry == nullptr) != (actualEntry == nullptr) ||
            (expectedEntry != nullptr && !(*expectedEntry == *actualEntry))) {
            out += "  " + key + ": expected " + describeEntry(expectedEntry) + ", found " + describeEntry(actualEntry) +
                   "\n";
        }
    }
    return out;
}
