// The property list, walked record by record: heads, data lengths, data,
// fills and the offsets where the host finds each record.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tests/resources/PropertyListLayout.h"
#include "tests/resources/RegistrationResource.h"

namespace {

TEST(PropertyList, IsExactlyTheModulesNineRecords) {
    const auto problems = propertyListProblems(registrationResource("PIPL"));
    EXPECT_TRUE(problems.empty()) << joinLines(problems);
}

// Layouts that a resource compiler or a hand-made resource easily gets
// wrong; the walk must name the record that is wrong.
struct LayoutFault {
    const char* name; // of the test case
    const char* what;
    std::function<void(Bytes&)> apply;
    const char* reported;
};

void PrintTo(const LayoutFault& fault, std::ostream* out) {
    *out << fault.what;
}

class PropertyListFault : public testing::TestWithParam<LayoutFault> {};

TEST_P(PropertyListFault, IsReportedForItsRecord) {
    Bytes bytes = registrationResource("PIPL");
    ASSERT_TRUE(propertyListProblems(bytes).empty());
    GetParam().apply(bytes);
    const auto problems = propertyListProblems(bytes);
    EXPECT_TRUE(anyContains(problems, GetParam().reported))
        << GetParam().what << ": expected a problem containing \"" << GetParam().reported << "\", got:\n"
        << joinLines(problems);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Layouts, PropertyListFault,
    testing::Values(
        LayoutFault{"AlignedToResourceStart", "records aligned to multiples of four from the start of the resource",
                    [](Bytes& b) { b.insert(b.begin() + 0x0A, {0, 0}); },
                    "record 1 'kind' at 0x0a: vendor code stored 00 00 4d 49, expected 4d 49 42 38"},
        LayoutFault{"DataLengthCountsFill", "a data length that counts the fill",
                    [](Bytes& b) { b[0x32 + 12] = 32; }, "record 3 'name' at 0x32: data length 32, expected 30"},
        LayoutFault{"FillNotZero", "a fill byte that is not zero",
                    [](Bytes& b) { b[0xDB] = 0x01; }, "record 7 'expf' at 0xca: fill byte at 0xdb is 01, expected 00"},
        LayoutFault{"LastRecordUnfilled", "the last record without its fill", [](Bytes& b) { b.pop_back(); },
                    "record 9 'hstm' at 0xee: data of 15 bytes and its 1-byte fill run past the end"}),
    [](const testing::TestParamInfo<LayoutFault>& fault) { return std::string(fault.param.name); });
// clang-format on

} // namespace
