/*
 * Starts the running executable again as a child process with the given arguments, waits for it
 * and returns its exit code, or -1 if the spawn or wait fails or a signal ends the child.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "bench/ChildProcess.h"

extern char** environ;

int runThisProgram(const std::vector<std::string>& arguments) {
    static const char self[] = "/proc/self/exe";
    std::vector<std::string> words{self};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        // These pointers alias the strings in `words`, which must not change until the spawn
        // returns.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}
