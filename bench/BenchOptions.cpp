#include "bench/BenchOptions.h"

#include <stdexcept>
#include <string_view>

#include "bench/OptionValues.h"

namespace {

std::vector<CaptureKind> parseKinds(std::string_view list) {
    std::vector<CaptureKind> kinds;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const auto kind = captureKindFromKey(list.substr(0, comma));
        if (!kind) {
            throw std::invalid_argument("cases are rgb, cmyk-host or cmyk-profile, not " +
                                        std::string(list.substr(0, comma)));
        }
        kinds.push_back(*kind);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    if (kinds.empty()) {
        throw std::invalid_argument("--cases needs at least one case");
    }
    return kinds;
}

} // namespace

const char* benchUsage() {
    return "usage: qbv-bench [--quick] [--repetitions N] [--sizes 1,4,16] [--cases rgb,cmyk-host,cmyk-profile]\n"
           "                 [--no-memory] [--directory DIR] [--cmyk-profile FILE]";
}

std::string defaultCmykProfile() {
#if defined(_WIN32)
    return "Z:" QBV_CMYK_PROFILE; // under Wine: the file is on the Linux side
#else
    return QBV_CMYK_PROFILE;
#endif
}

BenchOptions parseBenchOptions(int argc, char** argv) {
    BenchOptions options;
    bool sizesGiven = false;
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const auto value = [&](int ahead) -> std::string_view {
            if (i + ahead >= argc) {
                throw std::invalid_argument(std::string(word) + " needs a value");
            }
            return argv[i + ahead];
        };
        if (word == "--quick") {
            options.quick = true;
        } else if (word == "--repetitions") {
            options.repetitions = parsePositive(value(1), "--repetitions");
            repetitionsGiven = true;
            ++i;
        } else if (word == "--sizes") {
            options.sides = parseSizes(value(1));
            sizesGiven = true;
            ++i;
        } else if (word == "--cases") {
            options.kinds = parseKinds(value(1));
            ++i;
        } else if (word == "--no-memory") {
            options.measureMemory = false;
        } else if (word == "--directory") {
            options.directory = value(1);
            ++i;
        } else if (word == "--cmyk-profile") {
            options.cmykProfile = value(1);
            ++i;
        } else if (word == "--probe-memory") {
            MemoryProbeRequest probe;
            const auto kind = captureKindFromKey(value(1));
            if (!kind) {
                throw std::invalid_argument("unknown case " + std::string(value(1)));
            }
            probe.kind = *kind;
            probe.side = parsePositive(value(2), "--probe-memory");
            const std::string_view runner = value(3);
            if (runner != "module" && runner != "floor") {
                throw std::invalid_argument("--probe-memory runs the module or the floor");
            }
            probe.runner = runner == "module" ? Runner::module : Runner::floor;
            probe.resultFile = value(4);
            options.probe = probe;
            i += 4;
        } else {
            throw std::invalid_argument("unknown argument " + std::string(word));
        }
    }
    if (options.quick) {
        if (!sizesGiven) {
            options.sides = {kQuickSide};
        }
        if (!repetitionsGiven) {
            options.repetitions = kQuickRepetitions;
        }
    }
    if (options.cmykProfile.empty()) {
        options.cmykProfile = defaultCmykProfile();
    }
    return options;
}
