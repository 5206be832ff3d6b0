// The lock that lets one run at a time capture into an output folder given
// with --out (flock on the folder held open), and who holds it when another
// run does, read from /proc.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace capturetool {

// Locks the folder open as `descriptor` (at `path`, for the messages) for
// as long as it stays open. When another run holds it: refuses, naming that
// run, or with `wait` tells `waiting` the line to print and waits for it.
// Throws OutputFolderError.
void lockOutputFolder(int descriptor, const std::filesystem::path& path, bool wait,
                      const std::function<void(const std::string&)>& waiting);

// Who holds the lock on the folder open as `descriptor`: "pid 1234
// (qbv-capture), started 2026-12-21 11:05:32", or what is known of it.
std::string describeLockHolder(int descriptor);

} // namespace capturetool
