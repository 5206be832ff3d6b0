// The committed corpus of every fuzzer replayed through the same checks,
// without libFuzzer: every seed and every past finding runs with the other
// tests. The named seeds must also still mean what they say they do.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/decode_output_path/DecodeOutputPathCheck.h"
#include "fuzz/seeds/SeedScenarios.h"
#include "fuzz/start_call/ScenarioBytes.h"
#include "fuzz/start_call/StartCallCheck.h"
#include "fuzz/tool_readers/ToolReaderChecks.h"
#include "tests/support/ModuleUnderTest.h"
#include "tools/common/WholeFile.h"

namespace fuzzcheck {
// Parameters show by name in test output.
void PrintTo(const StartCallSeed& seed, std::ostream* out) {
    *out << seed.name;
}
} // namespace fuzzcheck

namespace {

namespace fs = std::filesystem;

// Root of the corpora, fixed at compile time by a macro; the tests below look in one subdirectory
// of it per target.
const fs::path kCorpus = QBV_FUZZ_CORPUS;

// Lists the regular files directly in the target's directory, without descending. A missing
// directory throws from the iterator, so a wrong path fails the test instead of giving an empty
// list.
std::vector<fs::path> corpusFiles(const std::string& target) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(kCorpus / target)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting makes the output of two runs comparable.
    std::sort(files.begin(), files.end());
    return files;
}

// One checker, built at first use and shared by the tests that run start calls.
fuzzcheck::StartCallCheck& startCallCheck() {
    static fuzzcheck::StartCallCheck check;
    return check;
}

TEST(CorpusReplay, DecodeOutputPathCorpusAgreesWithTheRules) {
    const std::vector<fs::path> files = corpusFiles("decode_output_path");
    // Without this an empty directory would pass, since the loop would check nothing.
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        const auto problem = fuzzcheck::checkDecodeOutputPath(toolcommon::readFile(file));
        // The message part is evaluated on failure alone, so *problem is not read when the
        // optional is empty.
        EXPECT_FALSE(problem.has_value()) << file.filename() << ": " << *problem;
    }
}

TEST(CorpusReplay, StartCallCorpusKeepsTheRules) {
    const std::vector<fs::path> files = corpusFiles("start_call");
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        const fuzzcheck::StartCallVerdict verdict =
            startCallCheck().check(toolcommon::readFile(file), modulePluginMain());
        // A scenario that was not run has proved nothing, so it fails the test too. EXPECT lets
        // the remaining files run after a failure.
        EXPECT_TRUE(verdict.ran) << file.filename() << " could lead outside the run directory";
        EXPECT_TRUE(verdict.problems.empty()) << file.filename() << "\n" << fuzzcheck::describe(verdict);
    }
}

// The tool's readers, each with its own corpus.
TEST(CorpusReplay, ToolReaderCorporaKeepTheirPromises) {
    const struct {
        const char* target;
        std::optional<std::string> (*check)(std::string_view);
    } readers[] = {
        {"decode_image", fuzzcheck::checkDecodeImage},         {"document_file", fuzzcheck::checkDocumentFile},
        {"host_report", fuzzcheck::checkHostReport},           {"result_record", fuzzcheck::checkResultRecord},
        {"capture_manifest", fuzzcheck::checkCaptureManifest},
    };
    for (const auto& reader : readers) {
        const std::vector<fs::path> files = corpusFiles(reader.target);
        // EXPECT, not ASSERT: an empty corpus of one reader must not keep the later readers from
        // running.
        EXPECT_FALSE(files.empty()) << reader.target;
        for (const fs::path& file : files) {
            const auto problem = reader.check(toolcommon::readFile(file));
            EXPECT_FALSE(problem.has_value()) << reader.target << "/" << file.filename().string() << ": " << *problem;
        }
    }
}

class StartCallSeed : public testing::TestWithParam<fuzzcheck::StartCallSeed> {};

TEST_P(StartCallSeed, CommittedFileIsTheSeed) {
    const fuzzcheck::StartCallSeed& seed = GetParam();
    const fs::path file = kCorpus / "start_call" / seed.name;
    ASSERT_TRUE(fs::exists(file)) << file << ": run fuzz_write_seeds " << kCorpus;
    // Compares the decoded scenarios, not the bytes, so a file with other bytes that decode to the
    // same scenario still passes.
    EXPECT_TRUE(fuzzcheck::decodeScenario(toolcommon::readFile(file)) == seed.scenario)
        << file << " no longer decodes to its scenario: run fuzz_write_seeds " << kCorpus;
}

TEST_P(StartCallSeed, EndsAsTheRulesSay) {
    const fuzzcheck::StartCallSeed& seed = GetParam();
    // Runs the scenario held in memory, so the result does not depend on the committed file being
    // up to date.
    const fuzzcheck::StartCallVerdict verdict = startCallCheck().check(seed.scenario, modulePluginMain());
    ASSERT_TRUE(verdict.ran);
    EXPECT_TRUE(verdict.problems.empty()) << fuzzcheck::describe(verdict);
    EXPECT_EQ(verdict.failure, seed.failure) << fuzzcheck::describe(verdict);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StartCallSeed, testing::ValuesIn(fuzzcheck::startCallSeeds()),
                         [](const testing::TestParamInfo<fuzzcheck::StartCallSeed>& test) {
                             // googletest wants unique names of letters, digits and underscores:
                             // "rgb-one-pixel" becomes rgb_one_pixel, and seeds that differ in
                             // punctuation alone would clash. The cast matters because isalnum is
                             // undefined for a negative char.
                             std::string name;
                             for (const char c : test.param.name) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
