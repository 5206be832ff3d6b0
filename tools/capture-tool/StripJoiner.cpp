#include "tools/capture-tool/StripJoiner.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "tools/capture-tool/TestHold.h"

namespace capturetool {

StripJoiner::StripJoiner(std::filesystem::path folder, std::vector<WholePlan> wholes)
    : folder_(std::move(folder)), wholes_(std::move(wholes)), failures_(wholes_.size()) {
    // Kept for good by an interruption: each thread stops before its next
    // step, and nothing is made or written while the build folder goes.
    onInterrupt_ = std::make_unique<ActionOnInterrupt>([this] { steps_.lock(); });
    try {
        for (std::size_t index = 0; index < wholes_.size(); ++index) {
            threads_.emplace_back([this, index] { joinWhole(index); });
        }
    } catch (...) {
        stop();
        throw;
    }
}

StripJoiner::~StripJoiner() {
    stop();
    // The action goes only once no thread can take a step; an interruption
    // that already holds it ends the process before this object goes (the
    // action's owner waits for that).
    onInterrupt_.reset();
}

void StripJoiner::giveUp() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

void StripJoiner::stop() {
    giveUp();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void StripJoiner::stripsEnded(std::size_t strips) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (strips > ended_) ended_ = strips;
    }
    changed_.notify_all();
}

FileDigests StripJoiner::finish() {
    std::size_t ended = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ended = ended_;
    }
    for (const WholePlan& whole : wholes_) {
        if (ended < whole.parts.size()) {
            stop();
            throw std::runtime_error("cannot join the strips' " + whole.name + ": " + std::to_string(ended) + " of " +
                                     std::to_string(whole.parts.size()) + " strips ended well");
        }
    }
    for (std::thread& thread : threads_) {
        thread.join();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t index = 0; index < wholes_.size(); ++index) {
        if (!failures_[index].empty()) {
            throw std::runtime_error("cannot join the strips' " + wholes_[index].name + ": " + failures_[index]);
        }
    }
    return digests_;
}

// Each part as soon as its strip ended, then the whole closed and checked.
void StripJoiner::joinWhole(std::size_t index) {
    const WholePlan& whole = wholes_[index];
    std::optional<JoinedFile> joined;
    const auto record = [&](const std::string& name, capturefolder::FileDigest digest) {
        const std::lock_guard<std::mutex> lock(mutex_);
        digests_[name] = std::move(digest);
    };
    try {
        for (std::size_t next = 0; next < whole.parts.size(); ++next) {
            bool stopped = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || ended_ > next; });
                stopped = stopping_;
            }
            if (stopped) {
                const std::shared_lock<std::shared_mutex> step(steps_);
                if (joined) joined->abandon();
                return;
            }
            capturefolder::FileDigest digest;
            {
                const std::shared_lock<std::shared_mutex> step(steps_);
                if (!joined) joined.emplace(folder_ / whole.name);
                digest = joined->append(whole.parts[next]);
            }
            record(whole.partNames[next], std::move(digest));
            if (next == 0) holdIfAsked("the first strip joined"); // a test's: the host program goes on meanwhile
        }
        const std::shared_lock<std::shared_mutex> step(steps_);
        if (!joined) joined.emplace(folder_ / whole.name);
        record(whole.name, joined->finish());
        const std::lock_guard<std::mutex> lock(mutex_);
        finishedAt_ = std::max(finishedAt_, std::chrono::steady_clock::now());
    } catch (const std::exception& error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        failures_[index] = error.what();
    }
}

} // namespace capturetool
