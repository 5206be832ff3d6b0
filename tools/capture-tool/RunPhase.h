// What the run says of itself when it ends early: the phase it is in and
// what is left in the output folder. The run sets them as it goes; the
// interruption's line (Interruption.h) and other endings read them.
#pragma once

#include <string>

namespace capturetool {

// What the line of an interruption says: the phase the run is in ("the
// decode", "the host program's run") and what is left in the output folder,
// as a clause ("nothing was written into OUT"). Each holds until replaced.
void setInterruptedPhase(std::string phase);
void setLeftOnInterrupt(std::string left);
// Once the capture is in place: the interruption's line says `left` and that
// the capture is one.
void setCaptureInPlace(std::string left);
// The phase as set last ("the start" before any), for other endings' words.
std::string currentPhase();

// The three above as they are now, read together.
struct RunPhase {
    std::string phase;
    std::string left;
    bool captureInPlace = false;
};
RunPhase runPhase();

} // namespace capturetool
