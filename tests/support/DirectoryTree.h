// Directory trees for tests: made, listed and removed, also where their
// paths are longer than the system's limit (4,096 bytes natively, 260
// characters on Windows). Natively every call works relative to an open
// directory, one component at a time; on Windows through the "\\?\" prefix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A path from UTF-8 text.
std::filesystem::path pathFromUtf8(const std::string& utf8);

#if defined(_WIN32)
// An absolute `path` with backslashes only, behind the extended-length prefix
// "\\?\" (not added twice): the form in which Windows calls take it past 260
// characters.
std::wstring longPath(const std::filesystem::path& path);
#endif

// Makes base/components[0]/components[1]/... as directories (UTF-8 names)
// and returns how many levels exist afterwards: all of them, unless the
// system refused a name or a depth.
std::size_t makeDirectories(const std::filesystem::path& base, const std::vector<std::string>& components);

// Removes `root` and everything below it.
void removeTree(const std::filesystem::path& root);

// What one entry of a tree is: a directory, a file and its bytes, or a
// symbolic link (natively) and its target. Under Wine a link looks like the
// file it points to: take no snapshot of a tree that holds a link to a device.
struct TreeEntry {
    enum class Kind : std::uint8_t { Directory, File, Link };
    Kind kind = Kind::File;
    std::string content; // File: the bytes; Link: the target; Directory: empty
    friend bool operator==(const TreeEntry&, const TreeEntry&) = default;

    [[nodiscard]] std::vector<std::uint8_t> bytes() const { return {content.begin(), content.end()}; }
};

// Entries by their path relative to the root (UTF-8, '/' between components:
// "run", "run/sub/native-result.json"); links are not followed.
using TreeSnapshot = std::map<std::string, TreeEntry>;

// Every entry below `root`. Throws std::runtime_error when `root` or an entry
// below it cannot be read.
TreeSnapshot snapshotTree(const std::filesystem::path& root);
// The entries of `directory` itself, directories among them without what
// they hold.
TreeSnapshot snapshotDirectory(const std::filesystem::path& directory);

// Every file (anything but a directory) below `root`, with its size in bytes.
std::map<std::string, std::uintmax_t> filesBelow(const std::filesystem::path& root);

// One line per entry with its kind and size, and the bytes of small files:
// for failure messages.
std::string describe(const TreeSnapshot& tree);
// The entries whose state differs between two snapshots, one a line.
std::string describeDifferences(const TreeSnapshot& expected, const TreeSnapshot& actual);
