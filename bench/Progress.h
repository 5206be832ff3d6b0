// One line on stderr for each step of a benchmark run, begun before the step
// and ended with how long it took:
//   [9/27] timing CMYK, profile way at 4096 x 4096 (about 2 min) ... 104 s
#pragma once

#include <chrono>
#include <string>

class ProgressSteps {
public:
    explicit ProgressSteps(int total) : total_(total) {}
    ~ProgressSteps(); // a step still open (a failure) ends its line
    ProgressSteps(const ProgressSteps&) = delete;
    ProgressSteps& operator=(const ProgressSteps&) = delete;

    // Prints the next step's line up to its dots.
    void begin(const std::string& what, double estimateSeconds);
    // Ends the line with the step's duration.
    void end();

private:
    int total_;
    int begun_ = 0;
    bool open_ = false;
    std::chrono::steady_clock::time_point started_;
};
