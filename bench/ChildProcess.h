// Runs this same program again as a child process, for a measurement that
// needs a process of its own, and waits for it.
#pragma once

#include <string>
#include <vector>

// The child's exit code; -1 when it could not be started or did not exit normally.
int runThisProgram(const std::vector<std::string>& arguments);
