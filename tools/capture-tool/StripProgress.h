// Each strip's report as soon as the host program prints it: a thread that
// reads the file the host program's output goes to while it runs, and hands
// every report that is complete to a callback, in order, once each.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tools/host-program/HostReport.h"

namespace capturetool {

class StripProgress {
public:
    using Callback = std::function<void(const hostprogram::HostReport&)>;

    // Starts watching `outputFile`; `callback` runs on the watching thread
    // until finish() and on the caller's thread in finish().
    StripProgress(std::filesystem::path outputFile, Callback callback);
    ~StripProgress();
    StripProgress(const StripProgress&) = delete;
    StripProgress& operator=(const StripProgress&) = delete;

    // Stops watching, then hands on what the run's whole output holds that
    // was not handed on yet. Throws HostReportError for a bad report.
    void finish(const std::string& wholeOutput);

private:
    void deliver(const std::string& text);
    void stop();

    std::filesystem::path outputFile_;
    Callback callback_;
    std::size_t delivered_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

} // namespace capturetool
