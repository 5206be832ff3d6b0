/*
 * Answers a lone --version with the program's name and the configured version, and leaves other
 * command lines to the caller.
 */
#include "tools/version/ProgramVersion.h"

#include <cstdio>
#include <cstring>

#include "ProjectVersion.h"

namespace programversion {

const char* projectVersion() {
    return QBV_PROJECT_VERSION;
}

bool printVersionIfAsked(int argc, char** argv, const char* program) {
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0) {
        return false;
    }
    std::printf("%s %s\n", program, projectVersion());
    return true;
}

} // namespace programversion
