/*
 * Resets the shared engine controller around each test and compares its live profile and transform
 * counts at the end with those at the start, so a leaked handle fails the test that leaked it.
 */
#include "tests/color/engine/EngineFixture.h"

#include <sstream>

#include "tests/color/engine/ArrayAllocationFault.h"

namespace colortest {

void EngineTest::SetUp() {
    engine().reset();
    engine().srgbProfilePath = srgbProfileFile;
    profilesBefore_ = engine().liveProfiles;
    transformsBefore_ = engine().liveTransforms;
}

void EngineTest::TearDown() {
    // Also ends a watch left on by a test that returned early from a failed ASSERT.
    arrayallocation::stopWatching();
    EXPECT_EQ(engine().liveProfiles, profilesBefore_) << "profiles left open\n" << describeEngineCalls();
    EXPECT_EQ(engine().liveTransforms, transformsBefore_) << "transforms left alive\n" << describeEngineCalls();
    engine().reset();
}

std::vector<Operation> EngineTest::engineOperations() {
    std::vector<Operation> operations;
    for (const CallRecord& call : engineCalls()) {
        operations.push_back(call.operation);
    }
    return operations;
}

std::string EngineTest::describeEngineCalls() {
    std::ostringstream text;
    for (std::size_t i = 0; i < engineCalls().size(); ++i) {
        const CallRecord& call = engineCalls()[i];
        // The stream goes back to decimal after the handle, or the next call's index would print
        // in hexadecimal.
        text << "engine #" << i << " " << icm::substitute::operationName(call.operation) << " handle 0x" << std::hex
             << call.handle << std::dec << (call.succeeded ? "" : " FAILED") << "\n";
    }
    return text.str();
}

} // namespace colortest
