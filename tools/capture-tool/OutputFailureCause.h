// The cause of a module's failure to write into its output folder, as this
// machine can tell it: the module's message names no cause of the system's.
#pragma once

#include <filesystem>
#include <string>

namespace capturetool {

// What the module's failure `message` leaves out of its cause when it could
// not write into `folder` (": <folder>: <the system's text>"); empty when
// the message is another or the cause cannot be told.
std::string outputFailureCause(const std::string& message, const std::filesystem::path& folder);

} // namespace capturetool
