// The scripting terminology, read field by field with no alignment between
// fields.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tests/resources/RegistrationResource.h"
#include "tests/resources/TerminologyLayout.h"

namespace {

TEST(Terminology, IsExactlyTheModulesSuiteAndClass) {
    const auto problems = terminologyProblems(registrationResource("AETE"));
    EXPECT_TRUE(problems.empty()) << joinLines(problems);
}

// The name becomes part of the generated test's name, so it must be unique and without spaces. The
// reported text need only occur somewhere within one of the messages.
struct FieldFault {
    const char* name; // of the test case
    const char* what;
    std::function<void(Bytes&)> apply;
    const char* reported;
};

// Found by googletest through argument-dependent lookup, so it must stay in FieldFault's
// namespace; without it a failing parameter would print as raw bytes.
void PrintTo(const FieldFault& fault, std::ostream* out) {
    *out << fault.what;
}

class TerminologyFault : public testing::TestWithParam<FieldFault> {};

TEST_P(TerminologyFault, IsReportedForItsField) {
    Bytes bytes = registrationResource("AETE");
    // Shows that the unchanged resource has no problems, so what is reported later comes from the
    // applied edit.
    ASSERT_TRUE(terminologyProblems(bytes).empty());
    GetParam().apply(bytes);
    const auto problems = terminologyProblems(bytes);
    // One matching message is enough because a single edit can cause more: the byte inserted at
    // 0x33 also makes the resource 176 bytes long and turns the suite level into 51 01.
    EXPECT_TRUE(anyContains(problems, GetParam().reported))
        << GetParam().what << ": expected a problem containing \"" << GetParam().reported << "\", got:\n"
        << joinLines(problems);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Layouts, TerminologyFault,
    testing::Values(
        FieldFault{"SuiteCodeAligned", "a byte that aligns the suite code to an even offset",
                   [](Bytes& b) { b.insert(b.begin() + 0x33, 0); },
                   "suite code at 0x33: stored 00 53 76 62, expected 53 76 62 51"},
        FieldFault{"CodeInReadingOrder", "the class code stored in reading order",
                   [](Bytes& b) { std::copy_n("QbvR", 4, b.begin() + 0x5D); },
                   "class code at 0x5d: stored 51 62 76 52, expected 52 76 62 51"},
        FieldFault{"PascalLengthCountsZero", "a suite name whose length counts a terminating zero",
                   [](Bytes& b) { b[0x0A] = 17; b.insert(b.begin() + 0x1B, 0); },
                   "suite description at 0x1c: begins at 0x1c, expected 0x1b"}),
    [](const testing::TestParamInfo<FieldFault>& fault) { return std::string(fault.param.name); });
// clang-format on

} // namespace
