// The one failure type of the module. Every failure that ends a capture is a
// CaptureFailure, carrying a fixed English message or the text built by
// checkHostResult; PluginMain turns it into the host's error report.
#pragma once

#include <stdexcept>

class CaptureFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
