// Text as a JSON string, for the programs' JSON output and the manifest.
#pragma once

#include <string>

namespace toolcommon {

// `text` as a JSON string, quotes included: well-formed UTF-8 as it is, each
// byte of an ill-formed sequence as U+FFFD, quotes, backslashes and control
// characters escaped.
std::string jsonString(const std::string& text);

} // namespace toolcommon
