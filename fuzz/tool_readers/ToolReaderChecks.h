// What the capture tool reads from files it did not write, each on
// arbitrary bytes and judged by what the reader promises: it answers with
// its own error type, never another exception, and what it accepts is
// whole (a decoded image is a document that can be stored, a document file
// or report read back writes out as the same bytes, a record judged usable
// has sizes in range). The libFuzzer targets and the corpus replay share
// these checks. Each returns what went wrong, or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fuzzcheck {

// The image decoding (PNG, JPEG, TIFF, with EXIF orientation and the
// embedded profile), and the profile header's reading for the refusal advice.
std::optional<std::string> checkDecodeImage(std::string_view bytes);

// The host program's reading of a document file, from memory and from a file.
std::optional<std::string> checkDocumentFile(std::string_view bytes);

// The capture tool's reading of the host program's report, one or several.
std::optional<std::string> checkHostReport(std::string_view text);

// qbv-verify's reading of a result record (the JSON reader and the record's check).
std::optional<std::string> checkResultRecord(std::string_view text);

// qbv-verify's reading of a capture manifest: never a throw, a manifest or
// its problems, and a manifest read writes out as text that reads back the same.
std::optional<std::string> checkCaptureManifest(std::string_view text);

} // namespace fuzzcheck
