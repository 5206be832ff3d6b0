// The project's version on every program's command line: "PROGRAM --version"
// prints "PROGRAM 1.2.3" and nothing else.
#pragma once

namespace programversion {

// The version the build was configured with ("1.2.3").
const char* projectVersion();

// When the command line is exactly "--version", prints "<program> <version>"
// to standard output and returns true: the caller exits 0.
bool printVersionIfAsked(int argc, char** argv, const char* program);

} // namespace programversion
