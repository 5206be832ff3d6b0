/*
 * Starts a command with posix_spawn, times it from just before the start to its exit, and
 * meanwhile samples the memory of its process tree from /proc on a second thread. The calling
 * thread blocks until the command ends, stops the sampler, and then reaps the child and reads the
 * files that took its output. The helpers read a system that changes under them, so a process or
 * folder that has vanished adds nothing and is not an error. The largest sample is the one result
 * the sampler hands back.
 */
#include "bench/tool/MeasuredRun.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "tools/common/FolderNames.h"
#include "tools/common/WholeFile.h"

extern char** environ;

namespace toolbench {
namespace {

// Every process's parent, from /proc/N/stat (the field after the name,
// which may itself hold spaces and parentheses, so read after the last ')').
std::map<pid_t, pid_t> parentsOfAll() {
    std::map<pid_t, pid_t> parents;
    for (const std::string& name :
         toolcommon::namesInFolder(std::filesystem::path("/proc")).value_or(std::vector<std::string>{})) {
        char* end = nullptr;
        const long pid = std::strtol(name.c_str(), &end, 10);
        // /proc also holds names that are no process: "self" parses to 0, and a name with digits
        // first and other characters after them leaves `end` before its end.
        if (pid <= 0 || *end != '\0') {
            continue;
        }
        const std::string stat = toolcommon::tryReadFile("/proc/" + name + "/stat").bytes; // empty once it has gone
        const std::size_t close = stat.rfind(')');
        // The parent stands four characters past the parenthesis: in "42 (a b) S 7 1" the last ')'
        // is at 7 and the 7 of the parent at 11. An empty or cut text has no such place and is
        // skipped.
        if (close == std::string::npos || close + 4 >= stat.size()) {
            continue;
        }
        // ") S PPID ..."
        parents[static_cast<pid_t>(pid)] = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
    }
    return parents;
}

// kB after `label` in /proc/N/status, in bytes.
std::uint64_t statusBytes(const std::string& status, const char* label) {
    // A status without the label counts as 0, as does the empty text of a process that has ended.
    // "RssAnon: 1500 kB" gives 1500 * 1024 = 1,536,000.
    const std::size_t at = status.find(label);
    if (at == std::string::npos) {
        return 0;
    }
    return std::strtoull(status.c_str() + at + std::strlen(label), nullptr, 10) * 1024;
}

// `root` and its descendants.
std::vector<pid_t> processTree(pid_t root) {
    const std::map<pid_t, pid_t> parents = parentsOfAll();
    std::vector<pid_t> tree{root};
    // The list grows while it is walked, so children found in one step have their own children
    // looked up in a later one. It goes by index because push_back may move the elements. All
    // steps use the one map read above, in which a pid has a single parent.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree[i]) {
                tree.push_back(pid);
            }
        }
    }
    return tree;
}

// The private and file-backed resident bytes of the processes.
std::uint64_t residentBytes(const std::vector<pid_t>& tree) {
    std::uint64_t bytes = 0;
    for (const pid_t pid : tree) {
        const std::string status = toolcommon::tryReadFile("/proc/" + std::to_string(pid) + "/status").bytes;
        bytes += statusBytes(status, "RssAnon:") + statusBytes(status, "RssFile:");
    }
    return bytes;
}

// The folders in tmpfs, named `prefix`..., that hold a file one of the processes has open.
void addScratchFolders(const std::vector<pid_t>& tree, const std::string& prefix, std::set<std::string>& folders) {
    for (const pid_t pid : tree) {
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        for (const std::string& name :
             toolcommon::namesInFolder(std::filesystem::path(fds)).value_or(std::vector<std::string>{})) {
            char target[4096];
            const ssize_t size = ::readlink((fds + "/" + name).c_str(), target, sizeof target - 1);
            // Descriptors of pipes and sockets link to texts such as "pipe:[123]", which are no
            // paths. readlink adds no terminating zero, so the string below is built from the
            // returned size.
            if (size <= 0 || target[0] != '/') {
                continue;
            }
            const std::filesystem::path folder =
                std::filesystem::path(std::string(target, static_cast<std::size_t>(size))).parent_path();
            struct statfs system {};
            // The name is tested first, so statfs is called just for folders with the prefix, and
            // f_type is read only once statfs has filled it. The set keeps a folder once, however
            // many processes hold files in it.
            if (folder.filename().string().rfind(prefix, 0) == 0 && ::statfs(folder.c_str(), &system) == 0 &&
                system.f_type == TMPFS_MAGIC) {
                folders.insert(folder.string());
            }
        }
    }
}

