// Names the cases of a parameterised test after their `name` field.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace colortest {

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& test) const {
        return test.param.name;
    }
};

} // namespace colortest
