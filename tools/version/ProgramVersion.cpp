/*
 * Prints the version line from either of two paths, which share the program name kept in
 * programName.
 */
#include "tools/version/ProgramVersion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ProjectVersion.h"

namespace programversion {
namespace {

const char* programName = "qbv";

} // namespace

const char* projectVersion() {
    return QBV_PROJECT_VERSION;
}

bool printVersionIfAsked(int argc, char** argv, const char* program) {
    // Stored before the test, so printVersionAndExit has the name even after a false return; only
    // the pointer is kept, so the string must stay alive.
    programName = program;
    // Checking argc first keeps argv[1] valid; "--version x" gives argc 3 and returns false.
    if (argc != 2 || (std::strcmp(argv[1], "--version") != 0 && std::strcmp(argv[1], "-V") != 0)) {
        return false;
    }
    std::printf("%s %s\n", program, projectVersion());
    return true;
}

void printVersionAndExit() {
    std::printf("%s %s\n", programName, projectVersion());
    std::fflush(stdout);
    std::exit(0);
}

} // namespace programversion
