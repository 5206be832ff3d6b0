// qbv-verify DIR: whether DIR holds one consistent capture. Exit 0 when it
// does, 1 when it does not (with what is wrong, a line each), 2 for bad usage.
#include <cstdio>
#include <cstring>

#include "tools/verify/CaptureFolder.h"
#include "tools/version/ProgramVersion.h"

int main(int argc, char** argv) {
    if (programversion::printVersionIfAsked(argc, argv, "qbv-verify")) {
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: qbv-verify DIR\n"
                    "Says whether DIR holds one consistent capture: native-result.json parses and has\n"
                    "\"ok\" true, \"width\", \"height\" and \"protocol\" 1; source.rgba is 4 x width x height\n"
                    "bytes and selection.mask width x height; neither is newer than the record.\n"
                    "A capture over 16777216 pixels made in strips (DIR/strips/0001, ...) is consistent\n"
                    "when every strip is, they cover the whole's rows in order at its full width, and the\n"
                    "joined files have the whole's sizes and are not newer than its record.\n"
                    "Exit 0 when consistent, 1 otherwise, 2 for bad usage.\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: qbv-verify DIR (--help for more)\n");
        return 2;
    }
    const verify::CaptureVerdict verdict = verify::verifyCaptureFolder(argv[1]);
    if (verdict.consistent && verdict.strips > 0) {
        std::printf("consistent: a %lld x %lld capture in %llu strips in %s\n", static_cast<long long>(verdict.width),
                    static_cast<long long>(verdict.height), static_cast<unsigned long long>(verdict.strips), argv[1]);
        return 0;
    }
    if (verdict.consistent) {
        std::printf("consistent: a %lld x %lld capture in %s\n", static_cast<long long>(verdict.width),
                    static_cast<long long>(verdict.height), argv[1]);
        return 0;
    }
    std::printf("not consistent: %s\n", argv[1]);
    for (const auto& problem : verdict.problems) {
        std::printf("  %s\n", problem.c_str());
    }
    return 1;
}
