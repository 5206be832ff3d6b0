// What the process was started without, set right before anything is opened.
#pragma once

namespace capturetool {

// A standard stream that is closed is held by /dev/null, so that no file
// the run opens takes its number (and gets the lines meant for it); a
// relative TMPDIR is made absolute, as the host program under Wine and the
// document's path need it. Returns whether standard input was closed.
bool settleStartingState();

} // namespace capturetool
