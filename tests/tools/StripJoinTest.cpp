// The join of a capture's strips: the whole holds the parts in order, the
// digests given are those of the bytes each file holds, and a failure names
// the file and the system's reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TempDirectory.h"
#include "tests/tools/TmpfsMount.h"
#include "tools/capture-tool/StripJoin.h"
#include "tools/capture-tool/StripJoiner.h"
#include "tools/common/WholeFile.h"

namespace fs = std::filesystem;
using capturetool::JoinedFile;
using capturetool::joinStripFiles;
using capturetool::StripPart;

namespace {

std::vector<char> bytesOf(std::size_t size, unsigned seed) {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 977) & 0xff);
    return bytes;
}

void writeFile(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<char> readFile(const fs::path& path) {
    const std::string bytes = toolcommon::readFile(path);
    return std::vector<char>(bytes.begin(), bytes.end());
}

// Parts of `sizes` bytes in `folder`, and what the whole of them holds.
std::vector<StripPart> makeParts(const fs::path& folder, const std::vector<std::size_t>& sizes,
                                 std::vector<char>& whole) {
    std::vector<StripPart> parts;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::vector<char> bytes = bytesOf(sizes[i], static_cast<unsigned>(i));
        const fs::path file = folder / ("part" + std::to_string(i));
        writeFile(file, bytes);
        whole.insert(whole.end(), bytes.begin(), bytes.end());
        parts.push_back({file, sizes[i]});
    }
    return parts;
}

// A folder of the test's own in memory-backed /dev/shm, removed with it.
struct MemoryFolder {
    fs::path path = fs::path("/dev/shm") / ("qbv-join-test-" + std::to_string(::getpid()));
    MemoryFolder() { fs::create_directories(path); }
    ~MemoryFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
};

struct JoinCase {
    const char* name;
    bool partsInMemory; // the parts in /dev/shm, the whole on the test's file system
    std::vector<std::size_t> sizes;
};

TEST(StripJoin, TheWholeHoldsThePartsInOrderWithTheDigestsOfWhatEachHolds) {
    // Across file systems only where the test's folder is not in /dev/shm itself.
    const bool shm = fs::is_directory("/dev/shm") && fs::temp_directory_path().string().rfind("/dev/shm", 0) != 0;
    const JoinCase cases[] = {
        {"one part", false, {100000}},
        {"parts of several sizes, empty ones among them", false, {3 << 20, 1, 0, 9u << 20}},
        {"parts of a buffer's size and around it", false, {256u << 10, (256u << 10) + 1, (256u << 10) - 1}},
        {"across file systems", true, {5u << 20, 777}},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.partsInMemory && !shm) {
            continue; // no second file system to cross to on this machine
        }
        const TempDirectory here;
        const std::optional<MemoryFolder> memory = c.partsInMemory ? std::make_optional<MemoryFolder>() : std::nullopt;
        std::vector<char> expected;
        const std::vector<StripPart> parts = makeParts(memory ? memory->path : here.path(), c.sizes, expected);
        const fs::path whole = here.path() / "whole";
        JoinedFile joined(whole);
        for (const StripPart& part : parts) {
            const std::vector<char> bytes = readFile(part.file);
            const capturefolder::FileDigest digest = joined.append(part);
            EXPECT_EQ(digest.bytes, bytes.size()) << part.file;
            EXPECT_EQ(digest.xxh128, capturefolder::xxh128Hex(bytes.data(), bytes.size())) << part.file;
        }
        const capturefolder::FileDigest digest = joined.finish();
        EXPECT_TRUE(readFile(whole) == expected);
        EXPECT_EQ(digest.bytes, expected.size());
        EXPECT_EQ(digest.xxh128, capturefolder::xxh128Hex(expected.data(), expected.size()));
    }
}

