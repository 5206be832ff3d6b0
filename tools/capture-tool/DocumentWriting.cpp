/*
 * Writes the document by one of two routes, chosen by whether the decoder left interleaved
 * samples, and frees pixel memory on the way. The host's command line is built afterwards from the
 * same document, so what is freed must still leave its shape readable.
 */
#include "tools/capture-tool/DocumentWriting.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/document/DocumentFile.h"
#include "tools/document/DocumentFileMapping.h"

namespace capturetool {

hostprogram::HostCommandLine writeDocument(const CaptureOptions& options, const HostProgram& host,
                                           imaging::DecodedImage& decoded, const std::filesystem::path& documentFile) {
    document::ImageDocument& doc = decoded.document;
    if (decoded.samples) {
        document::DocumentFileMapping file(documentFile, doc);
        std::vector<std::uint8_t*> planes;
        for (std::size_t i = 0; i < doc.channelTypes.size(); ++i) planes.push_back(file.colourPlane(i));
        if (doc.transparency) planes.push_back(file.transparency());
        imaging::splitIntoPlanesReleasing(
            std::move(*decoded.samples), planes,
            [&](std::uint32_t first, std::uint32_t end) { file.reserveRows(first, end); });
        // Moving from the samples leaves the optional set; the reset makes it read as gone.
        decoded.samples.reset();
        if (doc.selection) {
            std::copy(doc.selection->begin(), doc.selection->end(), file.selection());
            // The swap frees the bytes but keeps the optional set, since has_value() below must
            // still tell that the image came with a selection.
            std::vector<std::uint8_t>().swap(*doc.selection);
        }
        file.finish();
    } else {
        document::writeDocumentFileReleasing(documentFile, doc);
    }
    hostprogram::HostCommandLine hostLine;
    hostLine.documentPath = hostPath(host, documentFile);
    hostLine.dirty = options.dirty;
    const bool wanted = options.selection == SelectionChoice::wanted ||
                        (options.selection == SelectionChoice::automatic && doc.selection.has_value());
    hostLine.selection = wanted ? hostprogram::SelectionKey::yes : hostprogram::SelectionKey::no;
    return hostLine;
}

} // namespace capturetool
