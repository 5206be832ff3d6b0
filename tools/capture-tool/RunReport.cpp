#include "tools/capture-tool/RunReport.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "tools/common/JsonString.h"

namespace capturetool {
namespace {

struct Facts {
    std::mutex mutex;
    std::string image;
    std::string mask;
    std::string folder;
    bool created = false;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::size_t> strips;
    std::optional<toolcommon::Region> region;
    std::optional<bool> selection;
    std::optional<std::int32_t> result;
    std::string message;
    bool ran = false;
    std::optional<bool> consistent;
    std::vector<std::string> problems;
    std::vector<std::pair<std::string, double>> phases;
};

Facts& facts() {
    static Facts* const shared = new Facts; // never destroyed: an interruption may report at exit
    return *shared;
}

std::atomic<ReportMode> mode{ReportMode::summary};

std::string text(const std::string& value) {
    return value.empty() ? "null" : toolcommon::jsonString(value);
}

template <typename Number>
std::string number(const std::optional<Number>& value) {
    return value ? std::to_string(*value) : "null";
}

// [left, top, right, bottom], or null.
std::string regionArray(const std::optional<toolcommon::Region>& value) {
    if (!value) return "null";
    std::string array = "[";
    for (const std::int32_t edge : {value->left, value->top, value->right, value->bottom}) {
        if (array.size() > 1) array += ',';
        array += std::to_string(edge);
    }
    array += ']';
    return array;
}

std::string milliseconds(double seconds) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds * 1e3);
    return buffer;
}

// "host and module" as a key a script names without quotes: "host_and_module".
std::string key(std::string name) {
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

} // namespace

void setReportMode(ReportMode chosen) {
    mode.store(chosen);
}

ReportMode reportMode() {
    return mode.load();
}

bool linesShown() {
    const ReportMode now = mode.load();
    return now == ReportMode::summary || now == ReportMode::verbose;
}

bool detailsShown() {
    return mode.load() == ReportMode::verbose;
}

void noteInput(const std::filesystem::path& image, const std::filesystem::path& mask) {
    Facts& f = facts();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.image = image.string();
    f.mask = mask.string();
    setInputNames(image, mask);
}

void noteFolder(const std::filesystem::path& folder, bool created) {
    Facts& f = facts();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.folder = folder.string();
    f.created = created;
}

void noteSize(std::uint32_t width, std::uint32_t height) {
    Facts& f = facts();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.width = width;
    f.height = height;
}

void noteStrips(std::size_t strips) {
    Facts& f = facts();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.strips = strips;
}

void noteRegion(const toolcommon::Region& region) {
    Facts& f = facts();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.region = region;
}

void noteSelection(bool captured) {
    Facts& f = facts();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.selection = captured;
}

void noteModule(std::int32_t result, const std::string& message, bool ran) {
    Facts& f = facts();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.result = result;
    f.message = message;
    f.ran = ran;
}

void noteVerdict(bool consistent, const std::vector<std::string>& problems) {
    Facts& f = facts();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.consistent = consistent;
    f.problems = problems;
}

void notePhase(const std::string& name, double seconds) {
    Facts& f = facts();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.phases.emplace_back(name, seconds);
}

std::string runReportJson(RunEnding ending, int exitCode, const std::string& error) {
    Facts& f = facts();
    const std::lock_guard<std::mutex> lock(f.mutex);
    const EndingEntry& entry = endingEntry(ending);
    std::string json = "{";
    // Each member in turn: its name, and its value's JSON text.
    const auto add = [&json](const char* name, const std::string& value) {
        if (json.size() > 1) json += ',';
        json += '"';
        json += name;
        json += "\":";
        json += value;
    };
    const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    add("program", "\"qbv-capture\"");
    add("ending", toolcommon::jsonString(entry.id));
    add("exit_code", std::to_string(exitCode));
    add("captured", flag(ending == RunEnding::captured));
    add("image", text(f.image));
    add("mask", text(f.mask));
    add("folder", text(f.folder));
    add("folder_created", flag(f.created));
    add("width", number(f.width));
    add("height", number(f.height));
    add("region", regionArray(f.region));
    add("strips", number(f.strips));
    add("selection", f.selection ? flag(*f.selection) : std::string("null"));
    std::string module = "null";
    if (f.result) {
        module = "{\"ran\":";
        module += flag(f.ran);
        module += ",\"result\":";
        module += std::to_string(*f.result);
        module += ",\"message\":";
        module += toolcommon::jsonString(f.message);
        module += '}';
    }
    add("module", module);
    std::string verdict = "null";
    if (f.consistent) {
        verdict = "{\"consistent\":";
        verdict += flag(*f.consistent);
        verdict += ",\"problems\":[";
        for (std::size_t i = 0; i < f.problems.size(); ++i) {
            if (i > 0) verdict += ',';
            verdict += toolcommon::jsonString(f.problems[i]);
        }
        verdict += "]}";
    }
    add("verdict", verdict);
    std::string times = "{";
    for (std::size_t i = 0; i < f.phases.size(); ++i) {
        if (i > 0) times += ',';
        times += toolcommon::jsonString(key(f.phases[i].first));
        times += ':';
        times += milliseconds(f.phases[i].second);
    }
    times += '}';
    add("milliseconds", times);
    add("error", text(error));
    json += '}';
    return json;
}

void printRunReport(RunEnding ending, int exitCode, const std::string& error) {
    if (mode.load() != ReportMode::json) return;
    const std::string json = runReportJson(ending, exitCode, error) + "\n";
    std::fputs(json.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace capturetool
