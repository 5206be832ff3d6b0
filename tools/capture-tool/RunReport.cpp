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

std::atomic<ReportMode> mode{ReportMode::lines};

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
    return "[" + std::to_string(value->left) + "," + std::to_string(value->top) + "," + std::to_string(value->right) +
           "," + std::to_string(value->bottom) + "]";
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
    return mode.load() == ReportMode::lines;
}

void noteInput(const std::filesystem::path& image, const std::filesystem::path& mask) {
    Facts& f = facts();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.image = image.string();
    f.mask = mask.string();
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
    std::string json = "{\"program\":\"qbv-capture\",\"ending\":" + toolcommon::jsonString(entry.id) +
                       ",\"exit_code\":" + std::to_string(exitCode) +
                       ",\"captured\":" + (ending == RunEnding::captured ? "true" : "false") +
                       ",\"image\":" + text(f.image) + ",\"mask\":" + text(f.mask) + ",\"folder\":" + text(f.folder) +
                       ",\"folder_created\":" + (f.created ? "true" : "false") + ",\"width\":" + number(f.width) +
                       ",\"height\":" + number(f.height) + ",\"region\":" + regionArray(f.region) +
                       ",\"strips\":" + number(f.strips) +
                       ",\"selection\":" + (f.selection ? (*f.selection ? "true" : "false") : "null") + ",\"module\":";
    if (f.result) {
        json += "{\"ran\":" + std::string(f.ran ? "true" : "false") + ",\"result\":" + std::to_string(*f.result) +
                ",\"message\":" + toolcommon::jsonString(f.message) + "}";
    } else {
        json += "null";
    }
    json += ",\"verdict\":";
    if (f.consistent) {
        json += "{\"consistent\":" + std::string(*f.consistent ? "true" : "false") + ",\"problems\":[";
        for (std::size_t i = 0; i < f.problems.size(); ++i) {
            json += (i > 0 ? "," : "") + toolcommon::jsonString(f.problems[i]);
        }
        json += "]}";
    } else {
        json += "null";
    }
    json += ",\"milliseconds\":{";
    for (std::size_t i = 0; i < f.phases.size(); ++i) {
        json += (i > 0 ? ",\"" : "\"") + key(f.phases[i].first) + "\":" + milliseconds(f.phases[i].second);
    }
    json += "},\"error\":" + text(error) + "}";
    return json;
}

void printRunReport(RunEnding ending, int exitCode, const std::string& error) {
    if (mode.load() != ReportMode::json) return;
    const std::string json = runReportJson(ending, exitCode, error) + "\n";
    std::fputs(json.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace capturetool
