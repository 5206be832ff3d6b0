// The whole capture, run by the start selector.
#pragma once

#include "host/ExportRecord.h"

// Sets the record's fields for the start call, checks the host interfaces,
// holds the action descriptor suite and the readable descriptor for the
// call, and runs request, channel reading, conversion, path decoding and
// output in their order. Everything acquired is given back in reverse order
// on every path; a failure leaves as an exception for the entry to report.
void runStartCall(ExportRecord* exportRecord);
