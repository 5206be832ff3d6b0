/*
 * Replays a simulated host's call log to judge what a run acquired, gave back and read.
 * givenBackInReverseOrder keeps a stack of Holding values, pushing on a successful acquisition and
 * popping on a release that matches the top. The other checks need no such stack: they scan the
 * log for particular calls or compare it with a second log.
 */
#include "tests/reliability/HostHoldings.h"

#include <string>
#include <vector>

#include "common/FourCharCode.h"

namespace reliability {

namespace {

using simhost::Call;
using simhost::Operation;

// A suite (by name and version) or a descriptor (by the host's number).
struct Holding {
    // Tells which of the other fields count. The unused ones get fixed values (empty name, version
    // 0 or descriptor 0), so that the defaulted comparison cannot differ on them.
    bool suite = true;
    std::string name;
    std::int32_t version = 0;
    int descriptor = 0;

    [[nodiscard]] std::string describe() const {
        return suite ? "suite \"" + name + "\" v" + std::to_string(version)
                     : "descriptor " + std::to_string(descriptor);
    }
    friend bool operator==(const Holding&, const Holding&) = default;
};

std::string at(std::size_t index, const Call& call) {
    return "call #" + std::to_string(index) + " " + call.describe();
}

} // namespace

testing::AssertionResult givenBackInReverseOrder(const simhost::CallLog& log) {
    std::vector<Holding> held;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const Call& call = log[i];
        switch (call.operation) {
        case Operation::AcquireSuite:
            if (call.result == 0) {
                held.push_back(Holding{true, call.suiteName, call.suiteVersion, 0});
            }
            break;
        case Operation::HandleToDescriptor:
            // A result of 0 is not enough: without a stored descriptor there is nothing to free
            // later.
            if (call.result == 0 && call.stored) {
                held.push_back(Holding{false, {}, 0, call.descriptor});
            }
            break;
        case Operation::ReleaseSuite:
        case Operation::Free: {
            const Holding given = call.operation == Operation::Free
                                      ? Holding{false, {}, 0, call.descriptor}
                                      : Holding{true, call.suiteName, call.suiteVersion, 0};
            // Must come before the comparison, because back() on an empty vector is undefined.
            if (held.empty()) {
                return testing::AssertionFailure()
                       << at(i, call) << " gives back " << given.describe() << " while nothing is held";
            }
            // Only the newest holding may go: after acquiring suites A and B, releasing A first
            // fails here, and so does releasing B under another version number.
            if (!(held.back() == given)) {
                return testing::AssertionFailure() << at(i, call) << " gives back " << given.describe()
                                                   << " while the last acquired is " << held.back().describe();
            }
            held.pop_back();
            break;
        }
        default: break;
        }
    }
    if (!held.empty()) {
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "still held at the end:";
        for (const Holding& holding : held) {
            failure << " " << holding.describe();
        }
        return failure;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult onlyGivenBackAfter(const simhost::CallLog& log, std::size_t index) {
    for (std::size_t i = index + 1; i < log.size(); ++i) {
        const Operation operation = log[i].operation;
        if (operation != Operation::ReleaseSuite && operation != Operation::Free) {
            return testing::AssertionFailure() << at(i, log[i]) << " comes after the failure at call #" << index;
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult sameCallsAs(const simhost::CallLog& run, const simhost::CallLog& reference,
                                     std::size_t count) {
    // Checked first so that neither log is indexed past its end below.
    if (run.size() < count || reference.size() < count) {
        return testing::AssertionFailure()
               << "the logs have " << run.size() << " and " << reference.size() << " calls, fewer than " << count;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Call& a = run[i];
        const Call& b = reference[i];
        // Results are left out, so a call with an injected failure still matches the planned one;
        // the sweep test can therefore compare index + 1 calls, the failing one included.
        if (a.operation != b.operation || a.key != b.key || a.suiteName != b.suiteName) {
            return testing::AssertionFailure() << at(i, a) << " where the reference made " << b.describe();
        }
    }
    return testing::AssertionSuccess();
}

::Boolean expectedDirty(const simhost::CallLog& log) {
    for (const Call& call : log.calls()) {
        // The first read of 'pDty' decides, even if it failed; later ones are not reached.
        if (call.operation == Operation::GetBoolean && call.key == fourCharCode("pDty")) {
            return call.result == 0 && call.stored ? static_cast<::Boolean>(call.storedValue) : ::Boolean{1};
        }
    }
    return 1;
}

std::size_t lastReadIndex(const simhost::CallLog& log) {
    // The size is never a valid index, so it can stand for "none" until a match overwrites it.
    std::size_t last = log.size();
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].operation == Operation::ReadPixels) {
            last = i;
        }
    }
    return last;
}

} // namespace reliability
