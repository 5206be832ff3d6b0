/*
 * Measures each file in a row of its own and prints it as a table: the commands are listed, run
 * once untimed, run in timed rounds, reduced to medians and, if asked, judged against the targets.
 * The FileRow carries the state through these steps. The untimed run decides which commands still
 * take part, the rounds append their timings, and printing reads just the commands that have some.
 * The order of the command list matters, because the first command's output file is the reference
 * for the bytes of the peers. Rows of RGBA PNGs are kept to the end for the comparison of their
 * growth.
 */
#include "bench/tool/PeerComparison.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "bench/ColorEngineTransform.h"
#include "bench/Statistics.h"
#include "bench/tool/LibraryFloors.h"
#include "bench/tool/PeerRow.h"
#include "bench/tool/PeerTargets.h"
#include "color/ColorEncoding.h"
#include "tools/capture-folder/CaptureFiles.h"

namespace fs = std::filesystem;

namespace toolbench {

// The callers in this file ask measured() first or get the command from tool() or peer(), so the
// list has at least one value.
double RowCommand::medianSeconds() const {
    return median(seconds);
}

double RowCommand::medianPeak() const {
    return median(peaks);
}

// Peers have `native` and `pictures` false as well, so without the tool() test a search for the
// Wine build without pictures could return a peer. The pointer leads into `commands` and lasts
// until that vector changes.
const RowCommand* FileRow::tool(bool native, bool pictures) const {
    for (const RowCommand& command : commands) {
        if (command.tool() && command.native == native && command.pictures == pictures && command.measured()) {
            return &command;
        }
    }
    return nullptr;
}

// An empty `peer` never equals a value, so the tool's commands cannot match. Null means the peer
// is not installed, failed its untimed run or had no timed round.
const RowCommand* FileRow::peer(Peer which) const {
    for (const RowCommand& command : commands) {
        if (command.peer == which && command.measured()) {
            return &command;
        }
    }
    return nullptr;
}

namespace {

// The error is dropped on purpose of the call form: a file that cannot be removed, or was not
// there, does not stop the benchmark.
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
    const ColorEngineTransform transform(profile.data(), static_cast<std::int32_t>(profile.size()));
    constexpr std::size_t kChunk = 8192;
    std::vector<icm::Color> input(kChunk);
    std::vector<icm::Color> output(kChunk);
    // The width is widened before the product, so a large picture such as 70,000 x 70,000 (4.9
    // billion pixels) does not wrap at 32 bits. `samples` must hold four bytes for each of these
    // pixels.
    const std::size_t pixels = std::size_t{file.width} * file.height;
    std::chrono::steady_clock::duration spent{};
    for (std::size_t start = 0; start < pixels; start += kChunk) {
        // The last chunk takes what is left: 20,000 pixels go as 8,192, 8,192 and 3,616. The two
        // buffers are reused, and `count` keeps the old colours behind a short chunk out of the
        // call.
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

RowCommand toolCommand(const PeerFile& file, bool native, bool pictures, const fs::path& folder) {
    RowCommand command;
    command.native = native;
    command.pictures = pictures;
    command.title =
        std::string("qbv-capture") + (native ? " --native" : " (Wine)") + (pictures ? "" : " --no-pictures");
    // Each variant writes to its own folder (out-native, out-native-pictures, out-wine,
    // out-wine-pictures), so the reference bytes of the first command are not overwritten by the
    // other variants.
    const fs::path out = folder / ("out-" + std::string(native ? "native" : "wine") + (pictures ? "-pictures" : ""));
    fs::create_directories(out);
    command.output = out / capturefolder::sourceFileName;
    command.command.argv = {QBV_CAPTURE_PROGRAM, "--verbose"}; // the steps' times are among its lines
    if (native) command.command.argv.emplace_back("--native");
    if (!pictures) command.command.argv.emplace_back("--no-pictures");
    // The native command without pictures ends up as: program, --verbose, --native, --no-pictures,
    // image, --out, folder.
    command.command.argv.insert(command.command.argv.end(), {file.image.string(), "--out", out.string()});
    command.command.scratchPrefix = "qbv-capture-"; // the document's scratch folder
    return command;
}

// The tool's commands first (the first of them the one whose bytes the peers' are compared with), then the peers'.
std::vector<RowCommand> commandsFor(const PeerFile& file, const PeerRunOptions& options, const fs::path& folder) {
    std::vector<RowCommand> commands;
    // Native comes before Wine and, within each, without pictures before with them. The list has
    // four tool commands with Wine and two without, so a native one is at the front either way.
    for (const bool native : {true, false}) {
        for (const bool pictures : {false, true}) {
            if (native || options.wine) {
                commands.push_back(toolCommand(file, native, pictures, folder));
            }
        }
    }
    for (const Peer peer : kPeers) {
        RowCommand command;
        command.peer = peer;
        command.native = false;
        command.title = peerCommandTitle(peer, file.kind);
        command.output = folder / (std::string("peer-") + peerName(peer) + ".raw");
        command.command.argv = peerArguments(peer, file, command.output);
        // A peer that is not installed stays in the list with `runs` false, so its line is still
        // printed, with the reason in the bytes column.
        command.runs = peerInstalled(peer);
        if (!command.runs) {
            command.bytes = "not installed (scripts/install-deps --bench)";
        }
        commands.push_back(std::move(command));
    }
    // All commands can share these two files because they run one after another: runMeasured
    // empties them at the start of a run and has read them before it returns.
    for (RowCommand& command : commands) {
        command.command.outputFile = folder / "stdout.txt";
        command.command.errorsFile = folder / "stderr.txt";
    }
    return commands;
}

// A peer's earlier output is removed before the clock starts, so that a peer that ends well
// without writing cannot be compared by the bytes of a previous run.
void runOnce(RowCommand& command, bool timed) {
    if (!command.tool()) {
        removeFile(command.output);
    }
    // When this throws, nothing has been recorded yet, so the lists of times, peaks and steps keep
    // the same length for a tool command. warmUp handles the exception for peers; runRounds lets
    // it pass to its caller.
    const MeasuredRun run = runMeasured(command.command);
    if (timed) {
        command.seconds.push_back(run.seconds);
        command.peaks.push_back(static_cast<double>(run.peakBytes));
        if (command.tool()) {
            command.steps.push_back(parseToolTimes(run.output));
        }
    }
}

// One untimed run of each (the file into the page cache, Wine warm), the
// peers' bytes compared with the tool's. A peer that fails is left out; a
// failing tool ends the benchmark.
void warmUp(FileRow& row) {
    // The list is walked from the front, so this file has been written by the tool before the
    // first peer is compared with it.
    const fs::path& toolBytes = row.commands.front().output;
    for (RowCommand& command : row.commands) {
        if (!command.runs) {
            continue;
        }
        try {
            runOnce(command, false);
        } catch (const std::runtime_error& failure) {
            if (command.tool()) {
                throw;
            }
            // Takes the peer out of the timed rounds and makes measured() false, so no ratio is
            // formed with it.
            command.runs = false;
            const std::string text = failure.what();
            // The message of runMeasured has its summary on the first line and the output after
            // it, so the cell reads like "FAILED: /usr/bin/vips copy exited with 1:".
            command.bytes = "FAILED: " + text.substr(0, text.find('\n'));
            continue;
        }
        if (!command.tool()) {
            command.bytes = compareBytes(toolBytes, command.output);
        }
    }
}

// The timed rounds. Each starts one command further on, so that none always
// follows the same one; the floor runs first in even rounds and last in odd
// ones, and the CMYK file's engine time is measured between them.
void runRounds(FileRow& row, const PeerRunOptions& options, const fs::path& folder) {
    const PeerFile& file = *row.file;
    // Made once, before the rounds, and left empty for the other kinds; the test for emptiness
    // below is what limits the engine's timing to the CMYK file.
    const std::vector<std::uint8_t> cmykSamples = file.kind == ImageKind::cmykTiff
                                                      ? photoLikeSamples(file.width, file.height, 4, false)
                                                      : std::vector<std::uint8_t>{};
    const fs::path floorOutput = folder / "floor.raw";
    for (int r = 0; r < options.repetitions; ++r) {
        std::fprintf(stderr, "peers: %s, round %d of %d\n", file.title.c_str(), r + 1, options.repetitions);
        // Exactly one of the two floor calls runs in a round, so three rounds give three floor
        // times: first, last, first.
        if (r % 2 == 0) row.floorSeconds.push_back(timeDecodeAndWrite(file.kind, file.image, floorOutput));
        for (std::size_t k = 0; k < row.commands.size(); ++k) {
            // With five commands round 0 runs 0 1 2 3 4 and round 1 runs 1 2 3 4 0. A command that
            // does not run keeps its place in the rotation.
            RowCommand& command = row.commands[(k + static_cast<std::size_t>(r)) % row.commands.size()];
            if (command.runs) {
                runOnce(command, true);
            }
        }
        if (r % 2 == 1) row.floorSeconds.push_back(timeDecodeAndWrite(file.kind, file.image, floorOutput));
        if (!cmykSamples.empty()) {
            row.engineSeconds.push_back(engineSeconds(file, options.cmykProfile, cmykSamples));
        }
    }
}

// The member pointer picks one step out of every run. Each step gets its own median, so the
// printed steps may come from different runs and need not add up to the median of the whole
// command.
double medianOf(const std::vector<ToolTimes>& steps, double ToolTimes::*member) {
    std::vector<double> values;
    for (const auto& step : steps) values.push_back(step.*member);
    return median(values);
}

std::string stepsText(const RowCommand& command) {
    char text[200];
    std::snprintf(text, sizeof text, "decode %.0f, document %.0f, host %.0f (module %.0f), join %.0f",
                  medianOf(command.steps, &ToolTimes::decode) * 1e3,
                  medianOf(command.steps, &ToolTimes::document) * 1e3,
                  medianOf(command.steps, &ToolTimes::hostAndModule) * 1e3,
                  medianOf(command.steps, &ToolTimes::module) * 1e3, medianOf(command.steps, &ToolTimes::join) * 1e3);
    std::string steps = text;
    // The pictures step is shown just for the commands that make them. The factor 1e3 turns
    // seconds into milliseconds, so 0.0124 is printed as 12.
    if (command.pictures) {
        std::snprintf(text, sizeof text, ", pictures %.0f", medianOf(command.steps, &ToolTimes::pictures) * 1e3);
        steps += text;
    }
    return steps;
}

// "1.59" when both are there, else empty.
std::string ratioText(double time, std::optional<double> reference) {
    // No reference leaves the cell empty, where a peer or the floor has no time. Otherwise 3.18 s
    // against 2.00 s gives "1.59"; above 1 the tool is the slower one.
    if (!reference) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", time / *reference);
    return text;
}

// Ten columns, all of them strings, so that the heading, the floor and the commands line up and a
// cell can be blank. Each printf with this format has to pass ten texts; numbers are formatted
// beforehand.
constexpr const char* kRowFormat = "  %-36s %9s %8s %5s  %9s %9s %9s %9s  %-8s %s\n";

void printCommand(const RowCommand& command, const FileRow& row, std::optional<double> floor) {
    // Covers the peers that were left out, whose `bytes` holds the reason; the median calls below
    // need at least one timed run.
    if (!command.measured()) {
        std::printf(kRowFormat, command.title.c_str(), "-", "-", "-", "", "", "", "", command.bytes.c_str(), "");
        return;
    }
    const double time = command.medianSeconds();
    const double peak = command.medianPeak();
    char ms[16], mb[16], perPixel[16];
    std::snprintf(ms, sizeof ms, "%.1f", time * 1e3);
    std::snprintf(mb, sizeof mb, "%.1f", peak / 1e6);
    std::snprintf(perPixel, sizeof perPixel, "%.2f", peak / row.pixels());
    // Slot 0 is the floor and slots 1 to 3 follow the order of kPeers, which has to agree with the
    // headings "x convert", "x Pillow", "x vips". Another peer needs a larger array, a further
    // column in the format and its heading.
    std::string ratios[4];
    if (command.tool()) {
        ratios[0] = ratioText(time, floor);
        for (std::size_t p = 0; p < std::size(kPeers); ++p) {
            const RowCommand* other = row.peer(kPeers[p]);
            ratios[1 + p] = ratioText(time, other ? std::optional(other->medianSeconds()) : std::nullopt);
        }
    }
    std::printf(kRowFormat, command.title.c_str(), ms, mb, perPixel, ratios[0].c_str(), ratios[1].c_str(),
                ratios[2].c_str(), ratios[3].c_str(), command.tool() ? "" : command.bytes.c_str(),
                command.tool() ? stepsText(command).c_str() : "");
}

void printRow(const FileRow& row, const PeerRunOptions& options) {
    const PeerFile& file = *row.file;
    std::printf("\n%s (%u x %u, %.1f megapixels, %s), median of %d runs each\n", file.title.c_str(), file.width,
                file.height, row.pixels() / 1e6, file.image.filename().c_str(), options.repetitions);
    std::printf(kRowFormat, "command", "ms", "peak MB", "B/px", "x floor", "x convert", "x Pillow", "x vips", "bytes",
                "tool's steps, ms");
    // Without a timed round there is no floor, and both its line and its ratios are left out.
    const std::optional<double> floor =
        row.floorSeconds.empty() ? std::nullopt : std::optional(median(row.floorSeconds));
    if (floor) {
        char ms[16];
        std::snprintf(ms, sizeof ms, "%.1f", *floor * 1e3);
        std::printf(kRowFormat, "floor: library decode + one write", ms, "", "", "", "", "", "", "", "");
    }
    for (const RowCommand& command : row.commands) {
        printCommand(command, row, floor);
    }
}

FileRow measureFile(const PeerFile& file, const PeerRunOptions& options, TargetTally& tally) {
    // The folder is named by the image's stem, so "photo.png" works in "peers-photo". Images
    // measured together need different stems to keep their outputs apart.
    const fs::path folder = options.work / ("peers-" + file.image.stem().string());
    fs::create_directories(folder);
    FileRow row;
    // The row points to the caller's file and does not copy it, so the file must outlive the row.
    row.file = &file;
    row.commands = commandsFor(file, options, folder);
    std::fprintf(stderr, "peers: %s, an untimed run of each\n", file.title.c_str());
    warmUp(row);
    runRounds(row, options, folder);
    printRow(row, options);
    // The peers' outputs are no longer needed here, since their bytes were compared in the untimed
    // run. The tool's output folders stay.
    for (const RowCommand& command : row.commands) {
        if (!command.tool()) removeFile(command.output);
    }
    if (options.judge) {
        judgePeerTargets(row, tally);
    } else {
        std::printf("  targets: not judged on files this small (--quick)\n");
    }
    // Sends this file's rows out before the next file's progress lines go to stderr, which keeps
    // the two in order when both reach the same place.
    std::fflush(stdout);
    return row;
}

// The growth of time and memory a pixel from the smaller RGBA PNG to the larger, natively.
void printGrowth(const FileRow& small, const FileRow& large) {
    std::printf("\nGrowth from the %s to the %s, native, a pixel:\n", small.file->title.c_str(),
                large.file->title.c_str());
    for (const bool pictures : {false, true}) {
        const RowCommand* a = small.tool(true, pictures);
        const RowCommand* b = large.tool(true, pictures);
        // A variant without timed runs in either row is skipped, as there is nothing to divide.
        if (a == nullptr || b == nullptr) {
            continue;
        }
        // Dividing by the pixels makes the two sizes comparable: 0.24 s for 24 million pixels is
        // 10 ns a pixel. A ratio near 1.00 x means the cost grows in step with the picture.
        const double timeA = a->medianSeconds() / small.pixels();
        const double timeB = b->medianSeconds() / large.pixels();
        const double peakA = a->medianPeak() / small.pixels();
        const double peakB = b->medianPeak() / large.pixels();
        std::printf("  %-16s time %.1f -> %.1f ns a pixel (%.2f x), memory %.2f -> %.2f bytes a pixel (%.2f x)\n",
                    pictures ? "with pictures" : "without pictures", timeA * 1e9, timeB * 1e9, timeB / timeA, peakA,
                    peakB, peakB / peakA);
    }
}

} // namespace

void comparePeers(const std::vector<PeerFile>& files, const PeerRunOptions& options, TargetTally& tally) {
    std::printf("\nqbv-capture beside the tools people use instead: the RGBA bytes of the same files, every command\n"
                "alternated with the others; ms = the whole command, start to exit; peak = the command and every\n"
                "process it starts, RssAnon + RssFile from /proc sampled every 5 ms and summed, plus the tool's\n"
                "document file in /dev/shm; the output files are counted for none; floor = the library alone\n"
                "decoding the file into memory (RGBA, or the CMYK samples) and one write of those bytes, in this\n"
                "process, alternated with the commands; x floor, x PEER = the tool's median over the floor's or the\n"
                "peer's; bytes = the peer's output against the tool's source.rgba\n");
    std::fflush(stdout);
    std::vector<FileRow> rgbaRows;
    for (const PeerFile& file : files) {
        FileRow row = measureFile(file, options, tally);
        if (file.kind == ImageKind::rgbaPng) {
            rgbaRows.push_back(std::move(row));
        }
    }
    // The growth needs exactly two RGBA PNGs. The first in `files` is taken as the smaller without
    // comparing sizes, so the caller has to list them in that order.
    if (rgbaRows.size() == 2) {
        printGrowth(rgbaRows.front(), rgbaRows.back());
    }
    std::fflush(stdout);
}

} // namespace toolbench
