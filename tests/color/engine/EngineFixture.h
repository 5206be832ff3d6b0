// Fixture of the tests that look at the profile way's calls into the native
// colour engine substitute: a clean recording, a known sRGB profile file,
// and the check that every profile and transform opened was given back.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/native/ColorEngineTestSeam.h"

namespace colortest {

using icm::substitute::CallRecord;
using icm::substitute::Operation;

// The sRGB profile the substitute stands for the system's, and the reference uses.
inline constexpr char srgbProfileFile[] = "/usr/share/color/icc/sRGB.icc";

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static icm::substitute::Controller& engine() { return icm::substitute::controller(); }
    static const std::vector<CallRecord>& engineCalls() { return engine().calls; }
    static std::vector<Operation> engineOperations();
    // Every call on its own line, for failure messages.
    static std::string describeEngineCalls();

private:
    int profilesBefore_ = 0;
    int transformsBefore_ = 0;
};

} // namespace colortest