// The whole is made new: nothing by its name is written to, a link least of all.
TEST(StripJoin, WholeThatExistsIsRefusedAndLeftAsItIs) {
    const TempDirectory folder;
    std::vector<char> expected;
    const std::vector<StripPart> parts = makeParts(folder.path(), {4096}, expected);
    const fs::path outside = folder.path() / "outside";
    writeFile(outside, bytesOf(100, 3));
    fs::create_symlink(outside, folder.path() / "link");
    for (const fs::path& whole : {outside, folder.path() / "link"}) {
        try {
            joinStripFiles(whole, parts);
            ADD_FAILURE() << "joined into " << whole;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "cannot open " + whole.string() + ": File exists");
        }
        EXPECT_TRUE(readFile(outside) == bytesOf(100, 3));
    }
}

TEST(StripJoin, FailuresNameTheFileAndTheReasonAndLeaveNoWholeOfTheCapturesSize) {
    const TempDirectory folder;
    std::vector<char> expected;
    std::vector<StripPart> parts = makeParts(folder.path(), {4096, 4096}, expected);
    const fs::path whole = folder.path() / "whole";

    // A part shorter or longer than its rows need; part 0 copied before part 1 is found wrong is emptied again.
    const struct {
        std::size_t part;
        std::uint64_t bytes;
    } wrongSizes[] = {{1, 5000}, {1, 4095}, {0, 4095}, {1, 1}};
    for (const auto& c : wrongSizes) {
        parts[c.part].bytes = c.bytes;
        try {
            joinStripFiles(whole, parts);
            ADD_FAILURE() << "part " << c.part << " of the wrong size was joined: " << c.bytes;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), (folder.path() / ("part" + std::to_string(c.part))).string() +
                                                     " holds 4096 bytes, not " + std::to_string(c.bytes));
        }
        EXPECT_EQ(fs::file_size(whole), 0u) << c.bytes;
        fs::remove(whole);
        parts[c.part].bytes = 4096;
    }

    parts[1].bytes = 4096;
    parts.push_back({folder.path() / "missing", 1});
    try {
        joinStripFiles(whole, parts);
        ADD_FAILURE() << "a missing part was joined";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot open " + (folder.path() / "missing").string() + ": No such file or directory");
    }
    EXPECT_EQ(fs::file_size(whole), 0u);
    parts.pop_back();
    fs::remove(whole);

    // Not a plain file by the part's name: a link is not followed, and a FIFO does not hold the join up.
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(parts[0].file, folder.path() / "link");
    const struct {
        fs::path file;
        std::string says;
    } notPlain[] = {
        {fifo, fifo.string() + " is not a plain file"},
        {folder.path() / "link",
         "cannot open " + (folder.path() / "link").string() + ": Too many levels of symbolic links"},
    };
    for (const auto& c : notPlain) {
        try {
            joinStripFiles(whole, {parts[0], {c.file, 4096}});
            ADD_FAILURE() << c.file << " was joined";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.says);
        }
        EXPECT_EQ(fs::file_size(whole), 0u) << c.file;
        fs::remove(whole);
    }

    // A file system that fills: the copy says why.
    const TmpfsMount full("size=64k");
    if (!full.mounted()) GTEST_SKIP() << full.why();
    std::vector<char> large;
    const std::vector<StripPart> largeParts = makeParts(folder.path(), {100000, 100000}, large);
    const fs::path into = full.path() / "whole";
    try {
        joinStripFiles(into, largeParts);
        ADD_FAILURE() << "a join into a full file system succeeded";
    } catch (const std::runtime_error& error) {
        const std::string says = error.what();
        EXPECT_NE(says.find(into.string() + ": No space left on device"), std::string::npos) << says;
    }
    EXPECT_EQ(fs::file_size(into), 0u);
}

} // namespace

