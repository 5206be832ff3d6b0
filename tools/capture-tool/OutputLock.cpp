#include "tools/capture-tool/OutputLock.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace capturetool {
namespace {

// Made once and never destroyed, so that a signal during the process's exit still finds it.
std::mutex& outputMutex() {
    static std::mutex* const shared = new std::mutex;
    return *shared;
}

std::atomic<bool> closed{false};

} // namespace

std::unique_lock<std::mutex> lockOutput() {
    return std::unique_lock<std::mutex>(outputMutex());
}

void endAsClosedOutput() {
    closed.store(true);
    ::kill(::getpid(), SIGPIPE); // to the process: the watching thread takes it
    for (;;) {
        ::pause();
    }
}

void takeOutputForGood() {
    outputMutex().lock(); // never given back: the interruption's line is the last
}

bool outputClosed() {
    return closed.load();
}

} // namespace capturetool
