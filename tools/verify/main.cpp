// qbv-verify DIR: whether DIR holds one consistent capture. Exit 0 when it
// does, 1 when it does not (with what is wrong, a line each), 2 for bad usage.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/verify/CaptureFolder.h"
#include "tools/verify/StripLayout.h"
#include "tools/version/ProgramVersion.h"

// Version and help are answered before the folder check, so neither option is taken for a folder's
// name. Verdicts go to standard output; bad usage and a check that could not run go to standard
// error.
int main(int argc, char** argv) {
    if (programversion::printVersionIfAsked(argc, argv, "qbv-verify")) {
        return 0;
    }
    // The count is tested first, so argv[1] is read only when it is there. A folder really named
    // --help can still be checked as ./--help.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        // The text is a printf format whose one %s takes the pixel limit, so a percent sign added
        // to it must be doubled. The temporary string behind c_str() lives until the call has
        // returned.
        std::printf("usage: qbv-verify DIR\n"
                    "Says whether DIR holds one consistent capture.\n"
                    "With DIR/capture-manifest.json (qbv-capture writes one beside every capture), by content:\n"
                    "every file it lists is there with its size and XXH128 checksum (as `xxhsum -H2` prints\n"
                    "it), no strip folder or picture is there that it does not list, it agrees with\n"
                    "native-result.json and the strip layout, and the whole of a capture in strips is its\n"
                    "strips joined in order.\n"
                    "Without one (a folder the module wrote in the host), by sizes and times: native-result.json\n"
                    "parses and has \"ok\" true, \"width\", \"height\" and \"protocol\" 1; source.rgba is\n"
                    "4 x width x height bytes and selection.mask width x height; neither is newer than the\n"
                    "record. A capture over %s pixels made in strips (DIR/strips/0001, ...) is consistent\n"
                    "when every strip is, they cover the whole's rows in order at its full width, no other\n"
                    "strip folder is there, and the joined files have the whole's sizes and are not newer than\n"
                    "its record. This cannot see a change of content that keeps a file's size, nor one within\n"
                    "the file system's time resolution, and says so.\n"
                    "Exit 0 when consistent, 1 otherwise, 2 for bad usage.\n",
                    std::to_string(verify::maxCapturePixels).c_str());
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: qbv-verify DIR (--help for more)\n");
        return 2;
    }
    verify::CaptureVerdict verdict;
    try {
        verdict = verify::verifyCaptureFolder(argv[1]);
    } catch (const std::exception& failure) { // no memory or no thread for the reading
        // The exit status is 1, as for an inconsistent folder; a script can tell the two apart by
        // this message on standard error.
        std::fprintf(stderr, "qbv-verify: cannot check %s: %s\n", argv[1], failure.what());
        return 1;
    }
    if (!verdict.consistent) {
        std::printf("not consistent: %s\n", argv[1]);
        for (const auto& problem : verdict.problems) {
            std::printf("  %s\n", problem.c_str());
        }
        return 1;
    }
    // Empty unless the capture was made in strips: 4096 x 8192 pixels, at 4096 rows a strip, reads
    // "a 4096 x 8192 capture in 2 strips in DIR".
    const std::string strips = verdict.strips > 0 ? " in " + std::to_string(verdict.strips) + " strips" : std::string();
    // The casts make the arguments match %lld, whichever type the platform uses for 64-bit
    // integers.
    std::printf("%s: a %lld x %lld capture%s in %s\n",
                verdict.byManifest ? "consistent, every file matches its checksum" : "consistent",
                static_cast<long long>(verdict.width), static_cast<long long>(verdict.height), strips.c_str(), argv[1]);
    // Without a manifest the verdict rests on sizes and times, so success also prints what that
    // leaves unproven; the exit status is still 0.
    if (!verdict.byManifest) {
        std::printf("  %s\n", verify::unprovenWithoutManifest);
    }
    return 0;
}
