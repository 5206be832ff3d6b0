/*
 * Times the tool in up to four ways beside three other programs on the same images, prints a table
 * for each image and records the targets' verdicts in the tally. For each file, waysFor builds the
 * list of commands, an untimed round runs and compares them, the timed rounds fill each Way with
 * samples, and the medians are then printed and judged. The order of that list is relied on: the
 * first entry's output is the reference for the byte comparison, and the peers are the last three.
 * A failing peer is dropped from its table, while a failing tool run ends the whole comparison
 * with an exception.
 */
#include "bench/tool/PeerComparison.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "bench/ColorEngineTransform.h"
#include "bench/Statistics.h"
#include "bench/tool/MeasuredRun.h"
#include "bench/tool/ToolRuns.h"
#include "color/ColorEncoding.h"

namespace fs = std::filesystem;

namespace toolbench {
namespace {

// The peers' programs: Debian's own, by full path, so that nothing earlier
// on PATH stands in for them; Pillow through Debian's python3, which has it.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kVips = "/usr/bin/vips";
// With -c, sys.argv[0] is "-c" itself, so the image is argv[1] and the output argv[2].
constexpr const char* kPillowScript = "import sys\n"
                                      "from PIL import Image\n"
                                      "with open(sys.argv[2], 'wb') as out:\n"
                                      "    out.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\n";

// The values 0, 1 and 2 serve as indexes: into the peers' medians, for the three ratio columns and
// for a peer's place at the end of the list of ways. This order, kPeers and the table's headings
// must change together.
enum class Peer { convert, pillow, vips };
constexpr Peer kPeers[] = {Peer::convert, Peer::pillow, Peer::vips};

const char* peerName(Peer peer) {
    switch (peer) {
    case Peer::convert: return "convert";
    case Peer::pillow: return "Pillow";
    case Peer::vips: break;
    }
    return "vips";
}

// One command of a row: the tool in one of its four ways, or a peer.
struct Way {
    std::string title;
    // Decides which fields count: `native`, `pictures` and `steps` matter for the tool, `peer` for
    // the others. A tool's `peer` keeps its default, so test this flag first.
    bool tool = false;
    bool native = true;
    bool pictures = false;
    Peer peer = Peer::convert;
    MeasuredCommand command;
    fs::path output;   // the RGBA bytes it writes
    // Empty for the tool's own ways. For a peer it may also say why there is nothing to compare:
    // not installed, or the first line of its failure.
    std::string bytes; // how its bytes compare with the tool's
    // One entry for each timed run, in step with `peaks` and, for the tool, with `steps`. The
    // untimed run adds none.
    std::vector<double> seconds;
    std::vector<double> peaks;
    std::vector<ToolTimes> steps;
};

bool peerInstalled(Peer peer) {
    switch (peer) {
    case Peer::convert: return ::access(kConvert, X_OK) == 0;
    case Peer::vips: return ::access(kVips, X_OK) == 0;
    case Peer::pillow: break;
    }
    // python3 alone is not enough, so a short process must also import PIL and exit with 0. It is
    // not started where python3 is missing.
    return ::access(kPython, X_OK) == 0 &&
           std::system((std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0;
}

// The peer's command for the file, or nothing where it has none that writes RGBA bytes.
std::vector<std::string> peerArguments(Peer peer, const PeerFile& file, const fs::path& out) {
    const std::string image = file.image.string();
    switch (peer) {
    // The "RGBA:" prefix sets the raw format whatever the file's extension, and the depth of 8
    // makes it one byte a channel.
    case Peer::convert: return {kConvert, image, "-depth", "8", "RGBA:" + out.string()};
    case Peer::pillow: return {kPython, "-c", kPillowScript, image, out.string()};
    case Peer::vips: break;
    }
    // vips writes the bands it has: an opaque alpha band joined to RGB, the
    // RGBA as it is; CMYK through the embedded profile to sRGB (three bands).
    switch (file.kind) {
    case ImageKind::rgbJpeg: return {kVips, "bandjoin_const", image, out.string(), "255"};
    case ImageKind::rgbaPng: return {kVips, "copy", image, out.string()};
    case ImageKind::cmykTiff: break;
    }
    // Three bands are 3 bytes a pixel against the 4 of RGBA, so for this kind compareBytes reports
    // a different size: for 1,000 pixels, 3,000 bytes, not 4,000.
    return {kVips, "icc_transform", image, out.string(), "srgb", "--embedded"};
}

// The short form shown in the table. It repeats the choices of peerArguments by hand, so a changed
// command needs a changed title.
const char* peerCommandTitle(Peer peer, ImageKind kind) {
    switch (peer) {
    case Peer::convert: return "convert FILE -depth 8 RGBA:OUT";
    case Peer::pillow: return "Pillow open().convert(\"RGBA\")";
    case Peer::vips: break;
    }
    return kind == ImageKind::rgbJpeg   ? "vips bandjoin_const 255"
           : kind == ImageKind::rgbaPng ? "vips copy OUT.raw"
                                        : "vips icc_transform srgb";
}

// "same" when the two files hold the same bytes, else how they differ.
std::string compareBytes(const fs::path& mine, const fs::path& theirs) {
    std::ifstream a(mine, std::ios::binary);
    std::ifstream b(theirs, std::ios::binary);
    std::error_code error;
    const std::uintmax_t sizeA = fs::file_size(mine, error);
    const std::uintmax_t sizeB = fs::file_size(theirs, error);
    // The second file_size call overwrites the first one's error, so a missing first file is
    // caught here by its stream, which did not open.
    if (error || !a || !b) {
        return "not compared (no file)";
    }
    if (sizeA != sizeB) {
        return "DIFFERENT: " + std::to_string(sizeB) + " bytes, not " + std::to_string(sizeA);
    }
    std::vector<char> bufferA(std::size_t{1} << 20);
    std::vector<char> bufferB(bufferA.size());
    std::uint64_t differing = 0;
    std::uint64_t first = 0;
    std::uint64_t at = 0;
    // A short read sets the stream's end and fail flags, so the loop ends after the last partial
    // piece has been compared. Files of 2.5 MiB take passes of 1, 1 and 0.5 MiB; at an exact
    // multiple of the buffer, one more pass gets 0 bytes.
    while (a && b) {
        a.read(bufferA.data(), static_cast<std::streamsize>(bufferA.size()));
        b.read(bufferB.data(), static_cast<std::streamsize>(bufferB.size()));
        const auto got = static_cast<std::size_t>(std::min(a.gcount(), b.gcount()));
        for (std::size_t i = 0; i < got; ++i) {
            if (bufferA[i] != bufferB[i]) {
                // `at` is the offset of the buffer's start in the file, and the first offset is
                // set just while the count is still 0: differences at 10 and 20 give a count of 2
                // and a first of 10.
                first = differing == 0 ? at + i : first;
                ++differing;
            }
        }
        at += got;
    }
    if (differing == 0) {
        return "same";
    }
    return "DIFFERENT: " + std::to_string(differing) + " bytes differ, the first at " + std::to_string(first);
}

// A file that isn't there is no error, and a removal that fails is passed over in silence as well.
void removeFile(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
}

// The colour engine's own time for the file's pixels: the native engine's
// transform from the embedded profile to sRGB (as the module makes it) over
// every pixel, in the module's chunks of 8,192 colours, the TranslateColors
// calls alone timed (the colours are encoded between them, untimed).
double engineSeconds(const PeerFile& file, const std::vector<std::uint8_t>& profile,
                     const std::vector<std::uint8_t>& samples) {
    // Built before the clock is first read, so that setting up the transform is not part of the
    // result.
    const ColorEngineTransform transform(profile.data(), static_cast<std::int32_t>(profile.size()));
    constexpr std::size_t kChunk = 8192;
    std::vector<icm::Color> input(kChunk);
    std::vector<icm::Color> output(kChunk);
    // Widened before the multiplication, which could overflow in 32 bits. `samples` must hold 4
    // bytes for each of these pixels.
    const std::size_t pixels = std::size_t{file.width} * file.height;
    std::chrono::steady_clock::duration spent{};
    for (std::size_t start = 0; start < pixels; start += kChunk) {
        // The last chunk may be short: 20,000 pixels go as 8,192, 8,192 and 3,616.
        const std::size_t count = std::min(kChunk, pixels - start);
        for (std::size_t i = 0; i < count; ++i) {
            // The TIFF's ink values (0 no ink) are what the host delivers inverted (255 no ink).
            const std::uint8_t* ink = samples.data() + (start + i) * 4;
            input[i].cmyk.cyan = encodeInk(static_cast<std::uint8_t>(255 - ink[0]));
            input[i].cmyk.magenta = encodeInk(static_cast<std::uint8_t>(255 - ink[1]));
            input[i].cmyk.yellow = encodeInk(static_cast<std::uint8_t>(255 - ink[2]));
            input[i].cmyk.black = encodeInk(static_cast<std::uint8_t>(255 - ink[3]));
        }
        const auto begin = std::chrono::steady_clock::now();
        transform.translate(input.data(), static_cast<std::uint32_t>(count), output.data());
        spent += std::chrono::steady_clock::now() - begin;
    }
    return std::chrono::duration<double>(spent).count();
}

// Builds the commands in a fixed order: native without and with pictures, the same two under Wine
// if asked for, then the peers as in kPeers. That makes 7 entries, or 5 without Wine. measureFile
// takes entry 0 as the reference and counts the peers from the end.
std::vector<Way> waysFor(const PeerFile& file, const PeerRunOptions& options, const fs::path& folder) {
    std::vector<Way> ways;
    for (const bool native : {true, false}) {
        if (!native && !options.wine) {
            continue;
        }
        for (const bool pictures : {false, true}) {
            Way way;
            way.tool = true;
            way.native = native;
            way.pictures = pictures;
            way.title =
                std::string("qbv-capture") + (native ? " --native" : " (Wine)") + (pictures ? "" : " --no-pictures");
            const std::string name = std::string(native ? "native" : "wine") + (pictures ? "-pictures" : "");
            // A folder for each way, so that one way's source.rgba does not overwrite another's.
            const fs::path out = folder / ("out-" + name);
            fs::create_directories(out);
            way.output = out / "source.rgba";
            way.command.argv = {QBV_CAPTURE_PROGRAM};
            if (native) way.command.argv.emplace_back("--native");
            if (!pictures) way.command.argv.emplace_back("--no-pictures");
            way.command.argv.insert(way.command.argv.end(), {file.image.string(), "--out", out.string()});
            way.command.scratchPrefix = "qbv-capture-"; // the document's folder (qbv-capture's PrivateFolder)
            ways.push_back(std::move(way));
        }
    }
    for (const Peer peer : kPeers) {
        Way way;
        way.peer = peer;
        way.title = peerCommandTitle(peer, file.kind);
        // vips picks the output format from the file's suffix; ".raw" makes it write the bare
        // samples.
        way.output = folder / (std::string("peer-") + peerName(peer) + ".raw");
        way.command.argv = peerArguments(peer, file, way.output);
        ways.push_back(std::move(way));
    }
    // The ways can share these two files because they run one at a time: each run truncates them,
    // and runMeasured has read the output before it returns.
    for (Way& way : ways) {
        way.command.outputFile = folder / "stdout.txt";
        way.command.errorsFile = folder / "stderr.txt";
    }
    return ways;
}

// Runs the way once and keeps the numbers if `timed`. A peer's old output goes first, so that a
// peer that exits with 0 but writes nothing can't have an earlier run's bytes taken for its own.
// The exception of a failed run passes through to the caller.
void runOnce(Way& way, bool timed) {
    if (!way.tool) {
        removeFile(way.output);
    }
    const MeasuredRun run = runMeasured(way.command);
    if (timed) {
        way.seconds.push_back(run.seconds);
        way.peaks.push_back(static_cast<double>(run.peakBytes));
        if (way.tool) {
            way.steps.push_back(parseToolTimes(run.output));
        }
    }
}

// The member pointer picks the step, so one function gives the median of any of them. Each step
// gets its own median, so the printed steps may come from different runs and need not add up to
// the median total.
double medianOf(const std::vector<ToolTimes>& steps, double ToolTimes::*member) {
    std::vector<double> values;
    for (const auto& step : steps) values.push_back(step.*member);
    return median(values);
}

// An empty time means that this way has no timed run; its peak then stays 0 and must not be used.
struct RowResult {
    std::optional<double> nativeBare; // medians in seconds, where measured
    std::optional<double> nativePictures;
    double nativeBarePeak = 0;
    double nativePicturesPeak = 0;
};

RowResult measureFile(const PeerFile& file, const PeerRunOptions& options, TargetTally& tally) {
    const fs::path folder = options.work / ("peers-" + file.image.stem().string());
    fs::create_directories(folder);
    std::vector<Way> ways = waysFor(file, options, folder);
    std::vector<bool> installed;
    // Runs parallel to `ways`, index for index. Asked once here, so that the check for Pillow,
    // which starts a process, stays out of the timed rounds.
    for (const Way& way : ways) installed.push_back(way.tool || peerInstalled(way.peer));

    // One untimed run of each (the file into the page cache, Wine warm), the bytes compared.
    std::fprintf(stderr, "peers: %s, an untimed run of each\n", file.title.c_str());
    // In list order, so that the reference output of ways[0] exists before the first peer is
    // compared with it.
    for (std::size_t i = 0; i < ways.size(); ++i) {
        if (!installed[i]) {
            ways[i].bytes = "not installed (scripts/install-deps --bench)";
            continue;
        }
        try {
            runOnce(ways[i], false);
        } catch (const std::runtime_error& failure) {
            // Without the tool's numbers there is nothing to compare, so its failure goes up to
            // the caller. A peer's failure only takes it out of the timed rounds and leaves the
            // reason in its row.
            if (ways[i].tool) {
                throw;
            }
            installed[i] = false;
            std::string text = failure.what();
            ways[i].bytes = "FAILED: " + text.substr(0, text.find('\n'));
            continue;
        }
        if (!ways[i].tool) {
            ways[i].bytes = compareBytes(ways[0].output, ways[i].output);
        }
    }
    // The CMYK file's engine time, measured between the commands' runs.
    std::vector<std::uint8_t> cmykSamples;
    std::vector<double> engine;
    if (file.kind == ImageKind::cmykTiff) {
        // Stays empty for the other kinds, which is also how the rounds below know that there is
        // no engine time to measure.
        cmykSamples = photoLikeSamples(file.width, file.height, 4, false);
    }
    for (int r = 0; r < options.repetitions; ++r) {
        std::fprintf(stderr, "peers: %s, round %d of %d\n", file.title.c_str(), r + 1, options.repetitions);
        // Each round starts one command further on, so that none always follows the same one.
        for (std::size_t k = 0; k < ways.size(); ++k) {
            // With 7 ways, round 0 runs 0 to 6 and round 1 runs 1 to 6, then 0. A peer that is not
            // installed is skipped without changing the order of the rest.
            const std::size_t i = (k + static_cast<std::size_t>(r)) % ways.size();
            if (installed[i]) {
                runOnce(ways[i], true);
            }
        }
        // Once in each round, so that the engine's median comes from the same stretch of time as
        // the commands' medians.
        if (!cmykSamples.empty()) {
            engine.push_back(engineSeconds(file, options.cmykProfile, cmykSamples));
        }
    }

    const double pixels = double(file.width) * file.height;
    std::printf("\n%s (%u x %u, %.1f megapixels, %s), median of %d runs each\n", file.title.c_str(), file.width,
                file.height, pixels / 1e6, file.image.filename().c_str(), options.repetitions);
    std::printf("  %-36s %9s %8s %5s  %9s %9s %9s  %-8s %s\n", "command", "ms", "peak MB", "B/px", "x convert",
                "x Pillow", "x vips", "bytes", "tool's steps, ms");
    // Filled in a pass of its own: the tool's rows are printed first and already need the peers'
    // medians for their ratios.
    std::optional<double> peerMedian[3];
    for (std::size_t i = 0; i < ways.size(); ++i) {
        if (!ways[i].tool && installed[i] && !ways[i].seconds.empty()) {
            peerMedian[static_cast<int>(ways[i].peer)] = median(ways[i].seconds);
        }
    }
    RowResult result;
    std::optional<double> wineOf[2];
    for (std::size_t i = 0; i < ways.size(); ++i) {
        const Way& way = ways[i];
        if (!installed[i] || way.seconds.empty()) {
            std::printf("  %-36s %9s %8s %5s  %9s %9s %9s  %s\n", way.title.c_str(), "-", "-", "-", "", "", "",
                        way.bytes.c_str());
            continue;
        }
        const double time = median(way.seconds);
        const double peak = median(way.peaks);
        // Zeroed, so that a ratio without a median, and each ratio in a peer's own row, prints as
        // a blank. A tool at 300 ms against a peer at 400 ms shows 0.75; below 1 the tool is
        // faster.
        char ratios[3][16] = {};
        for (int p = 0; p < 3; ++p) {
            if (way.tool && peerMedian[p]) {
                std::snprintf(ratios[p], sizeof ratios[p], "%.2f", time / *peerMedian[p]);
            }
        }
        std::string steps;
        if (way.tool) {
            char text[200];
            // The pointer from c_str() leads into a temporary string, which lives until the end of
            // this whole call, so it must be used within it. A text longer than the buffer would
            // be cut, not overrun it.
            std::snprintf(
                text, sizeof text, "decode %.0f, document %.0f, host %.0f (module %.0f), join %.0f%s",
                medianOf(way.steps, &ToolTimes::decode) * 1e3, medianOf(way.steps, &ToolTimes::document) * 1e3,
                medianOf(way.steps, &ToolTimes::hostAndModule) * 1e3, medianOf(way.steps, &ToolTimes::module) * 1e3,
                medianOf(way.steps, &ToolTimes::join) * 1e3,
                way.pictures ? (", pictures " +
                                std::to_string(static_cast<int>(medianOf(way.steps, &ToolTimes::pictures) * 1e3)))
                                   .c_str()
                             : "");
            steps = text;
            if (way.native) {
                (way.pictures ? result.nativePictures : result.nativeBare) = time;
                (way.pictures ? result.nativePicturesPeak : result.nativeBarePeak) = peak;
            } else {
                // Index 0 is without pictures, 1 with them. Wine's times are needed just for the
                // targets below, so they are not part of the result.
                wineOf[way.pictures ? 1 : 0] = time;
            }
        }
        // MB here is 1,000,000 bytes: a peak of 96 MB over 24 million pixels prints as 96.0 and
        // 4.00 bytes a pixel.
        std::printf("  %-36s %9.1f %8.1f %5.2f  %9s %9s %9s  %-8s %s\n", way.title.c_str(), time * 1e3, peak / 1e6,
                    peak / pixels, ratios[0], ratios[1], ratios[2], way.tool ? "" : way.bytes.c_str(), steps.c_str());
    }

    // These raw files are large: 24 million RGBA pixels are 96 MB. They are no longer needed once
    // compared; the tool's own outputs stay.
    for (const Way& way : ways) {
        if (!way.tool) removeFile(way.output);
    }

    // The targets.
    if (!options.judge) {
        // The medians still go back to the caller, so the growth lines can be printed without any
        // verdicts.
        std::printf("  targets: not judged on files this small (--quick)\n");
        std::fflush(stdout);
        return result;
    }
    const std::string where = file.title;
    if (file.kind != ImageKind::cmykTiff) {
        std::optional<double> fastest;
        std::string fastestName;
        // The yardstick is the faster of these two, and only one that gave the same bytes as the
        // tool, so that a program doing different work doesn't set the limit. vips has its ratio
        // column but sets no target.
        for (const Peer peer : {Peer::convert, Peer::pillow}) {
            // The peers are the last three entries: of 7 ways, convert is at 4 and Pillow at 5; of
            // 5 ways, at 2 and 3.
            const std::size_t index = ways.size() - 3 + static_cast<std::size_t>(peer);
            if (peerMedian[static_cast<int>(peer)] && ways[index].bytes == "same" &&
                (!fastest || *peerMedian[static_cast<int>(peer)] < *fastest)) {
                fastest = peerMedian[static_cast<int>(peer)];
                fastestName = peerName(peer);
            }
        }
        if (!fastest) {
            std::printf("  targets against the peers: none (no peer among convert and Pillow gave the same bytes)\n");
        } else {
            // The limit is a multiple of the fastest peer's median: with 400 ms, 400 ms without
            // pictures and 600 ms with them.
            for (const auto& [time, limit, what] : {std::tuple{result.nativeBare, 1.0, "native without pictures"},
                                                    std::tuple{result.nativePictures, 1.5, "native with pictures"}}) {
                if (time) {
                    // The call to record sits among the arguments: it takes the verdict into the
                    // tally and returns the text printed at the end of the line. to_string(1.5) is
                    // "1.500000", cut to "1.50" for the target's name.
                    std::printf("  target: %s <= %.2f x %s (%.0f ms): %.2f x %s\n", what, limit, fastestName.c_str(),
                                *fastest * 1e3, *time / *fastest,
                                tally.record(*time <= limit * *fastest, where + ": " + what + " within " +
                                                                            std::to_string(limit).substr(0, 4) + " x " +
                                                                            fastestName));
                }
            }
        }
    } else {
        const double engineTime = median(engine);
        std::printf("  the colour engine's own time for these pixels (native engine, chunks of 8,192): %.1f ms\n",
                    engineTime * 1e3);
        // The whole command, start to exit, is held against the transform calls alone: with 1,000
        // ms in the engine, 50 ms are left for everything else the tool does.
        if (result.nativeBare) {
            std::printf("  target: native without pictures <= 1.05 x the engine's own time: %.2f x %s\n",
                        *result.nativeBare / engineTime,
                        tally.record(*result.nativeBare <= 1.05 * engineTime,
                                     where + ": native without pictures within 1.05 x the engine's own time"));
        }
    }
    for (const bool pictures : {false, true}) {
        const std::optional<double>& native = pictures ? result.nativePictures : result.nativeBare;
        // Judged only where both times exist, so nothing is recorded without the Wine runs. 220 ms
        // against 200 ms native is 1.10 and passes.
        if (wineOf[pictures ? 1 : 0] && native) {
            const double ratio = *wineOf[pictures ? 1 : 0] / *native;
            const std::string what = std::string("Wine ") + (pictures ? "with" : "without") + " pictures";
            std::printf("  target: %s <= 1.15 x native: %.2f x %s\n", what.c_str(), ratio,
                        tally.record(ratio <= 1.15, where + ": " + what + " within 1.15 x native"));
        }
    }
    // From 100 million pixels up. A process's fixed memory weighs more on a small image: 50 MB
    // would be 0.5 bytes a pixel at 100 million pixels but about 2 at 24 million.
    if (pixels >= 1e8) {
        for (std::size_t i = 0; i < ways.size(); ++i) {
            if (ways[i].tool && !ways[i].peaks.empty()) {
                const double perPixel = median(ways[i].peaks) / pixels;
                std::printf("  target: %s peak memory <= 6 bytes a pixel: %.2f %s\n", ways[i].title.c_str(), perPixel,
                            tally.record(perPixel <= 6.0, where + ": " + ways[i].title + " peak memory within 6 B/px"));
            }
        }
    }
    std::fflush(stdout);
    return result;
}

} // namespace

void comparePeers(const std::vector<PeerFile>& files, const PeerRunOptions& options, TargetTally& tally) {
    std::printf("\nqbv-capture beside the tools people use instead: the RGBA bytes of the same files, every command\n"
                "alternated with the others; ms = the whole command, start to exit; peak = the command and every\n"
                "process it starts, RssAnon + RssFile from /proc sampled every 5 ms and summed, plus the tool's\n"
                "document file in /dev/shm; the output files are counted for none; x PEER = the\n"
                "tool's median over the peer's; bytes = the peer's output against the tool's source.rgba\n");
    std::fflush(stdout);
    // The pointers lead into the caller's `files`, which outlives this list.
    std::vector<std::pair<const PeerFile*, RowResult>> rgbaRows;
    for (const PeerFile& file : files) {
        const RowResult row = measureFile(file, options, tally);
        if (file.kind == ImageKind::rgbaPng) {
            rgbaRows.emplace_back(&file, row);
        }
    }
    // Needs exactly two RGBA files. The first in the caller's order is taken as the small one
    // without comparing sizes, so the smaller must be listed first.
    if (rgbaRows.size() == 2) {
        const auto& [small, a] = rgbaRows.front();
        const auto& [large, b] = rgbaRows.back();
        const double pixelsA = double(small->width) * small->height;
        const double pixelsB = double(large->width) * large->height;
        std::printf("\nGrowth from the %s to the %s, native, a pixel:\n", small->title.c_str(), large->title.c_str());
        for (const bool pictures : {false, true}) {
            const auto& timeA = pictures ? a.nativePictures : a.nativeBare;
            const auto& timeB = pictures ? b.nativePictures : b.nativeBare;
            if (!timeA || !timeB) {
                continue;
            }
            const double peakA = pictures ? a.nativePicturesPeak : a.nativeBarePeak;
            const double peakB = pictures ? b.nativePicturesPeak : b.nativeBarePeak;
            // A factor of 1.00 means cost in proportion to the pixels. 10 million pixels in 0.2 s
            // are 20 ns each and 100 million in 2.2 s are 22 ns, which prints as 1.10 x.
            std::printf("  %-16s time %.1f -> %.1f ns a pixel (%.2f x), memory %.2f -> %.2f bytes a pixel (%.2f x)\n",
                        pictures ? "with pictures" : "without pictures", *timeA / pixelsA * 1e9, *timeB / pixelsB * 1e9,
                        (*timeB / pixelsB) / (*timeA / pixelsA), peakA / pixelsA, peakB / pixelsB,
                        (peakB / pixelsB) / (peakA / pixelsA));
        }
    }
    std::fflush(stdout);
}

} // namespace toolbench
