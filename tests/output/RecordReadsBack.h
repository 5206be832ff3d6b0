// Reads a result record back with the verify command's own check: one JSON
// object with exactly the keys "ok", "width", "height" and "protocol", in
// this order, of the given sizes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

::testing::AssertionResult readsBackAsRecord(const std::string& record, std::int32_t width, std::int32_t height);
