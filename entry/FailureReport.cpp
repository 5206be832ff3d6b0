/*
 * Rethrows the captured failure to learn its type, then copies a standard exception's text into
 * the host's length-prefixed string.
 */
#include "entry/FailureReport.h"

#include <algorithm>
#include <cstring>

namespace {

void reportMessage(ExportRecord* exportRecord, std::int16_t* result, const char* message) noexcept {
    if (exportRecord->errorString == nullptr) {
        *result = exportBadParameters;
        return;
    }
    // A 300-byte message is cut to 250, so the length fits the single byte at buffer[0]; no
    // terminating zero is copied.
    const std::size_t length = std::min(std::strlen(message), kMaxReportedMessageBytes);
    unsigned char* buffer = *exportRecord->errorString;
    buffer[0] = static_cast<unsigned char>(length);
    std::memcpy(buffer + 1, message, length);
    *result = errReportString;
}

} // namespace

void reportFailureToHost(ExportRecord* exportRecord, std::int16_t* result, const std::exception_ptr& failure) noexcept {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& standardFailure) {
        reportMessage(exportRecord, result, standardFailure.what());
    } catch (...) {
        *result = exportBadParameters;
    }
}
