/*
 * Takes an exclusive flock on the output folder, first without blocking. If another run holds it,
 * /proc/locks is searched for the holder, and the run then either stops with that name in the
 * message or waits. What /proc tells serves the messages only: failing to read it never changes
 * who gets the lock. The lock belongs to the open descriptor, so the caller must keep that open as
 * long as the folder is to stay locked.
 */
#include "tools/capture-tool/FolderLock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

#include "tools/capture-tool/OutputFolderError.h"
#include "tools/common/WholeFile.h"

namespace capturetool {
namespace {

std::string systemText(int error) {
    return std::strerror(error);
}

// When the process `pid` started, from /proc (its start in clock ticks after the boot).
std::optional<std::time_t> processStart(long pid) {
    const std::string stat = toolcommon::tryReadFile("/proc/" + std::to_string(pid) + "/stat").bytes;
    // The process name stands in brackets and may itself hold spaces or brackets, so fields are
    // counted from the last ")".
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // After the name: state is field 3, the start time field 22.
    for (int number = 3; number < 22 && fields >> field;) ++number;
    // The loop has read fields 3 to 21, so the next one is field 22.
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return std::nullopt;
    std::ifstream system("/proc/stat");
    std::string key;
    while (system >> key) {
        if (key == "btime") {
            long long boot = 0;
            system >> boot;
            const long perSecond = ::sysconf(_SC_CLK_TCK);
            // sysconf gives -1 on failure, which as an unsigned divisor would be huge; zero would
            // divide by zero.
            if (perSecond <= 0) return std::nullopt;
            // btime is the boot in seconds since the epoch: 12,345 ticks at 100 a second add 123
            // whole seconds to it.
            return static_cast<std::time_t>(boot +
                                            static_cast<long long>(ticks / static_cast<unsigned long long>(perSecond)));
        }
    }
    return std::nullopt;
}

// "pid 1234 (qbv-capture), started 2026-12-21 11:05:32", as much of it as /proc tells.
std::string describeProcess(long pid) {
    std::string text = "pid " + std::to_string(pid);
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    if (std::string name; std::getline(comm, name) && !name.empty()) text += " (" + name + ")";
    // The process may end between these reads, so each part is added only if it could be read.
    if (const auto started = processStart(pid)) {
        std::tm local{};
        localtime_r(&*started, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        text += ", started " + std::string(stamp);
    }
    return text;
}

} // namespace

std::string describeLockHolder(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return "another run";
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953066 0 EOF"; a waiter's line has "->".
        if (line.find("->") != std::string::npos || line.find("FLOCK") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, where;
        long pid = 0;
        if (!(fields >> number >> kind >> advisory >> mode >> pid >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        // Device numbers are in hexadecimal, the inode in decimal: "fe:00:10953066" is major 254,
        // minor 0, inode 10953066.
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        // The device must match too, since inode numbers are unique only within one file system.
        if (major != ::major(status.st_dev) || minor != ::minor(status.st_dev) ||
            inode != static_cast<unsigned long long>(status.st_ino)) {
            continue;
        }
        return describeProcess(pid);
    }
    return "another run (not found in /proc/locks)";
}

void lockOutputFolder(int descriptor, const std::filesystem::path& path, bool wait,
                      const std::function<void(const std::string&)>& waiting) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return;
    // EWOULDBLOCK alone means that someone else holds the lock; any other error ends the attempt.
    if (const int error = errno; error != EWOULDBLOCK) {
        throw OutputFolderError("cannot lock the output folder " + path.string() + ": " + systemText(error));
    }
    // The holder may let go before this lookup, which then gives the "not found" text.
    const std::string holder = describeLockHolder(descriptor);
    if (!wait) {
        throw OutputFolderError("another capture into " + path.string() + " is running: " + holder +
                                "; wait for it with --wait, or give another --out");
    }
    // Told once, before the call that blocks, as nothing can be reported from inside it.
    waiting("for the capture into this folder of " + holder + " to end");
    // A signal can interrupt the blocking call with EINTR; the lock is then not held, so it is
    // asked for again.
    while (::flock(descriptor, LOCK_EX) != 0) {
        if (const int error = errno; error != EINTR) {
            throw OutputFolderError("cannot lock the output folder " + path.string() + ": " + systemText(error));
        }
    }
}

} // namespace capturetool
