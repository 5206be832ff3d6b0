// qbv-bench-tool: the capture tool end to end. For each size it makes a
// photo-like RGBA PNG and a CMYK TIFF with a profile, runs qbv-capture on
// each (natively with --native, then through the real module under Wine when
// the Windows build is there and --native-only is not given), and prints each
// step's median time beside its floor, the libraries' own decode and encode
// of the same bytes (LibraryFloors.h), with the targets beside them. Then a
// 100-megapixel RGBA PNG (10000 x 10000, over one capture's limit, so the
// tool captures it in strips): the whole command beside its library floor,
// the decode and the pictures' encode added up. Last, the whole command
// beside the tools people use instead (PeerComparison.h) on a 24 MP JPEG, a
// 16 MP and a 100 MP RGBA PNG and a 20 MP CMYK TIFF.
//
// Its options are a table (ToolBenchOptions.cpp), which --help prints;
// scripts/bench passes one command line to it and to qbv-bench, adding
// --native-only when the Windows build or its Wine server failed.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/OptionValues.h"
#include "bench/Statistics.h"
#include "bench/TargetTally.h"
#include "bench/tool/BenchImages.h"
#include "bench/tool/LibraryFloors.h"
#include "bench/tool/PeerComparison.h"
#include "bench/tool/ToolBenchOptions.h"
#include "bench/tool/ToolRuns.h"
#include "tools/capture-folder/CaptureFiles.h"
#include "tools/capture-tool/PrivateFolder.h"
#include "tools/common/WholeFile.h"
#include "tools/version/ProgramVersion.h"

namespace fs = std::filesystem;
using namespace toolbench;

