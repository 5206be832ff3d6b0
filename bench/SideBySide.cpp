#include "bench/SideBySide.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/Statistics.h"

namespace {

constexpr int kMostRuns = 1000000;
constexpr int kMostRepetitions = 1000;

struct RunCount {
    int runs;
    double secondsEach;
};

// The count grows until a timing of that many runs lasts long enough. A
// first run far longer than a timing needs no count; a shorter one can be
// slower than the steady runs (cold caches, first page faults), so the count
// starts from a fresh run, and one run alone would give too few.
RunCount runsPerTiming(const TimedRuns& timed, double once) {
    if (once >= 2 * kMinimumTimingSeconds) {
        return RunCount{1, once};
    }
    int runs = 1;
    double total = timed(1);
    while (total < kMinimumTimingSeconds && runs < kMostRuns) {
        const double wanted = 1.2 * kMinimumTimingSeconds / std::max(total, 1e-9) * runs;
        runs = static_cast<int>(std::clamp(std::ceil(wanted), runs + 1.0, static_cast<double>(kMostRuns)));
        total = timed(runs);
    }
    return RunCount{runs, total / runs};
}

} // namespace

SideBySideTiming timeSideBySide(const TimedRuns& subject, const TimedRuns& reference, int repetitions,
                                double subjectOnce, double referenceOnce) {
    const RunCount subjectCount = runsPerTiming(subject, subjectOnce);
    const RunCount referenceCount = runsPerTiming(reference, referenceOnce);
    const double pairSeconds =
        subjectCount.runs * subjectCount.secondsEach + referenceCount.runs * referenceCount.secondsEach;
    const int needed = static_cast<int>(std::ceil(kMinimumCaseSeconds / std::max(pairSeconds, 1e-9)));
    const int pairs = std::clamp(needed, repetitions, std::max(repetitions, kMostRepetitions));

    std::vector<double> subjectTimes;
    std::vector<double> referenceTimes;
    std::vector<double> ratios;
    for (int r = 0; r < pairs; ++r) {
        double subjectTime = 0;
        double referenceTime = 0;
        if (r % 2 == 0) {
            subjectTime = subject(subjectCount.runs) / subjectCount.runs;
            referenceTime = reference(referenceCount.runs) / referenceCount.runs;
        } else {
            referenceTime = reference(referenceCount.runs) / referenceCount.runs;
            subjectTime = subject(subjectCount.runs) / subjectCount.runs;
        }
        subjectTimes.push_back(subjectTime);
        referenceTimes.push_back(referenceTime);
        ratios.push_back(subjectTime / referenceTime);
    }
    return SideBySideTiming{median(subjectTimes), median(referenceTimes), median(ratios),
                            subjectCount.runs,    referenceCount.runs,    pairs};
}
