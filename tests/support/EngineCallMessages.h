// Natively: what the host is told when one call of the colour engine
// substitute fails, from the call as the substitute recorded it.
#pragma once

#include <string>

#include "platform/native/ColorEngineTestSeam.h"

// The message of a capture whose engine call `failed` returned null or
// FALSE; empty for DeleteColorTransform and CloseColorProfile, which give
// the module no result.
std::string engineFailureMessage(const icm::substitute::CallRecord& failed);
