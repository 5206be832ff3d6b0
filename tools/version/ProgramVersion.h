// The project's version on every program's command line: "PROGRAM --version"
// (or -V, anywhere among the options) prints "PROGRAM 1.2.3" and nothing else.
#pragma once

namespace programversion {

// The version the build was configured with ("1.2.3").
const char* projectVersion();

// Names the program for its version line (main's first step). When the
// command line is exactly "--version" or "-V", prints "<program> <version>"
// to standard output and returns true: the caller exits 0. Anywhere else the
// option table's --version row prints it (printVersionAndExit).
bool printVersionIfAsked(int argc, char** argv, const char* program);

// Prints "<program> <version>", the program as printVersionIfAsked named
// it, and ends the program with exit 0, as GNU tools do on --version.
[[noreturn]] void printVersionAndExit();

} // namespace programversion
