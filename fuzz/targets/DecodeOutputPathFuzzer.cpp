// libFuzzer target: the module's decodeOutputPath on arbitrary bytes, which
// must agree with the path rules on every input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/decode_output_path/DecodeOutputPathCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view encoded(reinterpret_cast<const char*>(data), size);
    if (const auto problem = fuzzcheck::checkDecodeOutputPath(encoded)) {
        std::fprintf(stderr, "\n%s\n", problem->c_str());
        std::abort();
    }
    return 0;
}
