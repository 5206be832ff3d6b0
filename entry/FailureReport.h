// Hands a failure back to the host as its error report.
#pragma once

#include <cstdint>
#include <exception>

#include "host/ExportRecord.h"

// The longest message placed in the host's Str255, in bytes: the report's
// fixed cap, deliberately below the 255 that the buffer could hold.
inline constexpr std::size_t kMaxReportedMessageBytes = 250;

// Writes the report for `failure`: a standard exception's message goes into
// errorString (length byte, then at most 250 bytes, nothing after them
// touched) with errReportString, or, with no errorString, nothing is written
// and the result is exportBadParameters. Any other failure gives
// exportBadParameters and leaves errorString as it was.
void reportFailureToHost(ExportRecord* exportRecord, std::int16_t* result, const std::exception_ptr& failure) noexcept;
