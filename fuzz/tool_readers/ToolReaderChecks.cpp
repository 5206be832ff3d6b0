/*
 * Runs the tools' readers on arbitrary bytes and returns a sentence naming the first broken rule
 * found, or nullopt when none was. A refusal through a reader's own error type is an acceptable
 * answer, while an exception of another type is a problem. There is no expected result to compare
 * with, so the checks set readers against one another (memory, file and mapping, or fast and plain
 * decoder) and against the writers of the same format. The checks that need a path write, read and
 * remove one scratch file per process, so they must not run side by side on several threads.
 */
#include "fuzz/tool_readers/ToolReaderChecks.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/capture-folder/CapturePaths.h"
#include "tools/capture-folder/ManifestText.h"
#include "tools/capture-tool/RefusalAdvice.h"
#include "tools/document/DocumentFile.h"
#include "tools/document/MappedDocument.h"
#include "tools/host-program/HostReport.h"
#include "tools/imaging/DecodeImage.h"
#include "tools/imaging/ImageError.h"
#include "tools/verify/JsonValue.h"
#include "tools/verify/RecordCheck.h"
#include "tools/verify/StripLayout.h"

namespace fuzzcheck {
namespace {

// Each char is converted to an unsigned byte modulo 256, so a byte 0xFF stays 255 even where char
// is signed. Embedded zero bytes are kept, since the view's length decides the end.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string what(const std::exception& error) {
    return std::string(error.what());
}

// The messages the module answers a document with that the advice explains.
const char* const moduleMessages[] = {
    "Native capture requires RGB or CMYK 8-bit", "Selection port unavailable",     "Cannot open document CMYK profile",
    "Cannot create CMYK to sRGB transform",      "CMYK to sRGB conversion failed",
};

// A private file for this process, for the readers that take a path.
const std::filesystem::path& scratchFile() {
    // Worked out once, on the first call, and then reused. The process id in the name keeps
    // fuzzers running in parallel processes from overwriting one another's input.
    static const std::filesystem::path path = [] {
        std::error_code error;
        // The error_code overload reports a missing temporary directory without throwing, which
        // lets the fallback below take over.
        std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error) folder = "/tmp";
        return folder / ("qbv-fuzz-input-" + std::to_string(::getpid()));
    }();
    return path;
}

// Equality by value over the fields listed here, plane contents included. Other fields take no
// part, so one added to ImageDocument goes uncompared until it is added here too.
bool sameDocument(const document::ImageDocument& a, const document::ImageDocument& b) {
    return a.imageMode == b.imageMode && a.depth == b.depth && a.bounds.top == b.bounds.top &&
           a.bounds.left == b.bounds.left && a.bounds.bottom == b.bounds.bottom && a.bounds.right == b.bounds.right &&
           a.channelTypes == b.channelTypes && a.colourPlanes == b.colourPlanes && a.transparency == b.transparency &&
           a.selection == b.selection && a.icc == b.icc;
}

