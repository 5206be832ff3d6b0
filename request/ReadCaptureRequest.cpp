#include "request/ReadCaptureRequest.h"

#include <cstring>
#include <memory>

#include "common/CaptureFailure.h"
#include "common/HostResult.h"
#include "request/RequestKeys.h"

namespace {

std::string readOutputDirectory(const PSActionDescriptorProcs* suite, PIActionDescriptor descriptor) {
    std::uint32_t length = 0;
    checkHostResult(suite->GetStringLength(descriptor, keyOutputDirectory, &length), "Output path length");
    if (length < 1 || length > kMaxEncodedOutputPathBytes) {
        throw CaptureFailure("Invalid output path length");
    }
    const std::uint32_t capacity = length + 1;
    const auto buffer = std::make_unique<char[]>(capacity);
    checkHostResult(suite->GetString(descriptor, keyOutputDirectory, buffer.get(), capacity), "Output path");
    // The text ends at the first NUL, which may come before `length`, and the
    // last byte is always one since the host may fill the buffer exactly.
    buffer[length] = '\0';
    std::string text(buffer.get(), std::strlen(buffer.get()));
    // The length rule holds for the text delivered too, which cannot be
    // longer than `length`. An empty one (a NUL first, or nothing written
    // into the zeroed buffer) would make the output paths "/source.rgba" and
    // the rest, at the root of the file system.
    if (text.empty()) {
        throw CaptureFailure("Invalid output path length");
    }
    return text;
}

CaptureRegion readRegion(const PSActionDescriptorProcs* suite, PIActionDescriptor descriptor) {
    CaptureRegion region{};
    checkHostResult(suite->GetInteger(descriptor, keyLeft, &region.left), "Left");
    checkHostResult(suite->GetInteger(descriptor, keyTop, &region.top), "Top");
    checkHostResult(suite->GetInteger(descriptor, keyRight, &region.right), "Right");
    checkHostResult(suite->GetInteger(descriptor, keyBottom, &region.bottom), "Bottom");
    return region;
}

// The region must lie inside the document's bounds, at least 1 x 1 and at
// most kMaxCapturePixels; nothing is clipped.
void validateRegion(const CaptureRegion& region, const VRect& bounds) {
    // Exact differences: two 32-bit coordinates always differ by less than 2^32.
    const std::int64_t width = std::int64_t{region.right} - region.left;
    const std::int64_t height = std::int64_t{region.bottom} - region.top;
    const bool valid = width >= 1 && height >= 1 &&
                       static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxCapturePixels &&
                       region.left >= bounds.left && region.top >= bounds.top && region.right <= bounds.right &&
                       region.bottom <= bounds.bottom;
    if (!valid) {
        throw CaptureFailure("Capture region invalid or too large");
    }
}

void validateDocument(const ReadImageDocumentDesc& document) {
    const bool supportedMode = document.imageMode == plugInModeRGBColor || document.imageMode == plugInModeCMYKColor;
    if (!supportedMode || document.depth != 8) {
        throw CaptureFailure("Native capture requires RGB or CMYK 8-bit");
    }
}

bool readIncludeSelection(const PSActionDescriptorProcs* suite, PIActionDescriptor descriptor) {
    Boolean present = 0;
    checkHostResult(suite->HasKey(descriptor, keyIncludeSelection, &present), "Selection flag");
    Boolean include = 1;
    if (present != 0) {
        checkHostResult(suite->GetBoolean(descriptor, keyIncludeSelection, &include), "Selection state");
    }
    return include != 0;
}

} // namespace

CaptureRequest readCaptureRequest(ExportRecord* exportRecord, const PSActionDescriptorProcs* descriptorSuite,
                                  ReadableDescriptor& readableDescriptor) {
    const PIDescriptorParameters* parameters = exportRecord->descriptorParameters;
    if (parameters == nullptr || parameters->descriptor == nullptr) {
        throw CaptureFailure("Missing capture request");
    }
    checkHostResult(descriptorSuite->HandleToDescriptor(parameters->descriptor, readableDescriptor.put()),
                    "Read request");
    const PIActionDescriptor descriptor = readableDescriptor.get();

    // The script's value for the host's dirty flag goes to the record at once,
    // so that it holds whatever fails later.
    Boolean markDirty = 1;
    checkHostResult(descriptorSuite->GetBoolean(descriptor, keyMarkDirty, &markDirty), "Saved state");
    exportRecord->dirty = markDirty;

    CaptureRequest request;

    request.encodedOutputPath = readOutputDirectory(descriptorSuite, descriptor);

    const ReadImageDocumentDesc& document = *exportRecord->documentInfo;
    request.region = readRegion(descriptorSuite, descriptor);
    validateRegion(request.region, document.bounds);
    validateDocument(document);

    request.includeSelection = readIncludeSelection(descriptorSuite, descriptor);
    if (request.includeSelection && document.selection == nullptr) {
        throw CaptureFailure("Selection port unavailable");
    }
    return request;
}
