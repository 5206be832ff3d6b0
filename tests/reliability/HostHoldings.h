// Checks over the simulated host's call log of one run: what the module
// acquired from the host and how it gave it back.
#pragma once

#include <cstddef>

#include <gtest/gtest.h>

#include "host/HostTypes.h"
#include "simhost/CallLog.h"

namespace reliability {

// Every suite acquired (AcquireSuite with result 0) is released once and
// every descriptor made (HandleToDescriptor with result 0) is freed once,
// each in the reverse order of acquisition, and nothing is given back that
// was not held at that moment. A release whose result the host failed
// still counts as given back.
testing::AssertionResult givenBackInReverseOrder(const simhost::CallLog& log);

// After the call at `index` the module only gave back: every later call is
// a ReleaseSuite or a Free.
testing::AssertionResult onlyGivenBackAfter(const simhost::CallLog& log, std::size_t index);

// The first `count` calls of `run` are those of `reference`: same
// operations, keys and suite names.
testing::AssertionResult sameCallsAs(const simhost::CallLog& run, const simhost::CallLog& reference, std::size_t count);

// The record's dirty flag after the run: the byte the host stored for
// 'pDty' if that read succeeded, else 1, the module's start value.
::Boolean expectedDirty(const simhost::CallLog& log);

// The log index of the last ReadPixels call, or the log size when there is none.
std::size_t lastReadIndex(const simhost::CallLog& log);

} // namespace reliability