namespace {

// The join beside a run in strips: each strip's files are joined only once
// announced, in order; the digests are those of the bytes; a join given up
// or one of a strip that did not end well leaves no whole of the capture's size.
class OverlappedJoin : public testing::Test {
protected:
    // Two wholes, "a" and "b", of `strips` parts each (of three times as many bytes in "a").
    std::vector<capturetool::WholePlan> plans(std::size_t strips) {
        std::vector<capturetool::WholePlan> wholes;
        for (const auto& [name, size] : {std::pair{"a", std::size_t{300000}}, std::pair{"b", std::size_t{100000}}}) {
            capturetool::WholePlan whole{name, {}, {}};
            for (std::size_t k = 0; k < strips; ++k) {
                const std::string part = std::string(name) + std::to_string(k);
                whole.partNames.push_back(part);
                whole.parts.push_back({folder.path() / part, size + k});
            }
            wholes.push_back(std::move(whole));
        }
        return wholes;
    }
    // Strip k's files, as the module writes them once its call ends.
    void writeStrip(const std::vector<capturetool::WholePlan>& wholes, std::size_t k) {
        for (const auto& whole : wholes) {
            writeFile(whole.parts[k].file, bytesOf(whole.parts[k].bytes, static_cast<unsigned>(k)));
        }
    }

    TempDirectory folder;
};

TEST_F(OverlappedJoin, EachStripIsJoinedOnceItEndedAndEveryFileHasItsDigest) {
    const auto wholes = plans(3);
    capturetool::StripJoiner joiner(folder.path(), wholes);
    // Announced as they end: the first strip before the later ones exist.
    for (std::size_t k = 0; k < 3; ++k) {
        writeStrip(wholes, k);
        joiner.stripsEnded(k + 1);
    }
    const capturetool::FileDigests digests = joiner.finish();
    for (const auto& whole : wholes) {
        std::vector<char> expected;
        for (std::size_t k = 0; k < whole.parts.size(); ++k) {
            const std::vector<char> part = readFile(whole.parts[k].file);
            expected.insert(expected.end(), part.begin(), part.end());
            ASSERT_EQ(digests.count(whole.partNames[k]), 1u) << whole.partNames[k];
            EXPECT_EQ(digests.at(whole.partNames[k]).xxh128, capturefolder::xxh128Hex(part.data(), part.size()));
        }
        EXPECT_TRUE(readFile(folder.path() / whole.name) == expected) << whole.name;
        ASSERT_EQ(digests.count(whole.name), 1u) << whole.name;
        EXPECT_EQ(digests.at(whole.name).bytes, expected.size());
        EXPECT_EQ(digests.at(whole.name).xxh128, capturefolder::xxh128Hex(expected.data(), expected.size()));
    }
}

TEST_F(OverlappedJoin, AJoinThatCannotEndLeavesNoWholeOfTheCapturesSize) {
    const struct {
        const char* name;
        std::size_t ended; // strips announced
        bool giveUp;       // the run ended another way: the joiner goes unfinished
        bool shortPart;    // the last strip's "a" file a byte short
        std::string says;  // finish()'s message; empty: not called
    } cases[] = {
        {"a strip failed", 1, false, false, "cannot join the strips' a: 1 of 2 strips ended well"},
        {"given up", 1, true, false, ""},
        {"a part of the wrong size", 2, false, true, "holds 300000 bytes, not 300001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wholes = plans(2);
        for (std::size_t k = 0; k < 2; ++k) writeStrip(wholes, k);
        if (c.shortPart) writeFile(wholes[0].parts[1].file, bytesOf(300000, 1));
        {
            capturetool::StripJoiner joiner(folder.path(), wholes);
            joiner.stripsEnded(c.ended);
            if (!c.giveUp) {
                try {
                    joiner.finish();
                    ADD_FAILURE() << "the join finished";
                } catch (const std::runtime_error& error) {
                    EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
                }
            }
        }
        for (const auto& whole : wholes) {
            const fs::path path = folder.path() / whole.name;
            // A whole that was joined in full is the capture's: only the one that failed needs emptying.
            if (!c.shortPart || whole.name == "a") {
                EXPECT_TRUE(!fs::exists(path) || fs::file_size(path) == 0) << path;
            }
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
}

} // namespace
