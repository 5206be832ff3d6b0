/*
 * Builds the small tree that a start call writes into and brings it back afterwards. The
 * constructor builds it and keeps a snapshot; restore() compares a later snapshot with that one,
 * repairs plain files singly and falls back to build() for other differences. Two free functions
 * judge request suffixes: staysInside() takes the encoded form, treeDirectory() the decoded one.
 */
#include "fuzz/start_call/RunDirectory.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "fuzz/oracle/PercentDecoding.h"
#include "simhost/PercentEncoding.h"

namespace fs = std::filesystem;

namespace fuzzcheck {

namespace {

constexpr char kEarlierRecord[] = R"({"ok":true,"width":7,"height":3,"protocol":1})";
constexpr std::size_t kEarlierSourceBytes = 4096; // longer than a capture of fewer than 1,024 pixels

void write(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace

RunDirectory::RunDirectory() : run_(root_.path() / "run"), rootPath_(utf8Path(root_.path())) {
    runPath_ = utf8Path(run_);
    encodedRunPath_ = simhost::percentEncode(runPath_);
    // Requests carry the encoded path while expectations use the plain one, so the two must name
    // the same place.
    if (percentDecodeLeadingPart(encodedRunPath_) != runPath_) {
        throw std::runtime_error("the temporary directory's path does not survive encoding: " + runPath_);
    }
    build();
    pristine_ = snapshot();
}

void RunDirectory::build() {
    fs::remove_all(run_);
    const fs::path ete = run_ / fs::path(u8"\u00e9t\u00e9");
    const fs::path nihon = run_ / fs::path(u8"\u65e5\u672c");
    const fs::path smile = run_ / fs::path(u8"\U0001F600");
    for (const fs::path& directory : {run_, run_ / "sub", ete, nihon, smile, run_ / "full", run_ / "fullmask",
                                      run_ / "blocked", run_ / "norecord", run_ / "deep" / "er"}) {
        fs::create_directories(directory);
    }
    // "deep" is listed here because it was made only as the parent of "er"; "norecord" is left out
    // because its record name becomes a directory below.
    for (const fs::path& directory : {run_, run_ / "sub", ete, nihon, smile, run_ / "full", run_ / "fullmask",
                                      run_ / "blocked", run_ / "deep", run_ / "deep" / "er"}) {
        write(directory / "native-result.json", kEarlierRecord);
    }
    write(run_ / "sub" / "source.rgba", std::string(kEarlierSourceBytes, '\xEE'));
    // Opening /dev/full succeeds and writing to it fails for lack of space, whereas the directory
    // at blocked/selection.mask already makes opening for writing fail.
    fs::create_symlink("/dev/full", run_ / "full" / "source.rgba");
    fs::create_symlink("/dev/full", run_ / "fullmask" / "selection.mask");
    fs::create_directory(run_ / "blocked" / "selection.mask");
    fs::create_directory(run_ / "norecord" / "native-result.json");
}

TreeSnapshot RunDirectory::snapshot() const {
    return snapshotTree(root_.path());
}

void RunDirectory::restore(const TreeSnapshot& current) {
    bool rebuild = false;
    std::vector<std::string> remove;
    std::vector<std::pair<std::string, const std::string*>> rewrite;
    for (const auto& [key, entry] : current) {
        const auto original = pristine_.find(key);
        if (original == pristine_.end()) {
            rebuild |= entry.kind != TreeEntry::Kind::File;
            remove.push_back(key);
        } else if (!(original->second == entry)) {
            // Both sides must be plain files, since write() opens by path and would follow a link
            // instead of replacing it.
            rebuild |= entry.kind != TreeEntry::Kind::File || original->second.kind != TreeEntry::Kind::File;
            rewrite.emplace_back(key, &original->second.content);
        }
    }
    // An entry that the call deleted is missing from `current`, so the loop above cannot see it.
    for (const auto& [key, entry] : pristine_) {
        rebuild |= !current.contains(key);
    }
    if (rebuild) {
        build();
        return;
    }
    for (const std::string& key : remove) {
        ::unlink((rootPath_ + "/" + key).c_str());
    }
    for (const auto& [key, content] : rewrite) {
        write(rootPath_ + "/" + key, *content);
    }
}

bool staysInside(std::string_view suffix) {
    // The search runs on decoded text, so "%2e%2e" is caught too; a name such as "a..b" is also
    // refused.
    return percentDecodeLeadingPart(suffix).find("..") == std::string::npos;
}

std::optional<std::string> treeDirectory(const TreeSnapshot& tree, std::string_view decodedSuffix) {
    // The run path's last component and the suffix run together: "run" then "/sub", or "runx".
    const std::string path = "run" + std::string(decodedSuffix);
    std::string key;
    std::size_t at = 0;
    // "/deep/./er" looks up run, run/deep and run/deep/er, skipping the dot; "x" looks up runx
    // and, if the tree has no such directory, gives nothing.
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string component = path.substr(at, end - at);
        at = end + 1;
        if (component.empty() || component == ".") {
            continue;
        }
        key = key.empty() ? component : key + "/" + component;
        const auto found = tree.find(key);
        if (found == tree.end() || found->second.kind != TreeEntry::Kind::Directory) {
            return std::nullopt;
        }
    }
    return key;
}

} // namespace fuzzcheck
