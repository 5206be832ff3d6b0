#include "tools/host-program/HostRun.h"

#include <chrono>

#include "simhost/HostDocument.h"
#include "simhost/SimulatedHost.h"
#include "tools/host-program/Announcement.h"

namespace hostprogram {
namespace {

// The entry point that the run calls, and the time spent in it. The host
// calls a plain function pointer, so the timing wrapper reaches its target
// through these two; one run at a time.
PluginMainProc timedTarget = nullptr;
std::chrono::steady_clock::duration timedSpent{};

void timedPluginMain(std::int16_t selector, ExportRecord* record, std::intptr_t* data, std::int16_t* result) {
    const auto start = std::chrono::steady_clock::now();
    timedTarget(selector, record, data, result);
    timedSpent = std::chrono::steady_clock::now() - start;
}

simhost::Channel channelOf(std::int16_t type, std::vector<std::uint8_t>&& plane, bool offerSamples) {
    simhost::Channel channel;
    channel.type = type;
    channel.hasPort = true;
    if (offerSamples) {
        channel.samples = std::move(plane);
    }
    return channel;
}

simhost::Channel heldChannelOf(std::int16_t type, std::span<const std::uint8_t> plane, bool offerSamples) {
    simhost::Channel channel;
    channel.type = type;
    channel.hasPort = true;
    if (offerSamples) {
        channel.heldSamples = plane;
    }
    return channel;
}

// The host's document of `shape`: the planes as channels with ports, the
// transparency and selection where the file has them, each channel made by
// `make` (owning its plane, or reading it in place). Samples of a 16-bit
// document are not offered (this host delivers 8-bit samples only); the
// module refuses such a document before reading any. The ICC profile is
// the caller's to add.
template <typename Plane, typename Make>
simhost::HostDocument simulatedDocument(const document::ImageDocument& shape, std::vector<Plane> colour,
                                        std::optional<Plane> transparency, std::optional<Plane> selection, Make make) {
    simhost::HostDocument result;
    result.imageMode = shape.imageMode;
    result.depth = shape.depth;
    result.bounds = shape.bounds;
    const bool eightBit = shape.depth == 8;
    std::vector<simhost::Channel> composite;
    for (std::size_t i = 0; i < colour.size(); ++i) {
        composite.push_back(make(shape.channelTypes[i], std::move(colour[i]), eightBit));
    }
    result.composite = std::move(composite);
    if (transparency) {
        result.transparency = make(0, std::move(*transparency), eightBit);
    }
    if (selection) {
        result.selection = make(0, std::move(*selection), true);
    }
    return result;
}

// The document read whole, its planes moved into the channels.
simhost::HostDocument toSimulatedDocument(document::ImageDocument document) {
    simhost::HostDocument result =
        simulatedDocument(document, std::move(document.colourPlanes), std::move(document.transparency),
                          std::move(document.selection), channelOf);
    if (!document.icc.empty()) {
        result.icc = simhost::IccProfile::embedded(std::move(document.icc));
    }
    return result;
}

// A mapped document file, the channels reading its planes in place.
simhost::HostDocument toSimulatedDocument(const document::MappedDocument& mapped) {
    const document::ImageDocument& shape = mapped.shape();
    std::vector<std::span<const std::uint8_t>> colour;
    for (std::size_t i = 0; i < shape.channelTypes.size(); ++i) colour.push_back(mapped.colourPlane(i));
    simhost::HostDocument result =
        simulatedDocument(shape, std::move(colour), mapped.transparency(), mapped.selection(), heldChannelOf);
    if (!shape.icc.empty()) {
        result.icc = simhost::IccProfile::embedded(shape.icc);
    }
    return result;
}

// One capture on the host's document: the request for `region` into
// `encodedOutputDirectory`, the module's start call, and what the host saw.
HostReport runOneCapture(simhost::SimulatedHost& host, PluginMainProc pluginMain, const toolcommon::Region& region,
                         const std::string& encodedOutputDirectory, const HostCommandLine& commandLine) {
    simhost::Request request;
    request.outputDirectory(encodedOutputDirectory)
        .region(region.left, region.top, region.right, region.bottom)
        .dirty(commandLine.dirty ? 1 : 0);
    if (commandLine.selection != SelectionKey::absent) {
        request.selection(commandLine.selection == SelectionKey::yes ? 1 : 0);
    }
    host.request() = request;

    timedTarget = pluginMain;
    timedSpent = {};
    // The one call of PluginMain for this capture, announced first.
    announcePluginMainCall();
    const simhost::RunReport run = host.run(&timedPluginMain, exportSelectorStart);

    HostReport report;
    report.result = run.result;
    report.message = run.message;
    report.dirty = run.record.dirty;
    report.moduleNanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(timedSpent).count();
    report.width = std::int64_t{region.right} - region.left;
    report.height = std::int64_t{region.bottom} - region.top;
    report.contractsKept = host.contractsKept();
    for (const auto& violation : host.violations()) {
        report.violations.push_back(violation.describe());
    }
    for (const auto& [suite, count] : host.outstandingSuites()) {
        report.violations.push_back("suite " + suite.first + " version " + std::to_string(suite.second) +
                                    " still held " + std::to_string(count) + " time(s) after the call");
    }
    if (host.descriptorsFreed() != host.descriptorsMade()) {
        report.violations.push_back(std::to_string(host.descriptorsMade()) + " descriptor(s) made, " +
                                    std::to_string(host.descriptorsFreed()) + " freed");
    }
    return report;
}

// The strips of the command line on the host's document, in order, until one fails.
bool runStrips(simhost::SimulatedHost& host, PluginMainProc pluginMain, const HostCommandLine& commandLine,
               const std::function<void(const HostReport&)>& reportStrip) {
    for (std::size_t i = 0; i < commandLine.strips.size(); ++i) {
        const StripRequest& strip = commandLine.strips[i];
        HostReport report = runOneCapture(host, pluginMain, strip.region, strip.encodedOutputDirectory, commandLine);
        report.strip = static_cast<std::int64_t>(i + 1);
        reportStrip(report);
        if (report.result != 0 || !report.contractsKept) {
            return false;
        }
    }
    return true;
}

} // namespace

HostReport runModuleOnDocument(PluginMainProc pluginMain, document::ImageDocument document,
                               const HostCommandLine& commandLine) {
    const toolcommon::Region region = commandLine.region.value_or(toolcommon::Region::wholeOf(document.bounds));
    simhost::SimulatedHost host{toSimulatedDocument(std::move(document))};
    return runOneCapture(host, pluginMain, region, commandLine.encodedOutputDirectory, commandLine);
}

bool runStripsOnDocument(PluginMainProc pluginMain, document::ImageDocument document,
                         const HostCommandLine& commandLine,
                         const std::function<void(const HostReport&)>& reportStrip) {
    simhost::SimulatedHost host{toSimulatedDocument(std::move(document))};
    return runStrips(host, pluginMain, commandLine, reportStrip);
}

HostReport runModuleOnDocument(PluginMainProc pluginMain, const document::MappedDocument& document,
                               const HostCommandLine& commandLine) {
    const toolcommon::Region region = commandLine.region.value_or(toolcommon::Region::wholeOf(document.shape().bounds));
    simhost::SimulatedHost host{toSimulatedDocument(document)};
    return runOneCapture(host, pluginMain, region, commandLine.encodedOutputDirectory, commandLine);
}

bool runStripsOnDocument(PluginMainProc pluginMain, const document::MappedDocument& document,
                         const HostCommandLine& commandLine,
                         const std::function<void(const HostReport&)>& reportStrip) {
    simhost::SimulatedHost host{toSimulatedDocument(document)};
    return runStrips(host, pluginMain, commandLine, reportStrip);
}

} // namespace hostprogram
