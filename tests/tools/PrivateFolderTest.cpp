// The run's private folders: a name no one else has, mode 0700, relative to
// a descriptor or by path, of the form the sweeps take for this user's; the
// system's reason where none can be made.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "tests/support/TempDirectory.h"
#include "tools/capture-tool/PrivateFolder.h"
#include "tools/common/UniqueDescriptor.h"

namespace {

namespace fs = std::filesystem;

TEST(PrivateFolder, EachIsNewOfModeSevenHundredAndOfTheFormTheSweepsTake) {
    const TempDirectory dir;
    const toolcommon::UniqueDescriptor parent(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parent) << std::strerror(errno);
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        const std::optional<std::string> name = capturetool::makePrivateFolderAt(parent.get(), ".qbv-build-");
        ASSERT_TRUE(name) << std::strerror(errno);
        struct stat status {};
        ASSERT_EQ(::lstat((dir.path() / *name).c_str(), &status), 0) << *name;
        EXPECT_TRUE(capturetool::isPrivateFolderOfOurs(*name, ".qbv-build-", status)) << *name;
        EXPECT_EQ(status.st_mode & 07777, 0700u) << *name;
        names.insert(*name);
    }
    EXPECT_EQ(names.size(), 20u);

    const std::optional<std::string> byPath =
        capturetool::makePrivateFolderAt(AT_FDCWD, (dir.path() / "qbv-capture-").string());
    ASSERT_TRUE(byPath) << std::strerror(errno);
    EXPECT_EQ(fs::path(*byPath).parent_path(), dir.path());
    EXPECT_TRUE(fs::is_directory(*byPath));
}

TEST(PrivateFolder, GoesWithAllItHoldsAndOneThatCannotBeMadeSaysWhy) {
    const TempDirectory dir;
    fs::path made;
    {
        const capturetool::PrivateFolder folder(dir.path(), "qbv-test");
        made = folder.path();
        EXPECT_EQ(made.parent_path(), dir.path());
        EXPECT_EQ(made.filename().string().rfind("qbv-test-", 0), 0u) << made;
        writeFileBytes(made / "file", "x");
    }
    EXPECT_FALSE(fs::exists(made));

    errno = 0;
    EXPECT_EQ(capturetool::makePrivateFolderAt(AT_FDCWD, (dir.path() / "missing" / "x-").string()), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
    try {
        const capturetool::PrivateFolder folder(dir.path() / "missing", "qbv-test");
        ADD_FAILURE() << "made " << folder.path();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot make a folder under " + (dir.path() / "missing").string() + ": No such file or directory");
    }
}

} // namespace