namespace {

// The side of the large case: 10000 x 10000, 100,000,000 pixels.
constexpr std::uint32_t kLargeSide = 10000;

std::vector<std::uint8_t> readWhole(const fs::path& path) {
    std::vector<std::uint8_t> bytes = toolcommon::readFileBytes(path);
    if (bytes.empty()) {
        throw std::runtime_error("cannot read " + path.string() + ": it is empty");
    }
    return bytes;
}

struct Row {
    ImageKind kind{};
    std::uint32_t side = 0;
    ToolTimes tool; // medians
    double decodeFloor = 0;
    double encodeFloor = 0;
};

Row measure(bool native, ImageKind kind, std::uint32_t side, const fs::path& image, const fs::path& work,
            int repetitions) {
    const fs::path out =
        work / ((native ? "native-" : "wine-") + std::to_string(side) + (kind == ImageKind::rgbaPng ? "-png" : "-tif"));
    fs::create_directories(out);
    std::vector<std::string> arguments{image.string(), "--out", out.string()};
    if (native) {
        arguments.insert(arguments.begin(), "--native");
    }
    const std::string program = QBV_CAPTURE_PROGRAM;
    const fs::path report = work / "tool-output.txt";
    runCaptureTool(program, arguments, report); // untimed: the files into the page cache, Wine's start warm
    const std::vector<std::uint8_t> pixels = readWhole(out / capturefolder::sourceFileName);
    const std::vector<std::uint8_t> mask = readWhole(out / capturefolder::maskFileName);
    std::vector<ToolTimes> runs;
    std::vector<double> decodeFloors;
    std::vector<double> encodeFloors;
    for (int r = 0; r < repetitions; ++r) {
        if (r % 2 == 1) {
            decodeFloors.push_back(timeLibraryDecode(kind, image));
            encodeFloors.push_back(timeLibraryEncode(pixels, mask, side));
        }
        runs.push_back(runCaptureTool(program, arguments, report));
        if (r % 2 == 0) {
            decodeFloors.push_back(timeLibraryDecode(kind, image));
            encodeFloors.push_back(timeLibraryEncode(pixels, mask, side));
        }
    }
    auto field = [&](double ToolTimes::*member) {
        std::vector<double> values;
        for (const auto& run : runs) values.push_back(run.*member);
        return median(values);
    };
    Row row;
    row.kind = kind;
    row.side = side;
    row.tool.command = field(&ToolTimes::command);
    row.tool.decode = field(&ToolTimes::decode);
    row.tool.document = field(&ToolTimes::document);
    row.tool.hostAndModule = field(&ToolTimes::hostAndModule);
    row.tool.module = field(&ToolTimes::module);
    row.tool.pictures = field(&ToolTimes::pictures);
    row.tool.verify = field(&ToolTimes::verify);
    row.decodeFloor = median(decodeFloors);
    row.encodeFloor = median(encodeFloors);
    return row;
}

std::string sizeName(std::uint32_t side) {
    return std::to_string(std::uint64_t{side} * side / (1024 * 1024)) + " MP";
}

// The three steps that have a figure beside them, "time (beside)" in ms.
struct StepColumns {
    char decode[40];
    char hostModule[40];
    char pictures[40];
};

StepColumns stepColumns(const Row& row) {
    const ToolTimes& t = row.tool;
    StepColumns columns{};
    std::snprintf(columns.decode, sizeof columns.decode, "%7.1f (%7.1f)", t.decode * 1e3, row.decodeFloor * 1e3);
    std::snprintf(columns.hostModule, sizeof columns.hostModule, "%7.1f (%7.1f)", t.hostAndModule * 1e3,
                  t.module * 1e3);
    std::snprintf(columns.pictures, sizeof columns.pictures, "%7.1f (%7.1f)", t.pictures * 1e3, row.encodeFloor * 1e3);
    return columns;
}

void printTable(bool native, const std::vector<Row>& rows, int repetitions, TargetTally& tally) {
    std::printf("\nCapture tool end to end, %s (qbv-capture%s), median of %d runs, in ms\n",
                native ? "native host program" : "the real QuillbrookvantixNative.8be under Wine",
                native ? " --native" : "", repetitions);
    std::printf("%-20s %5s  %9s  %-17s  %8s  %-17s  %-17s  %6s  %s\n", "image", "size", "command", "decode (floor)",
                "document", "host (module)", "pictures (floor)", "verify", "targets");
    for (const Row& row : rows) {
        const ToolTimes& t = row.tool;
        std::string targets;
        const std::string where = std::string(imageKindTitle(row.kind)) + " at " + sizeName(row.side) + " (" +
                                  (native ? "native" : "Wine") + ")";
        if (row.side == 4096) {
            char text[200];
            if (row.kind == ImageKind::rgbaPng) {
                const double limit = native ? 3.0 : 4.0;
                std::snprintf(text, sizeof text, "command <= %.0f %s; ", limit * 1e3,
                              tally.record(t.command <= limit, where + ": the whole command"));
            } else {
                std::snprintf(text, sizeof text, "command - module %.0f <= 1500 %s; ", (t.command - t.module) * 1e3,
                              tally.record(t.command - t.module <= 1.5, where + ": the command beyond the module"));
            }
            targets += text;
            std::snprintf(text, sizeof text, "pictures <= 1000 %s",
                          tally.record(t.pictures <= 1.0, where + ": the pictures"));
            targets += text;
        }
        const StepColumns steps = stepColumns(row);
        std::printf("%-20s %5s  %9.1f  %-17s  %8.1f  %-17s  %-17s  %6.1f  %s\n", imageKindTitle(row.kind),
                    sizeName(row.side).c_str(), t.command * 1e3, steps.decode, t.document * 1e3, steps.hostModule,
                    steps.pictures, t.verify * 1e3, targets.c_str());
    }
    std::fflush(stdout);
}

// The 100-megapixel case, natively and under Wine: the whole command beside
// its floor, the library's decode of the file and its encode of the two
// pictures added up, measured in the same run.
void printLargeTable(const std::vector<std::pair<bool, Row>>& rows, int repetitions, TargetTally& tally) {
    std::printf("\nCapture tool end to end on a 100-megapixel RGBA PNG (%u x %u, in strips), median of %d runs,"
                " in ms\n",
                kLargeSide, kLargeSide, repetitions);
    std::printf("%-8s  %9s  %9s  %-17s  %-17s  %-17s  %s\n", "run", "command", "floor", "decode (floor)",
                "host (module)", "pictures (floor)", "target");
    for (const auto& [native, row] : rows) {
        const ToolTimes& t = row.tool;
        const double floor = row.decodeFloor + row.encodeFloor;
        const StepColumns steps = stepColumns(row);
        const std::string where = std::string("the 100-megapixel RGBA PNG (") + (native ? "native" : "Wine") +
                                  "): the whole command within 1.5 x its floor";
        std::printf("%-8s  %9.1f  %9.1f  %-17s  %-17s  %-17s  command <= 1.5 x floor = %.0f: %.2f x %s\n",
                    native ? "native" : "Wine", t.command * 1e3, floor * 1e3, steps.decode, steps.hostModule,
                    steps.pictures, 1.5 * floor * 1e3, t.command / floor,
                    tally.record(t.command <= 1.5 * floor, where));
    }
    std::fflush(stdout);
}

// The peers' files, made here (the 100 MP PNG is the large case's, made
// already when that runs): a 24 MP JPEG, a 16 MP RGBA PNG, the 100 MP one,
// a 20 MP CMYK TIFF with its profile; with --quick about 1 MP of each and no
// 100 MP file unless --large is given.
std::vector<PeerFile> peerFiles(const ToolBenchOptions& options, const std::vector<std::uint8_t>& profile,
                                const fs::path& work) {
    struct Wanted {
        std::string title;
        ImageKind kind;
        std::uint32_t width, height;
        const char* name;
    };
    std::vector<Wanted> wanted;
    if (options.quick) {
        wanted = {{"1 MP RGB JPEG (quality 90)", ImageKind::rgbJpeg, 1200, 800, "peer-photo.jpg"},
                  {"1 MP RGBA PNG", ImageKind::rgbaPng, 1024, 1024, "peer-rgba-small.png"},
                  {"1 MP CMYK TIFF + profile", ImageKind::cmykTiff, 1216, 816, "peer-cmyk.tif"}};
    } else {
        wanted = {{"24 MP RGB JPEG (quality 90)", ImageKind::rgbJpeg, 6000, 4000, "peer-photo.jpg"},
                  {"16 MP RGBA PNG", ImageKind::rgbaPng, 4096, 4096, "peer-rgba-small.png"},
                  {"20 MP CMYK TIFF + profile", ImageKind::cmykTiff, 5472, 3648, "peer-cmyk.tif"}};
    }
    if (options.large) {
        wanted.insert(wanted.begin() + 2,
                      Wanted{"100 MP RGBA PNG", ImageKind::rgbaPng, kLargeSide, kLargeSide, "image-large.png"});
    }
    std::vector<PeerFile> files;
    for (const Wanted& want : wanted) {
        const fs::path image = work / want.name;
        if (!fs::exists(image)) {
            std::fprintf(stderr, "making the %s\n", want.title.c_str());
            makeBenchImage(want.kind, want.width, want.height, profile, image);
        }
        files.push_back(PeerFile{want.title, want.kind, want.width, want.height, image});
    }
    return files;
}

int run(const ToolBenchOptions& options) {
    const std::vector<std::uint8_t> profile = readWhole(options.cmykProfile);
    const capturetool::PrivateFolder work(options.directory, "qbv-bench-tool");
    const bool wine = fs::exists(QBV_WINDOWS_HOST_PROGRAM);
    std::printf("Quillbrookvantix capture tool benchmark: qbv-capture end to end on generated images\n");
    std::printf("%d repetitions; images and captures in %s; CMYK profile %s\n", options.repetitions,
                work.path().c_str(), options.cmykProfile.c_str());
    std::printf("command: the whole qbv-capture command, start to exit; the steps as the tool times them, with\n"
                "the floor beside: decode = the library alone reading the file into one buffer; host = the host\n"
                "program start to exit, beside it the module's own PluginMain call; pictures = zlib alone\n"
                "compressing the two files' bytes at level 1 in the encoder's bands, all side by side\n");
    std::fflush(stdout);

    std::vector<std::pair<ImageKind, std::uint32_t>> cases;
    for (const std::uint32_t side : options.sizedCases ? options.sides : std::vector<std::uint32_t>{}) {
        for (const ImageKind kind : {ImageKind::rgbaPng, ImageKind::cmykTiff}) {
            cases.emplace_back(kind, side);
        }
    }
    auto imageOf = [&](ImageKind kind, std::uint32_t side) {
        return work.path() / ("image-" + std::to_string(side) + (kind == ImageKind::rgbaPng ? ".png" : ".tif"));
    };
    for (const auto& [kind, side] : cases) {
        std::fprintf(stderr, "making the %s of %u x %u\n", imageKindTitle(kind), side, side);
        makeBenchImage(kind, side, profile, imageOf(kind, side));
    }
    if (options.large) {
        std::fprintf(stderr, "making the %s of %u x %u\n", imageKindTitle(ImageKind::rgbaPng), kLargeSide, kLargeSide);
        makeBenchImage(ImageKind::rgbaPng, kLargeSide, profile, work.path() / "image-large.png");
    }
    TargetTally tally;
    std::vector<std::pair<bool, Row>> largeRows;
    for (const bool native : {true, false}) {
        if (!native && options.nativeOnly) {
            std::printf("\nUnder Wine: not measured (--native-only)\n");
            continue;
        }
        if (!native && !wine) {
            std::printf("\nUnder Wine: not measured, %s is not built\n", QBV_WINDOWS_HOST_PROGRAM);
            continue;
        }
        if (options.large && options.largeTable) {
            std::fprintf(stderr, "running qbv-capture%s on the 100-megapixel RGBA PNG\n", native ? " --native" : "");
            largeRows.emplace_back(native, measure(native, ImageKind::rgbaPng, kLargeSide,
                                                   work.path() / "image-large.png", work.path(), options.repetitions));
        }
        if (cases.empty()) {
            continue;
        }
        std::vector<Row> rows;
        for (const auto& [kind, side] : cases) {
            std::fprintf(stderr, "running qbv-capture%s on the %s of %u x %u\n", native ? " --native" : "",
                         imageKindTitle(kind), side, side);
            rows.push_back(measure(native, kind, side, imageOf(kind, side), work.path(), options.repetitions));
        }
        printTable(native, rows, options.repetitions, tally);
    }
    if (options.large && options.largeTable) {
        printLargeTable(largeRows, options.repetitions, tally);
    } else if (options.largeTable) {
        std::printf("\nThe 100-megapixel RGBA PNG: not measured (--quick or --large no)\n");
    }
    if (options.peers) {
        comparePeers(
            peerFiles(options, profile, work.path()),
            PeerRunOptions{options.repetitions, !options.nativeOnly && wine, work.path(), profile, !options.quick},
            tally);
    } else {
        std::printf("\nBeside the tools people use instead: not measured (--peers no)\n");
    }
    std::printf("\n");
    for (const auto& what : tally.missed()) {
        std::printf("missed: %s\n", what.c_str());
    }
    std::printf("tool benchmark done: %d of %d targets met\n", tally.met(), tally.total());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (programversion::printVersionIfAsked(argc, argv, "qbv-bench-tool")) {
        return 0;
    }
    ToolBenchOptions options;
    try {
        options = parseToolBenchOptions(argc, argv);
    } catch (const toolcommon::OptionError& bad) {
        std::fprintf(stderr, "qbv-bench-tool: %s (--help for the options)\n", bad.what());
        return 2;
    }
    if (options.help) {
        std::printf("%s", toolBenchUsage().c_str());
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "tool benchmark failed: %s\n", failure.what());
        return 1;
    }
}
