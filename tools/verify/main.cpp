// qbv-verify [options] DIR...: whether each DIR holds one consistent
// capture. Exit 0 when every one does, 1 when one does not (or cannot be
// checked), 2 for bad usage.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/common/OptionTable.h"
#include "tools/verify/CaptureFolder.h"
#include "tools/verify/StripLayout.h"
#include "tools/verify/VerdictReport.h"
#include "tools/version/ProgramVersion.h"

namespace {

// What the command line asked for, filled in by the option table's lambdas and, for folders, by
// the callback in main.
struct VerifyOptions {
    bool help = false;
    bool quiet = false;
    bool json = false;
    // In command-line order, which is also the order of the checks and the output; a folder given
    // twice is checked twice.
    std::vector<std::string> folders;
};

// clang-format off
const toolcommon::OptionRow<VerifyOptions> optionTable[] = {
    {"--quiet", "-q", nullptr,
     "print nothing but errors: the exit status says whether every folder is consistent",
     [](VerifyOptions& o, const std::string&) { o.quiet = true; }},
    {"--json", nullptr, nullptr,
     "print one JSON object for the run on standard output, and nothing else (tools/README.md lists its fields)",
     [](VerifyOptions& o, const std::string&) { o.json = true; }},
    toolcommon::helpOption<VerifyOptions>(),
    toolcommon::versionOption<VerifyOptions>(),
};
// clang-format on

std::string usage() {
    // The pixel limit in this text comes from the verifier's constant, so the help cannot drift
    // from the rule that is applied.
    std::string text =
        "usage: qbv-verify [options] DIR...\n"
        "Says whether each DIR holds one consistent capture, one line for each, prefixed with its name.\n"
        "With DIR/capture-manifest.json (qbv-capture writes one beside every capture), by content:\n"
        "every file it lists is there with its size and XXH128 checksum (as `xxhsum -H2` prints\n"
        "it), no strip folder or picture is there that it does not list, it agrees with\n"
        "native-result.json and the strip layout, and the whole of a capture in strips is its\n"
        "strips joined in order.\n"
        "Without one (a folder the module wrote in the host), by sizes and times: native-result.json\n"
        "parses and has \"ok\" true, \"width\", \"height\" and \"protocol\" 1; source.rgba is\n"
        "4 x width x height bytes and selection.mask width x height; neither is newer than the\n"
        "record. A capture over " +
        std::to_string(verify::maxCapturePixels) +
        " pixels made in strips (DIR/strips/0001, ...) is consistent\n"
        "when every strip is, they cover the whole's rows in order at its full width, no other\n"
        "strip folder is there, and the joined files have the whole's sizes and are not newer than\n"
        "its record. This cannot see a change of content that keeps a file's size, nor one within\n"
        "the file system's time resolution, and says so.\n\n";
    toolcommon::appendHelpEntry(text, "DIR", "a capture folder; -- before it when its name starts with -");
    return text + toolcommon::optionsHelp(std::span<const toolcommon::OptionRow<VerifyOptions>>(optionTable)) +
           "\nExit 0 when every DIR is consistent, 1 otherwise, 2 for bad usage.\n";
}

} // namespace

int main(int argc, char** argv) {
    // Runs before the options are parsed, so a version request needs no folder.
    if (programversion::printVersionIfAsked(argc, argv, "qbv-verify")) {
        return 0;
    }
    VerifyOptions options;
    try {
        toolcommon::applyOptions(std::span<const toolcommon::OptionRow<VerifyOptions>>(optionTable),
                                 std::vector<std::string>(argv + 1, argv + argc), options, {},
                                 [&options](const std::string& folder) { options.folders.push_back(folder); });
        // These two checks wait until all arguments are parsed, because options and folders may
        // come in any order. Help is exempt from needing a folder.
        if (!options.help && options.folders.empty()) throw toolcommon::OptionError("no folder given");
        // One asks for silence and the other for output, so the pair is treated as bad usage, with
        // exit status 2.
        if (options.quiet && options.json) throw toolcommon::OptionError("--quiet and --json go one at a time");
    } catch (const toolcommon::OptionError& error) {
        std::fprintf(stderr, "qbv-verify: %s (--help for the options)\n", error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    std::vector<verify::FolderVerdict> verdicts;
    bool all = true;
    for (const std::string& folder : options.folders) {
        // Starts with an empty verdict, so that a folder whose check throws still has an entry to
        // carry its problem.
        verify::FolderVerdict checked{folder, {}};
        try {
            // Caught per folder, so one that cannot be checked does not keep the later ones from
            // their verdicts.
            checked.verdict = verify::verifyCaptureFolder(folder);
        } catch (const std::exception& failure) { // no memory or no thread for the reading
            checked.verdict.problems = {std::string("cannot check it: ") + failure.what()};
            // Goes to standard error even with --quiet or --json, which keeps standard output
            // silent or pure JSON.
            std::fprintf(stderr, "qbv-verify: cannot check %s: %s\n", folder.c_str(), failure.what());
        }
        // The check has already run by now, so an earlier failure does not skip later folders; it
        // only fixes the exit status.
        all = all && checked.verdict.consistent;
        if (!options.quiet && !options.json) {
            const std::string lines = verify::verdictLines(checked);
            std::fwrite(lines.data(), 1, lines.size(), stdout);
            // Flushed per folder so that a verdict shows as soon as it is known, even into a pipe,
            // and keeps its place among the messages on standard error.
            std::fflush(stdout);
        }
        // The last use of `checked` in this round, so it can be moved instead of copying its list
        // of problems.
        verdicts.push_back(std::move(checked));
    }
    // Printed after the loop because the object opens with the verdict over all folders, which is
    // not known before the last one is checked.
    if (options.json) {
        const std::string text = verify::verdictsJson(verdicts, programversion::projectVersion());
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return all ? 0 : 1;
}