// A PNG with every chunk's CRC made right, so that a mutation of a header
// reaches the decoder instead of stopping at libpng's check; nullopt when
// the bytes are no PNG or every CRC was right already.
std::optional<std::vector<std::uint8_t>> withPngCrcsRight(std::vector<std::uint8_t> bytes) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin())) return std::nullopt;
    bool changed = false;
    // Walks the chunks from just behind the signature. A chunk is 4 bytes of length, 4 of type,
    // the data and 4 of CRC, hence at least 12 bytes. An IHDR with length 13 at offset 8 has its
    // CRC at 8 + 8 + 13 = 29, and the next chunk starts at 33.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint64_t length = std::uint64_t{bytes[at]} << 24 | std::uint64_t{bytes[at + 1]} << 16 |
                                     std::uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
        // The loop condition guarantees that this subtraction cannot wrap. A chunk claiming more
        // data than is left ends the walk; the chunks already corrected stay corrected and the
        // tail is left as it was.
        if (length > bytes.size() - at - 12) break;
        // A PNG CRC covers the chunk's type and data but not its length field, so it starts 4
        // bytes in and runs over length + 4 bytes.
        const auto crc = static_cast<std::uint32_t>(crc32(0, bytes.data() + at + 4, static_cast<uInt>(length + 4)));
        std::uint8_t* stored = bytes.data() + at + 8 + length;
        // PNG stores the CRC with its most significant byte first, whatever the byte order of the
        // machine.
        const std::uint8_t right[4] = {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                                       static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
        if (!std::equal(right, right + 4, stored)) {
            std::copy(right, right + 4, stored);
            changed = true;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    // With nothing altered, a second run would only repeat the one already made on the original
    // bytes.
    if (!changed) return std::nullopt;
    // A header the deflate bound refuses is tried whatever it claims; one within the bound only when its
    // rows are small, so that the fuzzer does not spend its time inflating megabytes.
    if (bytes.size() >= 33) {
        // Reads a big-endian 32-bit number. The signature and a full IHDR chunk take 33 bytes,
        // with the width at offset 16 and the height at 20.
        const auto big = [&](std::size_t at) {
            return std::uint64_t{bytes[at]} << 24 | std::uint64_t{bytes[at + 1]} << 16 |
                   std::uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
        };
        const std::uint64_t storedBytes = big(16) * big(20) * 8; // at most 8 bytes a pixel
        // For 1000 x 1000, storedBytes is 8,000,000, above the 4 MiB limit of 4,194,304. A
        // 1000-byte file could inflate to 1,032,000 bytes, which covers the 1,000,000 pixels, so
        // it is skipped here; a 100-byte file reaches only 103,200 and is still tried.
        if (storedBytes > (std::uint64_t{4} << 20) && storedBytes / 8 <= 1032 * bytes.size()) return std::nullopt;
    }
    return bytes;
}

// Declared ahead because checkDecodeImage calls it before its definition. Both unnamed namespace
// blocks are the same namespace, so the two declarations name one function.
std::optional<std::string> checkDecodedImage(const std::vector<std::uint8_t>& bytes);

// The same bytes read from a file, as the tool reads a regular file, must
// give what they give from memory, as it reads a pipe.
std::optional<std::string> compareWithFile(const std::vector<std::uint8_t>& bytes) {
    {
        // The inner block closes the stream, and so flushes it, before the file is opened for
        // reading. Truncating drops whatever an earlier input left under the same name.
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return "cannot write " + scratchFile().string();
    }
    // Reduces a decoding to text so that two of them compare as strings: size, plane count and a
    // hash of the first plane, or the refusal's message. The input arrives as a callable so that
    // an ImageError thrown while opening it is caught here as well.
    auto outcome = [](auto input) -> std::string {
        try {
            const document::ImageDocument doc = imaging::decodeImage(input()).document;
            return "decoded " + std::to_string(doc.width()) + " x " + std::to_string(doc.height()) + ", " +
                   std::to_string(doc.colourPlanes.size()) + " planes, first " +
                   std::to_string(std::hash<std::string>{}(
                       std::string(doc.colourPlanes.front().begin(), doc.colourPlanes.front().end())));
        } catch (const imaging::ImageError& error) {
            std::string message = error.what();
            // An error for the file names the scratch path where the one for memory says "fuzzed".
            // Replacing each occurrence leaves only real differences between the messages.
            for (std::size_t at; (at = message.find(scratchFile().string())) != std::string::npos;) {
                message.replace(at, scratchFile().string().size(), "fuzzed");
            }
            return message;
        }
    };
    const std::string fromMemory = outcome([&] { return imaging::ImageInput::fromBytes(bytes, "fuzzed"); });
    const std::string fromFile = outcome([] { return imaging::ImageInput::open(scratchFile()); });
    std::error_code ignored;
    std::filesystem::remove(scratchFile(), ignored);
    if (fromMemory != fromFile) {
        return "from memory: " + fromMemory + "\nfrom a file: " + fromFile;
    }
    return std::nullopt;
}

// The decoders' fast paths must give what their plain ones give: a PNG's
// rows inflated in one go what libpng alone gives row by row, a JPEG's
// bands side by side what one reader gives from the top; the same
// document, or the same refusal.
std::optional<std::string> compareWithThePlainPath(const std::vector<std::uint8_t>& bytes) {
    using Decode = imaging::DecodedImage (*)(const imaging::ImageInput&, imaging::Delivery);
    // The signature picks the pair of decoders and the wording of a mismatch. Bytes that start as
    // neither PNG nor JPEG have no second path here and pass without a comparison.
    Decode fast = nullptr;
    Decode plain = nullptr;
    const char* paths = "";
    static constexpr std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::equal(png, png + 8, bytes.begin())) {
        fast = imaging::decodePng;
        plain = imaging::decodePngRowByRow;
        paths = "the rows inflated in one go: %1\nlibpng alone: %2";
    } else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        fast = imaging::decodeJpeg;
        plain = imaging::decodeJpegFromTheTop;
        paths = "the bands side by side: %1\none reader from the top: %2";
    } else {
        return std::nullopt;
    }
    // Gives either a document with an empty message or no document with the refusal's message, so
    // the two results can be compared part by part.
    auto outcome = [&](Decode decode) -> std::pair<std::optional<document::ImageDocument>, std::string> {
        try {
            return {decode(imaging::ImageInput::fromBytes(bytes, "fuzzed"), imaging::Delivery::planes).document, ""};
        } catch (const imaging::ImageError& error) {
            return {std::nullopt, error.what()};
        }
    };
    const auto a = outcome(fast);
    const auto b = outcome(plain);
    // Both must decode or both refuse, and refusals must match word for word. The documents are
    // compared only when they exist; the earlier has_value test makes checking a.first enough for
    // dereferencing both.
    if (a.first.has_value() == b.first.has_value() && a.second == b.second &&
        (!a.first || sameDocument(*a.first, *b.first))) {
        return std::nullopt;
    }
    std::string text = paths;
    text.replace(text.find("%1"), 2, a.first ? std::string("decoded") : a.second);
    text.replace(text.find("%2"), 2, b.first ? std::string("decoded") : b.second);
    return text + (a.first && b.first ? " (the documents differ)" : "");
}

} // namespace

