// libFuzzer target: whole start calls of the module through the simulated
// host, the document, request, host faults and colour engine all chosen by
// the input, each judged against what the rules say it must do.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "entry/PluginMain.h"
#include "fuzz/start_call/StartCallCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzcheck::StartCallCheck check;
    const fuzzcheck::StartCallVerdict verdict =
        check.check(std::string_view(reinterpret_cast<const char*>(data), size), &PluginMain);
    if (!verdict.ran) {
        return -1; // the input could lead outside the run directory: not run, not kept
    }
    if (!verdict.problems.empty()) {
        std::fprintf(stderr, "\n%s\n", fuzzcheck::describe(verdict).c_str());
        std::abort();
    }
    return 0;
}
