// libFuzzer target: the capture tool's image decoding (PNG, JPEG, TIFF, EXIF, the embedded profile's header), on
// arbitrary bytes, judged by fuzzcheck::checkDecodeImage (fuzz/tool_readers/ToolReaderChecks.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/tool_readers/ToolReaderChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto problem = fuzzcheck::checkDecodeImage(std::string_view(reinterpret_cast<const char*>(data), size))) {
        std::fprintf(stderr, "\n%s\n", problem->c_str());
        std::abort();
    }
    return 0;
}
