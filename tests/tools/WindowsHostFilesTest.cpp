// Where the capture tool finds the Windows host program and Wine's wrapper:
// in an installed prefix (PREFIX/bin beside PREFIX/libexec/quillbrookvantix
// holding the host program), else where the build put them.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tools/capture-tool/WindowsHostFiles.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowsHostFiles, AnInstalledPrefixOrElseTheBuild) {
    TempDirectory work;
    const fs::path libexec = work.path() / "installed/libexec/quillbrookvantix";
    fs::create_directories(libexec);
    tooltest::writeBytes(libexec / "qbv-host.exe", {'M', 'Z'});
    fs::create_directories(work.path() / "bare/libexec/quillbrookvantix"); // no host program in it
    const struct {
        fs::path toolFolder;
        bool installed;
    } cases[] = {
        {work.path() / "installed/bin", true},
        {work.path() / "bare/bin", false},
        {work.path() / "installed/tools", false}, // not a prefix's bin
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toolFolder.string());
        const capturetool::WindowsHostFiles files = capturetool::windowsHostFiles(c.toolFolder);
        if (c.installed) {
            EXPECT_EQ(files.hostProgram, (libexec / "qbv-host.exe").string());
            EXPECT_EQ(files.wineRun, (libexec / "scripts/wine-run").string());
        } else {
            EXPECT_EQ(files.hostProgram, QBV_WINDOWS_HOST_PROGRAM);
            EXPECT_EQ(files.wineRun, QBV_WINE_RUN);
        }
    }
}

} // namespace
