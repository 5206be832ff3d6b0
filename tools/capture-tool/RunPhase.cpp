#include "tools/capture-tool/RunPhase.h"

#include <mutex>
#include <utility>

namespace capturetool {
namespace {

// Shared by the run's threads and the watching thread. Made once and never
// destroyed, so that a signal during the process's exit still finds it.
struct State {
    std::mutex mutex; // guards what follows
    RunPhase now{"the start", "nothing was written into the output folder", false};
};

State& state() {
    static State* const shared = new State;
    return *shared;
}

} // namespace

void setInterruptedPhase(std::string phase) {
    State& shared = state();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.now.phase = std::move(phase);
}

void setLeftOnInterrupt(std::string left) {
    State& shared = state();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.now.left = std::move(left);
}

void setCaptureInPlace(std::string left) {
    State& shared = state();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.now.left = std::move(left);
    shared.now.captureInPlace = true;
}

std::string currentPhase() {
    State& shared = state();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.now.phase;
}

RunPhase runPhase() {
    State& shared = state();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.now;
}

} // namespace capturetool
