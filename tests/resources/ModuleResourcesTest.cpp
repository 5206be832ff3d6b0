// The shipped module's resources, loaded the way the host loads them, hold
// exactly the bytes the build generated.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/resources/RegistrationResource.h"
#include "tests/resources/ResourceBytes.h"

namespace {

class ModuleResource : public testing::TestWithParam<const char*> {};

TEST_P(ModuleResource, HoldsTheGeneratedBytesInLanguageNeutral) {
    const Bytes generated = generatedResource(GetParam());
    const auto loaded = moduleResource(GetParam(), registrationResourceId);
    // Must be an ASSERT, because the lines below dereference `loaded`.
    ASSERT_TRUE(loaded.has_value()) << "FindResourceExW finds no " << GetParam() << " " << registrationResourceId
                                    << " in language neutral";
    // The sizes have to match before std::mismatch runs: it is given no end for the generated
    // bytes and would read as many of them as `loaded` has.
    ASSERT_EQ(loaded->size(), generated.size()) << "SizeofResource";
    const auto differ = std::mismatch(loaded->begin(), loaded->end(), generated.begin());
    // The message operands are evaluated only on failure, so the iterators are not dereferenced
    // when they stand at the end.
    EXPECT_TRUE(differ.first == loaded->end())
        << "first difference at " << hexOffset(static_cast<std::size_t>(differ.first - loaded->begin())) << ": "
        << hexBytes(Bytes{*differ.first}) << ", generated " << hexBytes(Bytes{*differ.second});
}

INSTANTIATE_TEST_SUITE_P(Types, ModuleResource, testing::Values("PIPL", "AETE"));

} // namespace
