// The three files a capture writes, as found in its output directory, and
// the record of an earlier capture that a failing one must leave alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reliability/CaptureScenario.h"

namespace reliability {

using Bytes = std::vector<std::uint8_t>;

// A record no capture of these tests writes: the width and height are not theirs.
inline constexpr char earlierRecord[] = R"({"ok":true,"width":7777,"height":6666,"protocol":1})";

// Puts earlierRecord into `directory` as "native-result.json".
void placeEarlierRecord(const std::filesystem::path& directory);

// What a complete capture writes.
struct CaptureOutput {
    Bytes source;
    Bytes mask;
    std::string record;
};

// For RGB and host-suite captures, from the document alone; an engine
// capture has no oracle here (the colour tests hold one) and takes the
// output of a clean run instead.
CaptureOutput expectedOutput(const CaptureScenario& scenario);

// The files of `directory`: each nullopt when it is not a regular file.
struct OutputFiles {
    std::optional<Bytes> source;
    std::optional<Bytes> mask;
    std::optional<Bytes> record;

    static OutputFiles in(const std::filesystem::path& directory);
};

// A capture that failed before its output: no pixel file, and the earlier
// record as it was.
testing::AssertionResult nothingWrittenOverEarlierRecord(const std::filesystem::path& directory);

// A complete capture: the three files hold exactly `expected`.
testing::AssertionResult outputIs(const std::filesystem::path& directory, const CaptureOutput& expected);

} // namespace reliability
