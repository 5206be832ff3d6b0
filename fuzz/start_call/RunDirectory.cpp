#include "fuzz/start_call/RunDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "fuzz/oracle/PercentDecoding.h"
#include "simhost/PercentEncoding.h"

namespace fs = std::filesystem;

namespace fuzzcheck {

namespace {

constexpr char kEarlierRecord[] = R"({"ok":true,"width":7,"height":3,"protocol":1})";
constexpr std::size_t kEarlierSourceBytes = 4096; // longer than a capture of fewer than 1,024 pixels

std::string readAll(const std::string& path) {
    std::string bytes;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        throw std::runtime_error("cannot read " + path);
    }
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(file, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(file);
    return bytes;
}

// Adds the entries below `directory` (absolute) to `tree` under `prefix`.
void scan(const std::string& directory, const std::string& prefix, TreeSnapshot& tree) {
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) {
        throw std::runtime_error("cannot list " + directory);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    for (const std::string& name : names) {
        const std::string path = directory + "/" + name;
        const std::string key = prefix.empty() ? name : prefix + "/" + name;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            throw std::runtime_error("cannot examine " + path);
        }
        if (S_ISLNK(status.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
            tree[key] = TreeEntry{TreeEntry::Kind::Link,
                                  std::string(target, static_cast<std::size_t>(std::max<ssize_t>(length, 0)))};
        } else if (S_ISDIR(status.st_mode)) {
            tree[key] = TreeEntry{TreeEntry::Kind::Directory, {}};
            scan(path, key, tree);
        } else {
            tree[key] = TreeEntry{TreeEntry::Kind::File, readAll(path)};
        }
    }
}

void write(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace

std::string describeDifferences(const TreeSnapshot& expected, const TreeSnapshot& actual) {
    const auto describe = [](const TreeEntry* entry) -> std::string {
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
    };
    std::string out;
    std::vector<std::string> keys;
    for (const auto& [key, entry] : expected) {
        keys.push_back(key);
    }
    for (const auto& [key, entry] : actual) {
        if (!expected.contains(key)) {
            keys.push_back(key);
        }
    }
    for (const std::string& key : keys) {
        const auto e = expected.find(key);
        const auto a = actual.find(key);
        const TreeEntry* expectedEntry = e == expected.end() ? nullptr : &e->second;
        const TreeEntry* actualEntry = a == actual.end() ? nullptr : &a->second;
        if ((expectedEntry == nullptr) != (actualEntry == nullptr) ||
            (expectedEntry != nullptr && !(*expectedEntry == *actualEntry))) {
            out += "  " + key + ": expected " + describe(expectedEntry) + ", found " + describe(actualEntry) + "\n";
        }
    }
    return out;
}

RunDirectory::RunDirectory() : run_(root_.path() / "run"), rootPath_(utf8Path(root_.path())) {
    runPath_ = utf8Path(run_);
    encodedRunPath_ = simhost::percentEncode(runPath_);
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
    for (const fs::path& directory : {run_, run_ / "sub", ete, nihon, smile, run_ / "full", run_ / "fullmask",
                                      run_ / "blocked", run_ / "deep", run_ / "deep" / "er"}) {
        write(directory / "native-result.json", kEarlierRecord);
    }
    write(run_ / "sub" / "source.rgba", std::string(kEarlierSourceBytes, '\xEE'));
    fs::create_symlink("/dev/full", run_ / "full" / "source.rgba");
    fs::create_symlink("/dev/full", run_ / "fullmask" / "selection.mask");
    fs::create_directory(run_ / "blocked" / "selection.mask");
    fs::create_directory(run_ / "norecord" / "native-result.json");
}

TreeSnapshot RunDirectory::snapshot() const {
    TreeSnapshot tree;
    scan(rootPath_, "", tree);
    return tree;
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
            rebuild |= entry.kind != TreeEntry::Kind::File || original->second.kind != TreeEntry::Kind::File;
            rewrite.emplace_back(key, &original->second.content);
        }
    }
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
    return percentDecodeLeadingPart(suffix).find("..") == std::string::npos;
}

std::optional<std::string> treeDirectory(const TreeSnapshot& tree, std::string_view decodedSuffix) {
    // The run path's last component and the suffix run together: "run" then "/sub", or "runx".
    const std::string path = "run" + std::string(decodedSuffix);
    std::string key;
    std::size_t at = 0;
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
