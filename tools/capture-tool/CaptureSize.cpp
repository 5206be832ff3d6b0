#include "tools/capture-tool/CaptureSize.h"

namespace capturetool {

std::uint64_t captureBytes(std::uint64_t pixels, bool inStrips) {
    return 5 * pixels * (inStrips ? 2 : 1) + 4096;
}

std::uint64_t captureFiles(std::uint64_t strips) {
    // The record, the two pixel files, the manifest and the pictures; each strip's folder and files.
    return 6 + (strips > 0 ? 1 + 5 * strips : 0);
}

} // namespace capturetool
