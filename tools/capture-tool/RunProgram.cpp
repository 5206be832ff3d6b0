#include "tools/capture-tool/RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace capturetool {
namespace {

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// This process's environment, with each default added whose name is not set.
std::vector<std::string> environmentWith(const std::vector<std::string>& defaults) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    for (const auto& entry : defaults) {
        const std::string name = entry.substr(0, entry.find('='));
        if (std::getenv(name.c_str()) == nullptr) {
            entries.push_back(entry);
        }
    }
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramStreams& streams) {
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, streams.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (!streams.errors.empty()) {
        posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, streams.errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }

    std::vector<std::string> argumentTexts = argv;
    std::vector<std::string> environmentTexts = environmentWith(streams.defaultEnvironment);
    const std::vector<char*> arguments = pointersTo(argumentTexts);
    const std::vector<char*> environment = pointersTo(environmentTexts);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, arguments[0], actions.get(), nullptr, arguments.data(), environment.data());
    if (spawned != 0) {
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(spawned));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.output = readFile(streams.output);
    if (!streams.errors.empty()) {
        run.errors = readFile(streams.errors);
    }
    return run;
}

ProgramRun runProgram(const std::vector<std::string>& argv, const std::filesystem::path& outputFile) {
    return runProgram(argv, ProgramStreams{outputFile, {}});
}

} // namespace capturetool
