// What a file found where a folder or a capture's file was expected is, in
// words for a message.
#pragma once

#include <sys/types.h>

#include <string>

namespace capturetool {

// "a symbolic link", "a folder", "a file", "a FIFO", "a socket" or "a
// device", for the file type in `mode` (an lstat's st_mode).
std::string describeFileKind(mode_t mode);

} // namespace capturetool
