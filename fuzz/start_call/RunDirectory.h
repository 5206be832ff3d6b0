// The only place where a fuzzed start call may write: one temporary
// directory per process holding a directory "run", rebuilt before every
// call as the same small tree. Every directory of the tree but "norecord"
// holds a result record from an earlier capture; some hold obstacles:
//
//   run/                      native-result.json
//   run/sub/                  native-result.json, a long source.rgba from earlier
//   run/été/, run/日本/, run/😀/ native-result.json (names of two-, three- and four-byte characters)
//   run/full/                 native-result.json, source.rgba -> /dev/full
//   run/fullmask/             native-result.json, selection.mask -> /dev/full
//   run/blocked/              native-result.json, selection.mask/ (a directory)
//   run/norecord/             native-result.json/ (a directory)
//   run/deep/, run/deep/er/   native-result.json each
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/DirectoryTree.h"
#include "tests/support/TempDirectory.h"

namespace fuzzcheck {

// Snapshots of the tree are the test support's (TreeSnapshot, snapshotTree,
// describeDifferences), by paths relative to the temporary directory
// ("run", "run/sub/native-result.json"), links not followed.
using ::describeDifferences;
using ::TreeEntry;
using ::TreeSnapshot;

class RunDirectory {
public:
    RunDirectory();

    // The tree as built, before any call.
    [[nodiscard]] const TreeSnapshot& pristine() const { return pristine_; }
    [[nodiscard]] TreeSnapshot snapshot() const;
    // Brings the tree back to pristine() from `current`, its snapshot now:
    // files that a call created or replaced are removed or written back;
    // anything else rebuilds the whole tree.
    void restore(const TreeSnapshot& current);

    // The absolute path of "run", as UTF-8, and as a script sends it.
    [[nodiscard]] const std::string& runPath() const { return runPath_; }
    [[nodiscard]] const std::string& encodedRunPath() const { return encodedRunPath_; }

private:
    void build();

    TempDirectory root_;
    std::filesystem::path run_;
    std::string rootPath_;
    std::string runPath_;
    std::string encodedRunPath_;
    TreeSnapshot pristine_;
};

// Whether a request text made of the encoded run path and `suffix`, or any
// beginning of it that the module could be handed, stays below the
// temporary directory: no ".." can come out of decoding it.
bool staysInside(std::string_view suffix);

// The key in a TreeSnapshot of the directory that `decodedSuffix` (the
// decoded bytes after the run path) names, when it names one of the tree's
// directories as the system would resolve it; nothing otherwise.
std::optional<std::string> treeDirectory(const TreeSnapshot& tree, std::string_view decodedSuffix);

// The longest path, in bytes, that the system opens (PATH_MAX less the terminator).
inline constexpr std::size_t kLongestOpenablePath = 4095;

} // namespace fuzzcheck
