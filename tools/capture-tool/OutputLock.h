// The lock every line the tool prints goes out under, on either stream: a
// line of the run is printed whole, and none after an interruption's (which
// takes the lock for good: Interruption.h). And the end of a run whose
// standard output was closed.
#pragma once

#include <mutex>

namespace capturetool {

// Every line the tool prints goes out under this lock, which the watching
// thread takes for good when a signal comes: a line of the run is printed
// whole before the interruption's, or not at all.
std::unique_lock<std::mutex> lockOutput();

// Standard output is closed (a write to it failed with EPIPE): ends the run
// as a SIGPIPE ends it, without another word on standard output. Does not
// return.
[[noreturn]] void endAsClosedOutput();

// For the interruption: takes the lock and never gives it back.
void takeOutputForGood();
// Whether endAsClosedOutput was called: nothing more may go to standard output.
bool outputClosed();

} // namespace capturetool
