/*
 * Redraws one terminal line from a background thread while a long step lasts. The free functions
 * post the step and its strip counts into one shared state. The thread wakes every half second,
 * builds its text from that state under the state's mutex, lets go of it, and prints under the
 * output lock. Code that prints another line takes the output lock and calls clearProgressLine
 * first, so the two never mix on one row.
 */
#include "tools/capture-tool/TerminalProgress.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "tools/capture-tool/CaptureLines.h"
#include "tools/capture-tool/OutputLock.h"
#include "tools/capture-tool/RunReport.h"

namespace capturetool {
namespace {

using Clock = std::chrono::steady_clock;

// A step shorter than this shows no line.
constexpr auto shownAfter = std::chrono::milliseconds(1500);
constexpr auto rewrittenEvery = std::chrono::milliseconds(500);

struct Shared {
    std::mutex mutex; // for the fields below; never held while lockOutput's lock is taken
    bool active = false;
    std::string step;
    Clock::time_point started{};
    std::size_t done = 0;
    std::size_t total = 0;
    std::size_t planned = 0; // the strips of the host step, from before it starts
};

Shared& shared() {
    static Shared* const state = new Shared; // never destroyed: a thread of the run may still tell it
    return *state;
}

bool lineShown = false; // under lockOutput's lock

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", value);
    return text;
}

} // namespace

TerminalProgress::TerminalProgress() {
    // Returning here leaves thread_ not joinable, by which the destructor knows there is nothing
    // to stop, and active false, so progressStep records no step.
    if (!linesShown() || ::isatty(STDOUT_FILENO) != 1) return;
    {
        const std::lock_guard<std::mutex> lock(shared().mutex);
        shared().active = true;
    }
    // The interruption holds the output lock for good by then, which clearProgressLine needs, and flushes
    // standard output before its line (unless that is closed).
    clearedOnInterrupt_.emplace([] { clearProgressLine(); });
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
}

TerminalProgress::~TerminalProgress() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(shared().mutex);
        shared().active = false;
    }
    thread_.request_stop();
    // Joined before the output lock is taken: the thread takes that lock to draw, so joining while
    // holding it could wait forever. After the join no new line can follow the clearing.
    thread_.join();
    auto lock = lockOutput();
    clearProgressLine();
    std::fflush(stdout);
}

void TerminalProgress::run(const std::stop_token& stop) {
    std::mutex sleeping;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        {
            std::unique_lock<std::mutex> lock(sleeping);
            // The predicate is always false, so the wait ends only when the interval has passed or
            // a stop is requested, which wakes it at once.
            wake.wait_for(lock, stop, rewrittenEvery, [] { return false; });
        }
        if (stop.stop_requested()) break;
        std::string text;
        {
            const std::lock_guard<std::mutex> lock(shared().mutex);
            const Shared& s = shared();
            const auto now = Clock::now();
            if (s.step.empty() || now - s.started < shownAfter) continue;
            text = s.step + ": " + seconds(std::chrono::duration<double>(now - s.started).count());
            if (s.total > 0) {
                // Names the strip in work, one past those done, held at the total once all are.
                // With 3 of 12 done after 6 s: strip 4 of 12, 25 % done, 2 s each, about 18.0 s
                // left.
                text += ": strip " + std::to_string(s.done < s.total ? s.done + 1 : s.total) + " of " +
                        std::to_string(s.total) + ", " + std::to_string(100 * s.done / s.total) + " % done";
                if (s.done > 0 && s.done < s.total) {
                    const double each =
                        std::chrono::duration<double>(now - s.started).count() / static_cast<double>(s.done);
                    text += ", about " + seconds(each * static_cast<double>(s.total - s.done)) + " left";
                }
            }
        }
        auto lock = lockOutput();
        std::fputs(("\r\033[K" + text).c_str(), stdout);
        std::fflush(stdout);
        lineShown = true;
    }
}

void progressStep(const char* name) {
    Shared& s = shared();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.active) return;
    s.step = describePhase(name);
    s.started = Clock::now();
    s.done = 0;
    // The planned count gives the line a total before the first strip is reported; for other steps
    // 0 leaves the strip part out.
    s.total = std::string_view(name) == "host and module" ? s.planned : 0;
}

void progressStepEnded() {
    Shared& s = shared();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // An empty step makes the thread skip its turn; a line already drawn stays until the next
    // clearProgressLine.
    s.step.clear();
}

void progressStrips(std::size_t done, std::size_t total) {
    Shared& s = shared();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.done = done;
    s.total = total;
}

void progressStripsPlanned(std::size_t total) {
    Shared& s = shared();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.planned = total;
}

void clearProgressLine() {
    if (!lineShown) return;
    std::fputs("\r\033[K", stdout);
    lineShown = false;
}

} // namespace capturetool
