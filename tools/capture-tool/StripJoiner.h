// The whole's pixel files joined while the host program goes on: once its
// report says a strip ended well, that strip's files are appended to the
// whole's (in strip order, each whole on a thread of its own) while the next
// strip is captured. Every byte is checksummed on the way, the strips' files
// and the wholes', for the manifest.
//
// Nothing is left half-announced: a whole is made when its first strip is
// joined, emptied when the join is given up (a strip failed, the run ended
// another way), and it goes with the build folder it is in. An interruption
// first stops both threads where they are, between two steps, so that none
// writes while the build folder is removed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/capture-folder/FileChecksum.h"
#include "tools/capture-tool/Interruption.h"
#include "tools/capture-tool/StripJoin.h"

namespace capturetool {

// One whole and its parts, the strips' files of its name in strip order;
// the names are relative to the build folder, as the manifest lists them.
struct WholePlan {
    std::string name;
    std::vector<std::string> partNames;
    std::vector<StripPart> parts;
};

// The files' digests, by their names relative to the build folder.
using FileDigests = std::map<std::string, capturefolder::FileDigest>;

class StripJoiner {
public:
    // Starts a thread for each whole, in `folder`; nothing is written before
    // the first strip ends. Throws std::system_error when a thread cannot be had.
    StripJoiner(std::filesystem::path folder, std::vector<WholePlan> wholes);
    // Gives up what is not finished and waits for the threads.
    ~StripJoiner();
    StripJoiner(const StripJoiner&) = delete;
    StripJoiner& operator=(const StripJoiner&) = delete;

    // The first `strips` strips ended well: their files may be joined. From any thread.
    void stripsEnded(std::size_t strips);
    // Waits until every strip is joined, then gives every file's digest.
    // Throws std::runtime_error ("cannot join the strips' NAME: why") for
    // the first whole that failed, or when not every strip ended well.
    FileDigests finish();
    // After finish(): when the last whole was closed.
    [[nodiscard]] std::chrono::steady_clock::time_point finishedAt() const { return finishedAt_; }

private:
    void joinWhole(std::size_t index);
    void giveUp();
    void stop();

    std::filesystem::path folder_;
    std::vector<WholePlan> wholes_;
    std::mutex mutex_; // guards what follows
    std::condition_variable changed_;
    std::size_t ended_ = 0;
    bool stopping_ = false;
    FileDigests digests_;
    std::chrono::steady_clock::time_point finishedAt_{};
    std::vector<std::string> failures_; // by whole, empty where none
    std::shared_mutex steps_;           // each step of a thread; an interruption takes it for good
    std::unique_ptr<ActionOnInterrupt> onInterrupt_;
    std::vector<std::thread> threads_;
};

} // namespace capturetool
