// Which module file a capture names and hands the Windows host program:
// --module's file made absolute and plain (Wine is started elsewhere than
// the tool), the default beside the host program left to the host program
// when it is not there, and a --module file that is not a file refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TempDirectory.h"
#include "tests/tools/ImageFixtures.h"
#include "tools/capture-tool/ModuleChoice.h"

namespace {

namespace fs = std::filesystem;

// SHA-256 of "abc".
constexpr const char* abcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(ModuleChoice, NamesTheFileRunAndHandsItOverOnWinesDrive) {
    TempDirectory work;
    const fs::path module = work.path() / "QuillbrookvantixNative.8be";
    tooltest::writeBytes(module, {'a', 'b', 'c'});
    fs::create_directories(work.path() / "sub");
    fs::create_directories(work.path() / "empty");
    const std::string named = module.string() + " under Wine, SHA-256 " + abcSha256;
    const struct {
        const char* name;
        bool underWine;
        std::string modulePath;
        std::string hostProgram;
        std::string line;
        std::string hostModule;
    } cases[] = {
        {"--native", false, "", (work.path() / "qbv-host.exe").string(), "linked into the native host program", ""},
        {"the default beside the host program", true, "", (work.path() / "qbv-host.exe").string(), named, ""},
        {"no default there", true, "", (work.path() / "empty/qbv-host.exe").string(),
         (work.path() / "empty/QuillbrookvantixNative.8be").string() +
             " under Wine (not there: the host program loads what it finds)",
         ""},
        {"--module by a path with ..", true, (work.path() / "sub/../QuillbrookvantixNative.8be").string(), "x", named,
         "Z:" + module.string()},
        {"--module relative to here", true, fs::relative(module).string(), "x", named, "Z:" + module.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const capturetool::HostProgram host{{}, c.hostProgram, c.underWine};
        const capturetool::ModuleChoice choice = capturetool::chooseModule(host, c.modulePath);
        EXPECT_EQ(choice.line, c.line);
        EXPECT_EQ(choice.hostModule, c.hostModule);
    }
    for (const fs::path& notAFile : {work.path() / "nothing.8be", work.path() / "sub"}) {
        try {
            capturetool::chooseModule({{}, "x", true}, notAFile.string());
            ADD_FAILURE() << notAFile << " was taken";
        } catch (const capturetool::ModuleChoiceError& error) {
            EXPECT_STREQ(error.what(),
                         ("the module file " + notAFile.string() + " does not exist or is not a file").c_str());
        }
    }
}

} // namespace
