// Reads a result record back with the test's JSON reader: one object with
// exactly the keys "ok", "width", "height" and "protocol", in this order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

::testing::AssertionResult readsBackAsRecord(const std::string& record, std::int32_t width, std::int32_t height);
