// capture-manifest.json: what qbv-capture wrote into a capture folder, last
// of all, so that qbv-verify can check the folder by its content. The text,
// as the tool writes it (keys in this order, two spaces of indent, one file
// a line, a line end after the last brace; no time, so two identical
// captures have identical manifests):
//
//   {
//     "manifest": 1,
//     "tool": "qbv-capture 1.2.3",
//     "image": {"path": "photo.png", "bytes": 1234567},
//     "mask": null,
//     "region": {"left": 0, "top": 0, "right": 384, "bottom": 256},
//     "checksum": "xxh128",
//     "files": [
//       {"path": "source.rgba", "bytes": 393216, "xxh128": "<32 hex digits>"},
//       ...
//     ]
//   }
//
// "manifest" is the format's version. "image" and "mask" (null without one)
// are the input files: the path as given on the command line (a byte that is
// not UTF-8 becomes U+FFFD) and the size, null when it is no plain file.
// "region" is the captured rectangle in document coordinates, right and
// bottom exclusive. "files" lists every file of the capture with its size and
// XXH128 (FileChecksum.h), in this order: the whole's source.rgba,
// selection.mask and native-result.json; for a capture in strips each strip's
// three, strips/0001/source.rgba ...; then source.png and selection.png when
// they were made (CapturePaths.h: manifestFilePaths). No other path is a
// capture's file, so none can leave the folder.
//
// The reader takes the same JSON with its keys in any order, and refuses
// anything else with one line for each thing wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/Region.h"

namespace capturefolder {

inline constexpr int manifestVersion = 1;

// An input file of the capture.
struct ManifestInput {
    std::string path;                   // as given, UTF-8
    std::optional<std::uint64_t> bytes; // none when it is not a plain file (a pipe)
};

struct ManifestFile {
    std::string path; // relative to the capture folder, '/' between its parts
    std::uint64_t bytes = 0;
    std::string xxh128;
};

struct CaptureManifest {
    std::string tool; // "qbv-capture 1.2.3"
    ManifestInput image;
    std::optional<ManifestInput> mask;
    // The tools' one region type: the text's numbers may be of any size, and
    // the reader checks each against the 32-bit range while it is still
    // 64-bit, so the 32-bit sides hold every region it takes, none empty.
    toolcommon::Region region;
    std::vector<ManifestFile> files;
};

struct ManifestReading {
    std::optional<CaptureManifest> manifest; // when the text is a manifest
    std::vector<std::string> problems;       // one line each; empty when it is
};

// Reads a manifest's text, any bytes at all: never throws for what the text
// holds.
ManifestReading readCaptureManifest(const std::string& text);

// The manifest's text, as described above.
std::string manifestText(const CaptureManifest& manifest);

} // namespace capturefolder