std::optional<std::string> checkDecodeImage(std::string_view bytes) {
    // This goes first because it turns an exception other than ImageError into a problem, whereas
    // the two comparisons after it catch ImageError alone.
    if (auto problem = checkDecodedImage(bytesOf(bytes))) return problem;
    if (auto problem = compareWithFile(bytesOf(bytes))) return problem;
    if (auto problem = compareWithThePlainPath(bytesOf(bytes))) return problem;
    // The corrected copy exists only if some CRC was changed, and goes through the decoder and the
    // fast and plain paths again. The comparison with a file is not repeated for it.
    if (auto fixed = withPngCrcsRight(bytesOf(bytes))) {
        if (auto problem = checkDecodedImage(*fixed)) return "with its PNG CRCs made right: " + *problem;
        if (auto problem = compareWithThePlainPath(*fixed)) return "with its PNG CRCs made right: " + *problem;
    }
    return std::nullopt;
}

namespace {

std::optional<std::string> checkDecodedImage(const std::vector<std::uint8_t>& bytes) {
    imaging::DecodedImage decoded;
    try {
        decoded = imaging::decodeImage(imaging::ImageInput::fromBytes(bytes, "fuzzed"));
    } catch (const imaging::ImageError& error) {
        // A refusal is fine as long as its message contains the name given to the input and stays
        // on one line.
        const std::string message = what(error);
        if (message.find("fuzzed") == std::string::npos || message.find('\n') != std::string::npos) {
            return "an image error that does not name the file on one line: " + message;
        }
        return std::nullopt;
    } catch (const std::exception& error) {
        return "the decoder threw something other than an ImageError: " + what(error);
    }
    const document::ImageDocument& doc = decoded.document;
    // Whatever the decoder accepts must also satisfy the document format's own rules, or the
    // capture could not be stored.
    try {
        document::checkDocument(doc);
    } catch (const document::DocumentFileError& error) {
        return "the decoded document cannot be stored: " + what(error);
    }
    // EXIF defines orientations 1 to 8, and a decoded image has at least one page.
    if (decoded.orientation < 1 || decoded.orientation > 8 || decoded.pages < 1) {
        return "orientation " + std::to_string(decoded.orientation) + ", pages " + std::to_string(decoded.pages);
    }
    (void)capturetool::profileColourSpace(doc.icc);
    // The advice is computed for each message and thrown away. What is tested is that it copes
    // with any document the decoder can produce, including odd profiles.
    for (const char* message : moduleMessages) {
        (void)capturetool::refusalAdvice(message, doc, "fuzzed");
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> checkDocumentFile(std::string_view bytes) {
    const std::vector<std::uint8_t> file = bytesOf(bytes);
    std::optional<document::ImageDocument> fromMemory;
    std::string memoryError;
    try {
        // The memory reader's outcome is the reference: either a document, or the error text that
        // later messages quote.
        fromMemory = document::decodeDocument(file);
    } catch (const document::DocumentFileError& error) {
        memoryError = what(error);
    } catch (const std::exception& error) {
        return "decodeDocument threw something other than a DocumentFileError: " + what(error);
    }
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return "cannot write " + scratchFile().string();
    }
    std::optional<document::ImageDocument> fromFile;
    // A refusal leaves fromFile empty and its text is dropped, because the readers have to agree
    // on whether they refuse, not on the wording.
    try {
        fromFile = document::readDocumentFile(scratchFile());
    } catch (const document::DocumentFileError&) {
    } catch (const std::exception& error) {
        return "readDocumentFile threw something other than a DocumentFileError: " + what(error);
    }
    // The host program's reading: the file mapped, its planes where it holds them (copied out here to compare).
    std::optional<document::ImageDocument> fromMapping;
    try {
        const document::MappedDocument mapped(scratchFile());
        // The shape supplies the fields and the number of planes, and the loop fills in the
        // pixels. They are copied while the mapping is alive, since fromMapping is used after it
        // has gone.
        fromMapping = mapped.shape();
        for (std::size_t i = 0; i < fromMapping->colourPlanes.size(); ++i) {
            const auto plane = mapped.colourPlane(i);
            fromMapping->colourPlanes[i].assign(plane.begin(), plane.end());
        }
        if (const auto plane = mapped.transparency()) fromMapping->transparency.emplace(plane->begin(), plane->end());
        if (const auto plane = mapped.selection()) fromMapping->selection.emplace(plane->begin(), plane->end());
    } catch (const document::DocumentFileError&) {
    } catch (const std::exception& error) {
        return "MappedDocument threw something other than a DocumentFileError: " + what(error);
    }
    std::error_code ignored;
    std::filesystem::remove(scratchFile(), ignored);
    // These two tests come before any document is dereferenced. Once both pass, the three readers
    // have all accepted or all refused, so testing fromMemory alone covers the three.
    if (fromMemory.has_value() != fromFile.has_value()) {
        return fromMemory ? std::string("the file reader refused what the memory reader took")
                          : "the file reader took what the memory reader refused: " + memoryError;
    }
    if (fromMapping.has_value() != fromFile.has_value()) {
        return fromFile ? std::string("the mapped reader refused what the file reader took")
                        : "the mapped reader took what the file reader refused: " + memoryError;
    }
    if (!fromMemory) return std::nullopt;
    if (!sameDocument(*fromMemory, *fromFile)) {
        return "the file reader and the memory reader read different documents";
    }
    if (!sameDocument(*fromMapping, *fromFile)) {
        return "the mapped reader and the file reader read different documents";
    }
    try {
        document::checkDocument(*fromMemory);
        // Compares with the input itself, byte for byte. A reader that ignored a stray byte or
        // accepted a second spelling of the same document would show up here.
        if (document::encodeDocument(*fromMemory) != file) {
            return "the document read does not write back as the same bytes";
        }
    } catch (const document::DocumentFileError& error) {
        return "a document read cannot be stored again: " + what(error);
    }
    return std::nullopt;
}

std::optional<std::string> checkHostReport(std::string_view text) {
    const std::string input(text);
    try {
        const hostprogram::HostReport report = hostprogram::parseHostReport(input);
        const std::string again = hostprogram::formatHostReport(report);
        // The second writing is compared with the first, not with the input, so an input that the
        // formatter spells differently still passes.
        if (hostprogram::formatHostReport(hostprogram::parseHostReport(again)) != again) {
            return "a report read and written again does not read back the same:\n" + again;
        }
    } catch (const hostprogram::HostReportError&) {
    } catch (const std::exception& error) {
        return "parseHostReport threw something other than a HostReportError: " + what(error);
    }
    try {
        // Runs on the same input whether or not the single-report reader refused it. Only the
        // number of reports is compared: three read and written one after another must read back
        // as three.
        const std::vector<hostprogram::HostReport> reports = hostprogram::parseHostReports(input);
        std::string again;
        for (const auto& report : reports) again += hostprogram::formatHostReport(report);
        if (hostprogram::parseHostReports(again).size() != reports.size()) {
            return "the reports read and written again are not as many";
        }
    } catch (const hostprogram::HostReportError&) {
    } catch (const std::exception& error) {
        return "parseHostReports threw something other than a HostReportError: " + what(error);
    }
    return std::nullopt;
}

std::optional<std::string> checkResultRecord(std::string_view text) {
    const std::string input(text);
    try {
        (void)verify::parseJson(input);
    } catch (const verify::JsonError&) {
    } catch (const std::exception& error) {
        return "parseJson threw something other than a JsonError: " + what(error);
    }
    // The same text is judged under both readings, since the pixel limit further down depends on
    // which one applies.
    for (const verify::RecordOf of : {verify::RecordOf::oneCapture, verify::RecordOf::wholeInStrips}) {
        verify::RecordVerdict verdict;
        try {
            verdict = verify::checkResultRecord(input, of);
        } catch (const std::exception& error) {
            return "checkResultRecord threw: " + what(error);
        }
        // An unusable verdict must carry a reason, so that a rejected record always comes with
        // something to report.
        if (!verdict.usable && verdict.problems.empty()) {
            return "a record judged unusable without a problem named";
        }
        if (verdict.keysInOrder && verdict.problems.empty() && !verdict.usable) {
            return "a record of the four keys in order, without a problem, that is not usable";
        }
        if (verdict.usable) {
            const bool sized =
                verdict.width >= 1 && verdict.height >= 1 && verdict.width <= INT32_MAX && verdict.height <= INT32_MAX;
            // The pixel limit binds a single capture; a whole put together from strips is exempt.
            // The product is taken in 64 bits because 65536 x 65536 is 2^32, which would wrap to 0
            // in 32.
            const bool fits = of == verify::RecordOf::wholeInStrips ||
                              static_cast<std::uint64_t>(verdict.width) * static_cast<std::uint64_t>(verdict.height) <=
                                  verify::maxCapturePixels;
            if (!sized || !fits) {
                return "a usable record of " + std::to_string(verdict.width) + " x " + std::to_string(verdict.height);
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> checkCaptureManifest(std::string_view text) {
    capturefolder::ManifestReading reading;
    try {
        reading = capturefolder::readCaptureManifest(std::string(text));
    } catch (const std::exception& error) {
        return "readCaptureManifest threw: " + what(error);
    }
    // Exactly one of the two must hold: a manifest without problems, or problems without a
    // manifest. Equality of these two conditions means both or neither.
    if (reading.manifest.has_value() == !reading.problems.empty()) {
        return reading.manifest ? std::string("a manifest read with problems") : "no manifest and no problem named";
    }
    if (!reading.manifest) return std::nullopt;
    // An accepted manifest may list only paths that the capture folder's own path parser
    // recognises.
    for (const capturefolder::ManifestFile& file : reading.manifest->files) {
        if (!capturefolder::parseCaptureFilePath(file.path).valid) {
            return "a manifest read that lists " + file.path + ", no file of a capture";
        }
    }
    // The written form must be a fixed point: reading it has to succeed and writing that result
    // must give the same text. The original input may differ from it.
    const std::string again = capturefolder::manifestText(*reading.manifest);
    const capturefolder::ManifestReading second = capturefolder::readCaptureManifest(again);
    if (!second.manifest || capturefolder::manifestText(*second.manifest) != again) {
        return "a manifest read and written again does not read back the same:\n" + again;
    }
    return std::nullopt;
}

} // namespace fuzzcheck
