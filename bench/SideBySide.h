// Timing a subject (a capture by the module, one of its pixel loops) beside
// its reference (the floor, memset or memcpy) in one run, so that both meet
// the same machine: their timings alternate, each timing lasts long enough
// that the clock and a moment's disturbance are a small part of it, and the
// verdict is the median of the ratios of the timings taken side by side.
#pragma once

#include <functional>

// The seconds that `runs` runs in a row take, timed as one (the work that
// must not be timed, such as removing the files of the run before, left out).
using TimedRuns = std::function<double(int runs)>;

// Each timing lasts at least this long: as many runs in a row as that takes.
inline constexpr double kMinimumTimingSeconds = 0.020;
// The timings of a case, subject and reference together, last at least this
// long: more repetitions than asked for when the runs are short.
inline constexpr double kMinimumCaseSeconds = 3.0;

struct SideBySideTiming {
    double subjectSeconds = 0;   // median time of one run
    double referenceSeconds = 0; // likewise
    double ratio = 0;            // median of subject / reference over the pairs of timings, a run each
    int subjectRuns = 1;         // runs in a row in each timing
    int referenceRuns = 1;
    int repetitions = 0; // pairs of timings
};

// `subjectOnce` and `referenceOnce` are the seconds of one run of each that
// the caller has just made (warming both up); they start the count of runs a
// timing needs. Then at least `repetitions` pairs of timings, the subject
// first on even repetitions and the reference first on odd ones.
SideBySideTiming timeSideBySide(const TimedRuns& subject, const TimedRuns& reference, int repetitions,
                                double subjectOnce, double referenceOnce);
