/*
 * Writes the two finished buffers and then the record that announces them, relying on the
 * exception from a failed write to skip what follows.
 */
#include "output/WriteCaptureOutputs.h"

#include "output/OutputFilePath.h"
#include "output/ResultRecord.h"
#include "output/WriteOutputFile.h"

void writeCaptureOutputs(const Utf16Text& outputDirectory, const CaptureRequest& request,
                         const std::uint8_t* sourcePixels, const std::uint8_t* selectionMask) {
    // Four bytes per pixel here, against one in the mask.
    writeOutputFile(outputFilePath(outputDirectory, "source.rgba"), sourcePixels, request.pixelCount() * 4);
    writeOutputFile(outputFilePath(outputDirectory, "selection.mask"), selectionMask, request.pixelCount());
    const std::string record = formatResultRecord(request.width(), request.height());
    writeOutputFile(outputFilePath(outputDirectory, "native-result.json"), record.data(), record.size());
}
