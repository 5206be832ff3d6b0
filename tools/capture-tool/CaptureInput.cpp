/*
 * Turns the options into a decoded document and says what it holds. decodeInput settles the image
 * and mask paths, decodes, attaches the mask, and only then describes the document, so the printed
 * line already counts the selection. The paths used are returned with it.
 */
#include "tools/capture-tool/CaptureInput.h"

#include "tools/capture-tool/ProgramFolder.h"
#include "tools/imaging/MaskImage.h"
#include "tools/imaging/Orientation.h"

namespace capturetool {

std::string describeMode(const document::ImageDocument& doc) {
    // A mode other than these three is shown by its number.
    const std::string mode = doc.imageMode == document::modeRgb         ? "RGB"
                             : doc.imageMode == document::modeCmyk      ? "CMYK"
                             : doc.imageMode == document::modeGrayscale ? "grayscale"
                                                                        : "mode " + std::to_string(doc.imageMode);
    return mode + " " + std::to_string(doc.depth) + "-bit";
}

std::string describeDocument(const document::ImageDocument& doc) {
    std::string text = std::to_string(doc.width()) + " x " + std::to_string(doc.height()) + ", " + describeMode(doc);
    if (doc.transparency) text += ", transparency";
    if (doc.selection) text += ", selection";
    if (!doc.icc.empty()) text += ", ICC profile of " + std::to_string(doc.icc.size()) + " bytes";
    return text;
}

DecodedInput decodeInput(const CaptureOptions& options, PhaseTimes& phases) {
    phases.start("decode");
    std::filesystem::path image = options.image;
    std::filesystem::path mask = options.mask;
    // A built-in sample takes the place of options.image. The RGB one also brings its own mask in
    // place of options.mask; the CMYK one leaves options.mask in force.
    if (options.sample != Sample::none) {
        const std::filesystem::path samples = programFolder() / "samples";
        image = samples / (options.sample == Sample::rgb ? "sample-rgb.png" : "sample-cmyk.tif");
        if (options.sample == Sample::rgb) {
            mask = samples / "sample-rgb-mask.png";
        }
    }
    // Interleaved, as the decoder made them: writeDocument splits them straight into the document file.
    DecodedInput input{imaging::decodeImage(image, imaging::Delivery::interleaved), image, mask};
    // A reference into `input`, so the mask attached below is part of what is returned.
    document::ImageDocument& doc = input.decoded.document;
    if (!mask.empty()) {
        imaging::attachSelectionMask(doc, mask);
    }
    // Ends the phase before its time is asked for below; the lines printed from here on are not
    // counted in it.
    phases.stop();
    printLine("image", image.string() + " (" + describeDocument(doc) + ")");
    if (imaging::orientationApplies(input.decoded.orientation)) {
        printLine("orientation", std::to_string(unsigned{input.decoded.orientation}) +
                                     " applied, as a viewer shows the image: " +
                                     imaging::describeOrientation(input.decoded.orientation));
    }
    printLine("time decode", millisecondsToOneDecimal(phases.seconds("decode")));
    return input;
}

} // namespace capturetool
