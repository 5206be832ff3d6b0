// The channel reads of a run as the simulated host logged them, in forms
// that compare and print well in test failures.
#pragma once

#include <string>
#include <vector>

#include "host/HostTypes.h"
#include "simhost/CallLog.h"

// "top, left, bottom, right".
std::string describe(const VRect& rect);

// The channels behind the ReadPixels calls, in order: "composite[1] transparency".
std::string channelsRead(const simhost::CallLog& log);
