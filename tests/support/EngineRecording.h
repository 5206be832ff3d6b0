// The colour engine's record of calls, for the tests that both builds run.
// Natively the engine is the substitute, which records every call and can be
// told to fail one: this guard clears its record and its fault as it begins
// and again as it ends, so that it holds the calls of its own scope and no
// fault outlives it. The Windows build runs the system's engine, which does
// neither: there the guard does nothing, records() is false, and it sees no
// call and offers no failure.
//
//   const EngineRecording engine;
//   capture.run();
//   if (EngineRecording::records()) {
//       EXPECT_EQ(engine.callCount(), 0u);
//   }
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One engine call that can be made to fail, found in a recorded run.
struct EngineFailure {
    std::string call;      // the operation and which of its calls, for failure messages
    std::string message;   // what the host is told when it fails
    int operation = 0;     // the engine's operation, by its number
    int occurrence = 0;    // which call of that operation, counted from 1
    std::size_t index = 0; // where the call lies among the recorded calls, counted from 0
};

class EngineRecording {
public:
    EngineRecording();
    ~EngineRecording();
    EngineRecording(const EngineRecording&) = delete;
    EngineRecording& operator=(const EngineRecording&) = delete;

    // Whether this build's engine records its calls and can be told to fail.
    static bool records();

    // The engine calls since the guard began.
    [[nodiscard]] std::size_t callCount() const;
    // For each call so far whose failure the module is told of, in order, the
    // failure that makes it fail again in a run that makes the same calls.
    [[nodiscard]] std::vector<EngineFailure> failures() const;
    // Makes the engine fail as `failure` says in the runs that follow, while
    // the guard lives; it forgets the calls so far.
    void fail(const EngineFailure& failure);
};
