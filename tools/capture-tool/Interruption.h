// What a run does when a signal that would end it reaches it, at any phase:
// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
// SIGVTALRM, SIGPROF, SIGXCPU and SIGXFSZ (endingSignals). A SIGPIPE or
// SIGXFSZ that a write of the tool's own raises goes to the writing thread,
// which has it blocked: the write fails with EPIPE or EFBIG instead, and the
// tool answers a closed standard output as the SIGPIPE it stands for
// (endAsClosedOutput), a file-size limit with its own words.
//
// InterruptionWatch, made first thing in main while the process has one
// thread, blocks those signals (every thread made later inherits that)
// and starts one thread that waits for them with sigwait. When one comes,
// that thread alone acts, in order:
//
//   1. it takes the output lock for good (OutputLock.h), so that no
//      other thread prints a line after the interruption's;
//   2. it kills the process group of the child that is running (its
//      ChildOnInterrupt), and waits until that child has ended;
//   3. it removes what is registered with RemovedOnInterrupt and runs what
//      is registered with ActionOnInterrupt, the latest registration first;
//   4. it prints one line on the error stream: the signal, the phase, what
//      is left in the output folder (RunPhase.h), that it is not a capture;
//   5. it ends the process with exit code 128 + the signal.
//
// The child is also made to end when this process ends in any way, SIGKILL
// included (RunProgram.cpp: PR_SET_PDEATHSIG).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace capturetool {

class InterruptionWatch {
public:
    // Call while the process has no other thread. Throws std::runtime_error
    // when the watching thread cannot be started.
    InterruptionWatch();
    InterruptionWatch(const InterruptionWatch&) = delete;
    InterruptionWatch& operator=(const InterruptionWatch&) = delete;
};

// While it lives, `path` is removed when an interruption ends the run:
// everything in it, or, with ifEmpty, the folder alone and only when it is
// empty (a folder this run made for output that it may not fill).
class RemovedOnInterrupt {
public:
    enum class Kind { everything, ifEmpty };
    explicit RemovedOnInterrupt(std::filesystem::path path, Kind kind = Kind::everything);
    ~RemovedOnInterrupt();
    RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
    RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

private:
    std::size_t id_;
};

// While it lives, `action` runs when an interruption ends the run, in the
// order of the removals above. It must not throw, and it may keep what it
// locks: the process ends right after.
class ActionOnInterrupt {
public:
    explicit ActionOnInterrupt(std::function<void()> action);
    ~ActionOnInterrupt();
    ActionOnInterrupt(const ActionOnInterrupt&) = delete;
    ActionOnInterrupt& operator=(const ActionOnInterrupt&) = delete;

private:
    std::size_t id_;
};

// The signals the watching thread answers.
sigset_t endingSignals();

// While it lives, the process group `child` leads is killed when an
// interruption ends the run, and the child waited for (not reaped: its
// parent's waitpid still does that).
class ChildOnInterrupt {
public:
    explicit ChildOnInterrupt(pid_t child);
    ~ChildOnInterrupt();
    ChildOnInterrupt(const ChildOnInterrupt&) = delete;
    ChildOnInterrupt& operator=(const ChildOnInterrupt&) = delete;
};

// Once an interruption has begun, waits there for the end of the process:
// for the thread whose child the interruption killed, which must not go on
// (run it again, remove what the interruption removes, print a line).
void waitIfInterrupted();

// Called by an interruption after its line, with the exit code and that
// line's text, unless standard output is closed: --json's object. It must
// not take lockOutput's lock.
void setInterruptionReport(void (*report)(int exitCode, const std::string& cause));

// The interruption's line without its "qbv-capture: " prefix, for the
// signal `signal`: "interrupted by SIGINT (Interrupt) during the decode:
// nothing was written into OUT; it is not a capture".
std::string describeInterruption(int signal, const std::string& phase, const std::string& left,
                                 bool captureInPlace = false);

} // namespace capturetool
