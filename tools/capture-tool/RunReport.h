// What a run reports, and how: a line of what was captured where (the
// default), with every step's lines and figures before it (--verbose),
// errors alone (--quiet), or one JSON object on standard output at its end
// (--json), whichever way the run ends. The facts of the object are noted
// here as the run learns them; tools/README.md lists its fields.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/capture-tool/RunEnding.h"
#include "tools/common/Region.h"

namespace capturetool {

enum class ReportMode { summary, verbose, quiet, json };

void setReportMode(ReportMode mode);
ReportMode reportMode();
// Whether lines for a person go to standard output: the summary, the
// notices, the progress on a terminal (the default and --verbose).
bool linesShown();
// Whether every step's lines and figures go there too (--verbose).
bool detailsShown();

// The facts, each as the run learns it.
void noteInput(const std::filesystem::path& image, const std::filesystem::path& mask);
void noteFolder(const std::filesystem::path& folder, bool created);
void noteSize(std::uint32_t width, std::uint32_t height);
void noteStrips(std::size_t strips);
void noteRegion(const toolcommon::Region& region);
void noteSelection(bool captured);
// The module's answer: its result code and message; `ran` false for one
// judged before it runs.
void noteModule(std::int32_t result, const std::string& message, bool ran);
void noteVerdict(bool consistent, const std::vector<std::string>& problems);
void notePhase(const std::string& name, double seconds);

// The object for a run that ended as `ending` with `exitCode` (128 + N for
// a signal), `error` its cause (empty for a capture), on one line.
std::string runReportJson(RunEnding ending, int exitCode, const std::string& error);

// With --json, prints that object on standard output; otherwise nothing.
void printRunReport(RunEnding ending, int exitCode, const std::string& error);

} // namespace capturetool
