// The error of an output folder that cannot be used, thrown by the folder's
// checks, its lock, the survey of what is in it and its room check.
#pragma once

#include <stdexcept>

namespace capturetool {

// An output folder that cannot be used; the message says why and what to do.
class OutputFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace capturetool
