// The targets of a benchmark's tables, counted as the tables print them.
#pragma once

#include <string>
#include <vector>

class TargetTally {
public:
    // Records the target and returns its verdict text ("met" or "MISSED").
    const char* record(bool met, const std::string& what) {
        if (met) {
            ++met_;
            return "met";
        }
        missed_.push_back(what);
        return "MISSED";
    }
    [[nodiscard]] int met() const { return met_; }
    [[nodiscard]] int total() const { return met_ + static_cast<int>(missed_.size()); }
    [[nodiscard]] const std::vector<std::string>& missed() const { return missed_; }

private:
    int met_ = 0;
    std::vector<std::string> missed_;
};
