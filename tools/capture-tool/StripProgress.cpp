/*
 * Reads the host program's output file again every 20 ms on a thread and passes new reports to a
 * callback. The count delivered_ is used by the watcher and by finish() without a lock; this holds
 * because stop() joins the thread before finish() delivers the rest.
 */
#include "tools/capture-tool/StripProgress.h"

#include <chrono>

#include "tools/common/WholeFile.h"

namespace capturetool {

StripProgress::StripProgress(std::filesystem::path outputFile, Callback callback)
    : outputFile_(std::move(outputFile)), callback_(std::move(callback)) {
    watcher_ = std::thread([this] {
        while (!stopping_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::string text = toolcommon::tryReadFile(outputFile_).bytes;
            try {
                deliver(text);
            } catch (const hostprogram::HostReportError&) {
                return; // finish() reads the whole output again and reports it
            }
        }
    });
}

StripProgress::~StripProgress() {
    stop();
}

void StripProgress::stop() {
    stopping_.store(true);
    // The destructor calls this again after finish(); the check makes the second call do nothing.
    if (watcher_.joinable()) {
        watcher_.join();
    }
}

void StripProgress::finish(const std::string& wholeOutput) {
    stop();
    deliver(wholeOutput);
}

void StripProgress::deliver(const std::string& text) {
    const std::vector<hostprogram::HostReport> reports = hostprogram::parseHostReports(text);
    // The text is parsed from its start each time, and delivered_ skips what was handed on: with 2
    // delivered and 5 parsed, indexes 2, 3 and 4 follow.
    for (; delivered_ < reports.size(); ++delivered_) {
        callback_(reports[delivered_]);
    }
}

} // namespace capturetool
