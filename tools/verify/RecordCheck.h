// Whether a text is a result record: one JSON object with exactly the keys
// "ok" (true), "width", "height" (whole numbers from 1, at most
// maxCapturePixels together: StripLayout.h) and "protocol" (1). The module
// writes them in this order; the verify command takes any order of the same
// JSON, the tests demand the module's. Both judge records by this one check. The record of a whole
// captured in strips has the same text; its sizes may each reach 2^31 - 1
// and their product is not bounded (the strips beside it prove the size).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace verify {

struct RecordVerdict {
    std::int64_t width = 0; // when both sizes could be read
    std::int64_t height = 0;
    std::vector<std::string> problems; // one line each; empty for a good record
    bool usable = false;               // ok, protocol and both sizes good: the pixel files can be judged by them
    bool keysInOrder = false;          // the four keys alone, in the order ok, width, height, protocol
};

enum class RecordOf { oneCapture, wholeInStrips };

RecordVerdict checkResultRecord(const std::string& text, RecordOf of = RecordOf::oneCapture);

} // namespace verify
