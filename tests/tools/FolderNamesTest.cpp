// A folder's names, by descriptor and by path: every name but . and ..,
// sorted, as often as asked; the system's errno where the folder cannot be
// listed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDirectory.h"
#include "tools/common/FolderNames.h"
#include "tools/common/UniqueDescriptor.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderNames, EveryNameSortedByDescriptorAndByPathAsOftenAsAsked) {
    const TempDirectory dir;
    for (const char* name : {"b", ".hidden", "a b", "A"}) writeFileBytes(dir.path() / name, "x");
    fs::create_directory(dir.path() / "c");
    const std::vector<std::string> expected{".hidden", "A", "a b", "b", "c"};
    const toolcommon::UniqueDescriptor folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder) << std::strerror(errno);
    for (int time = 1; time <= 2; ++time) {
        EXPECT_EQ(toolcommon::namesInFolder(folder.get()), expected) << "listing " << time << " by descriptor";
        EXPECT_EQ(toolcommon::namesInFolder(dir.path()), expected) << "listing " << time << " by path";
    }
    EXPECT_NE(::fcntl(folder.get(), F_GETFD), -1) << "the descriptor listed stays open";
    EXPECT_EQ(toolcommon::namesInFolder(dir.path() / "c"), std::vector<std::string>{});
}

TEST(FolderNames, FolderThatCannotBeListedGivesNoneWithTheSystemsError) {
    const TempDirectory dir;
    writeFileBytes(dir.path() / "file", "x");
    const toolcommon::UniqueDescriptor file(::open((dir.path() / "file").c_str(), O_RDONLY | O_CLOEXEC));
    using Names = std::optional<std::vector<std::string>>;
    const struct {
        const char* what;
        std::function<Names()> list;
        int error;
    } cases[] = {
        {"a missing path", [&] { return toolcommon::namesInFolder(dir.path() / "missing"); }, ENOENT},
        {"a file's path", [&] { return toolcommon::namesInFolder(dir.path() / "file"); }, ENOTDIR},
        {"a file's descriptor", [&] { return toolcommon::namesInFolder(file.get()); }, ENOTDIR},
        {"no descriptor", [] { return toolcommon::namesInFolder(-1); }, EBADF},
    };
    for (const auto& c : cases) {
        errno = 0;
        const Names names = c.list();
        const int error = errno;
        EXPECT_FALSE(names.has_value()) << c.what;
        EXPECT_EQ(error, c.error) << c.what << ": " << std::strerror(error);
    }
}

} // namespace