// The bytes the files under `folder` hold (allocated blocks).
std::uint64_t folderBytes(const std::filesystem::path& folder) {
    std::uint64_t bytes = 0;
    std::error_code error;
    // With the error_code forms a folder that is missing or removed during the walk ends the loop
    // instead of throwing, and the bytes added so far are returned.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        struct stat status {};
        if (::lstat(it->path().c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            // st_blocks counts units of 512 bytes whatever the file system's block size, so 8
            // blocks are 4,096 bytes. A sparse file counts with what it occupies, not with its
            // length.
            bytes += static_cast<std::uint64_t>(status.st_blocks) * 512;
        }
    }
    return bytes;
}

// Ties the spawn actions to a scope, so they are destroyed on the throwing paths too. It cannot be
// copied, since two copies would destroy the same actions.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// This process's environment with `overrides` set over it.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The name keeps its '=', so an override "PATH=/x" replaces "PATH=/bin" but leaves
        // "PATHEXT=y" alone.
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const auto& override : overrides) replaced = replaced || override.rfind(name, 0) == 0;
        if (!replaced) {
            entries.push_back(text);
        }
    }
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive the result and stay
// unchanged. The closing null is how posix_spawn finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

MeasuredRun runMeasured(const MeasuredCommand& command) {
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, command.outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, command.errorsFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argumentTexts = command.argv;
    std::vector<std::string> environmentTexts = environmentWith(command.environment);
    const std::vector<char*> arguments = pointersTo(argumentTexts);
    const std::vector<char*> environment = pointersTo(environmentTexts);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    // posix_spawn does not search PATH, so argv[0] has to be a path. It returns the error number
    // itself, which is why strerror gets `spawned` and not errno.
    const int spawned = posix_spawn(&child, arguments[0], actions.get(), nullptr, arguments.data(), environment.data());
    if (spawned != 0) {
        throw std::runtime_error("cannot run " + command.argv[0] + ": " + std::strerror(spawned));
    }
    // The samples on a thread of their own, so that the exit is seen the moment it comes.
    std::atomic<bool> running{true};
    // Written by the sampler alone and read here after the join, so it needs no atomic.
    std::uint64_t peak = 0;
    std::thread sampler([&] {
        std::set<std::string> scratch;
        while (running.load()) {
            const std::vector<pid_t> tree = processTree(child);
            if (!command.scratchPrefix.empty()) {
                addScratchFolders(tree, command.scratchPrefix, scratch);
            }
            std::uint64_t bytes = residentBytes(tree);
            for (const auto& folder : scratch) bytes += folderBytes(folder);
            peak = std::max(peak, bytes);
            // The pause follows the work of a sample, so samples start 5 ms plus that work apart.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    int status = 0;
    // Waited for without reaping first, so that the sampler never reads a pid that was given again.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    // Taken before the join, which may wait for a running sample and its pause; that wait is not
    // the command's time.
    const auto end = std::chrono::steady_clock::now();
    running = false;
    sampler.join();
    // Reaps the child that the wait above left in place, now that the sampler no longer reads its
    // pid.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    MeasuredRun run;
    run.seconds = std::chrono::duration<double>(end - start).count();
    run.peakBytes = peak;
    run.output = toolcommon::tryReadFile(command.outputFile).bytes;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string errors = toolcommon::tryReadFile(command.errorsFile).bytes;
        // Of 5,000 bytes of errors the last 2,000 are kept, behind "...", as the cause of a
        // failure tends to stand at the end.
        if (errors.size() > 2000) {
            errors = "..." + errors.substr(errors.size() - 2000);
        }
        throw std::runtime_error(command.argv[0] + " " + (command.argv.size() > 1 ? command.argv[1] : "") + " " +
                                 (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                                    : "ended by signal " + std::to_string(WTERMSIG(status))) +
                                 ":\n" + run.output + errors);
    }
    return run;
}

} // namespace toolbench
