// libFuzzer target: qbv-verify's reading of a capture manifest, on arbitrary bytes, judged by
// fuzzcheck::checkCaptureManifest (fuzz/tool_readers/ToolReaderChecks.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/tool_readers/ToolReaderChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto problem =
            fuzzcheck::checkCaptureManifest(std::string_view(reinterpret_cast<const char*>(data), size))) {
        std::fprintf(stderr, "\n%s\n", problem->c_str());
        std::abort();
    }
    return 0;
}
