// Whole-file reads: every byte of a file of any kind, or the path and the
// system's reason; a maximum that stops the read of a file longer than it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDirectory.h"
#include "tools/common/UniqueDescriptor.h"
#include "tools/common/WholeFile.h"

namespace {

namespace fs = std::filesystem;

// Bytes of every value, more than one read's first buffer.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST(WholeFile, ReadsEveryByteOfAPlainFile) {
    const TempDirectory dir;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{200'003}}) {
        const std::string bytes = patterned(size);
        writeFileBytes(dir.path() / "file", bytes);
        const auto text = toolcommon::tryReadFile(dir.path() / "file");
        EXPECT_TRUE(text.whole()) << text.error;
        EXPECT_TRUE(text.bytes == bytes) << size << " bytes";
        EXPECT_EQ(toolcommon::readFileBytes(dir.path() / "file"),
                  std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
}

// A pipe has no size to read by: the buffer grows as the bytes come.
TEST(WholeFile, ReadsAPipeToItsEnd) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    toolcommon::UniqueDescriptor readEnd(ends[0]);
    toolcommon::UniqueDescriptor writeEnd(ends[1]);
    const std::string bytes = patterned(300'000);
    std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t put = ::write(writeEnd.get(), bytes.data() + at, bytes.size() - at);
            if (put <= 0) break;
            at += static_cast<std::size_t>(put);
        }
        writeEnd.reset();
    });
    const auto read = toolcommon::tryReadFile("/dev/fd/" + std::to_string(readEnd.get()));
    writer.join();
    EXPECT_TRUE(read.whole()) << read.error;
    EXPECT_TRUE(read.bytes == bytes) << read.bytes.size() << " bytes read of " << bytes.size();
}

TEST(WholeFile, MaximumBoundsTheRead) {
    const TempDirectory dir;
    writeFileBytes(dir.path() / "ten", "0123456789");
    const std::string ten = (dir.path() / "ten").string();
    struct Case {
        fs::path path;
        std::uintmax_t maximum;
        std::string error;
    };
    const Case cases[] = {
        {ten, 10, ""},
        {ten, 9, "cannot read " + ten + ": longer than 9 bytes"},
        {ten, 0, "cannot read " + ten + ": longer than 0 bytes"},
        // Endless: only the bound ends the read.
        {"/dev/zero", 100'000, "cannot read /dev/zero: longer than 100000 bytes"},
    };
    for (const Case& c : cases) {
        const auto read = toolcommon::tryReadFile(c.path, c.maximum);
        EXPECT_EQ(read.error, c.error) << c.path << " at most " << c.maximum;
        EXPECT_LE(read.bytes.size(), c.maximum);
    }
}

TEST(WholeFile, FailureNamesThePathAndTheSystemsReason) {
    const TempDirectory dir;
    const std::string missing = (dir.path() / "missing").string();
    const std::string folder = dir.path().string();
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {missing, "cannot read " + missing + ": No such file or directory"},
        {folder, "cannot read " + folder + ": Is a directory"},
        // Opened, then the first read fails: nothing is mapped at address 0.
        {"/proc/self/mem", "cannot read /proc/self/mem: Input/output error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toolcommon::tryReadFile(c.path).error, c.error);
        try {
            toolcommon::readFileBytes(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const toolcommon::FileReadError& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

} // namespace
