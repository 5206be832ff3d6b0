#include "output/WriteCaptureOutputs.h"

#include "output/ResultRecord.h"
#include "output/WriteOutputFile.h"

namespace {

template <std::size_t N>
Utf16Text outputPath(const Utf16Text& directory, const char (&suffix)[N]) {
    Utf16Text path = directory;
    path.append(suffix, suffix + N - 1); // the suffix without its terminator
    return path;
}

} // namespace

void writeCaptureOutputs(const Utf16Text& outputDirectory, const CaptureRequest& request,
                         const std::uint8_t* sourcePixels, const std::uint8_t* selectionMask) {
    writeOutputFile(outputPath(outputDirectory, "/source.rgba"), sourcePixels, request.pixelCount() * 4);
    writeOutputFile(outputPath(outputDirectory, "/selection.mask"), selectionMask, request.pixelCount());
    const std::string record = formatResultRecord(request.width(), request.height());
    writeOutputFile(outputPath(outputDirectory, "/native-result.json"), record.data(), record.size());
}
