#include "tools/capture-tool/Interruption.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tools/capture-tool/OutputLock.h"
#include "tools/capture-tool/RunPhase.h"

namespace capturetool {
namespace {

namespace fs = std::filesystem;

struct Removal {
    std::size_t id;
    fs::path path;
    RemovedOnInterrupt::Kind kind;
    std::function<void()> action; // in place of the path's removal when set
};

// Shared by the run's threads and the watching thread. Made once and never
// destroyed, so that a signal during the process's exit still finds it.
struct State {
    std::mutex mutex; // guards what follows
    std::vector<Removal> removals;
    std::size_t nextId = 1;
    pid_t child = 0;

    std::atomic<bool> interrupted{false};
};

State& state() {
    static State* const shared = new State;
    return *shared;
}

// Kills the child's process group and waits until the child has ended,
// leaving its reaping to the thread that runs it.
void stopChild(pid_t child) {
    if (child <= 0) {
        return;
    }
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL); // before the child has made its group
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

std::atomic<void (*)(int, const std::string&)> interruptionReport{nullptr};

[[noreturn]] void endRun(int signal) {
    State& shared = state();
    shared.interrupted.store(true);
    takeOutputForGood(); // this thread's line is the last
    pid_t child = 0;
    std::vector<Removal> removals;
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        child = shared.child;
        removals = shared.removals;
    }
    const std::string phase = runPhase().phase;
    stopChild(child);
    for (auto removal = removals.rbegin(); removal != removals.rend(); ++removal) {
        std::error_code ignored;
        if (removal->action) {
            removal->action();
        } else if (removal->kind == RemovedOnInterrupt::Kind::everything) {
            // Again while it is there: a thread of the run may be removing
            // part of it at the same time, which stops one pass.
            for (int pass = 0; pass < 10 && fs::exists(fs::symlink_status(removal->path, ignored)); ++pass) {
                fs::remove_all(removal->path, ignored);
            }
        } else if (fs::is_empty(removal->path, ignored) && !ignored) {
            fs::remove(removal->path, ignored);
        }
    }
    // What is left as the removals and actions made it (an earlier capture that could not be put back).
    const RunPhase ended = runPhase();
    const std::string& left = ended.left;
    const bool captureInPlace = ended.captureInPlace;
    // Standard output closed: nothing more goes to it, not even what is buffered.
    if (signal != SIGPIPE && !outputClosed()) std::fflush(stdout);
    const std::string line = "qbv-capture: " + describeInterruption(signal, phase, left, captureInPlace) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    if (const auto report = interruptionReport.load(); report != nullptr && signal != SIGPIPE && !outputClosed()) {
        report(128 + signal, describeInterruption(signal, phase, left, captureInPlace));
    }
    ::_exit(128 + signal);
}

void* watch(void*) {
    const sigset_t set = endingSignals();
    for (;;) {
        int signal = 0;
        if (::sigwait(&set, &signal) == 0) {
            endRun(signal);
        }
    }
}

// Takes registration `id` back, unless an interruption has begun: then the
// watching thread may hold a copy of it, which must not outlive what it
// names, so the calling thread waits there for the end of the process.
void unregister(std::size_t id) {
    State& shared = state();
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        if (!shared.interrupted.load()) {
            std::erase_if(shared.removals, [id](const Removal& removal) { return removal.id == id; });
            return;
        }
    }
    waitIfInterrupted();
}

} // namespace

void setInterruptionReport(void (*report)(int exitCode, const std::string& cause)) {
    interruptionReport.store(report);
}

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ}) {
        sigaddset(&set, signal);
    }
    return set;
}

InterruptionWatch::InterruptionWatch() {
    const sigset_t set = endingSignals();
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0) {
        throw std::runtime_error(std::string("cannot block the signals that end a run: ") + std::strerror(error));
    }
    state(); // made now, before any other thread can need it
    pthread_t thread{};
    if (const int error = ::pthread_create(&thread, nullptr, watch, nullptr); error != 0) {
        throw std::runtime_error(std::string("cannot start the thread that answers signals: ") + std::strerror(error));
    }
    ::pthread_detach(thread);
}

RemovedOnInterrupt::RemovedOnInterrupt(std::filesystem::path path, Kind kind) {
    State& shared = state();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    id_ = shared.nextId++;
    shared.removals.push_back({id_, std::move(path), kind, {}});
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
    unregister(id_);
}

ActionOnInterrupt::ActionOnInterrupt(std::function<void()> action) {
    State& shared = state();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    id_ = shared.nextId++;
    shared.removals.push_back({id_, {}, RemovedOnInterrupt::Kind::everything, std::move(action)});
}

ActionOnInterrupt::~ActionOnInterrupt() {
    unregister(id_);
}

ChildOnInterrupt::ChildOnInterrupt(pid_t child) {
    State& shared = state();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.child = child;
}

ChildOnInterrupt::~ChildOnInterrupt() {
    State& shared = state();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.child = 0;
}

void waitIfInterrupted() {
    if (state().interrupted.load()) {
        for (;;) {
            ::pause(); // the signals are blocked here: the watching thread ends the run
        }
    }
}

std::string describeInterruption(int signal, const std::string& phase, const std::string& left, bool captureInPlace) {
    const char* abbreviation = ::sigabbrev_np(signal);
    const std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(signal);
    return "interrupted by " + name + " (" + ::strsignal(signal) + ") during " + phase + ": " + left +
           (captureInPlace ? "; it is a capture" : "; it is not a capture");
}

} // namespace capturetool
