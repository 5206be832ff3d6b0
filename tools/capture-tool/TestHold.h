// A test hook: a run held at a named phase, so that a test can interrupt
// that phase, or change something there, without racing the run.
#pragma once

namespace capturetool {

// When the environment's QBV_CAPTURE_HOLD names `phase`, says
// "qbv-capture: held at PHASE" on the error stream and waits there for a
// signal, so that a test can interrupt that phase without racing it; or,
// when QBV_CAPTURE_RESUME names a FIFO, until a byte comes through it, so
// that a test can change something at that phase and let the run go on.
void holdIfAsked(const char* phase);

} // namespace capturetool
