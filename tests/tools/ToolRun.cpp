/*
 * Runs a child process with its output sent to files, and collects its exit status and text.
 * spawnTool starts the child and waitForTool reaps it and reads the files back; runTool does both
 * in one call, while StartedTool keeps the child running between them so a test can watch or
 * signal it. The streams folder has to outlive the child's run, since both output files are read
 * from it after the exit.
 */
#include "tests/tools/ToolRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/tools/ImageFixtures.h"

extern char** environ;

namespace tooltest {
namespace {

// Files rather than pipes: a Wine server started on the way keeps no test waiting.
pid_t spawnTool(const std::vector<std::string>& argv, const std::filesystem::path& workingFolder,
                const std::filesystem::path& streams, const std::vector<std::string>& environment = {}) {
    const auto outPath = streams / "out";
    const auto errPath = streams / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added: the streams are opened before the change of
    // folder, so a relative `streams` path still resolves against the caller's folder.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    std::vector<char*> arguments;
    for (const auto& argument : argv) {
        // The pointers borrow from `argv`, which outlives the spawn call; the const_cast only
        // meets the C signature.
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    std::vector<char*> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) variables.push_back(*variable);
    for (const auto& variable : environment) variables.push_back(const_cast<char*>(variable.c_str()));
    variables.push_back(nullptr);
    pid_t child = 0;
    // No PATH search is made, so argv[0] has to be a path. The error comes back as the return
    // value, hence strerror(spawned) and not errno.
    const int spawned = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(spawned));
    }
    return child;
}

ToolRun waitForTool(pid_t child, const std::filesystem::path& streams) {
    int status = 0;
    // A signal handled by the test process can interrupt the wait; only that case is retried.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ToolRun run;
    // A child that exits with 3 gives exitCode 3 and signal 0; one killed by SIGKILL gives -1 and
    // 9.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const auto out = readBytes(streams / "out");
    const auto err = readBytes(streams / "err");
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

} // namespace

ToolRun runTool(const std::vector<std::string>& argv, const std::filesystem::path& workingFolder) {
    TempDirectory streams;
    return waitForTool(spawnTool(argv, workingFolder, streams.path()), streams.path());
}

// `streams_` must be constructed before `pid_`, whose initializer already uses its path.
StartedTool::StartedTool(const std::vector<std::string>& argv, const std::filesystem::path& workingFolder,
                         const std::vector<std::string>& environment)
    : pid_(spawnTool(argv, workingFolder, streams_.path(), environment)) {}

StartedTool::~StartedTool() {
    // Still set when finish() was not called: the child is killed and then reaped, so no zombie
    // stays behind.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        finish();
    }
}

std::string StartedTool::errorsSoFar() const {
    const auto err = readBytes(streams_.path() / "err");
    return std::string(err.begin(), err.end());
}

std::string StartedTool::outputSoFar() const {
    const auto out = readBytes(streams_.path() / "out");
    return std::string(out.begin(), out.end());
}

// Polls about every 20 ms until the text is in either stream or the file exists. An empty text or
// path is not looked for; the child's end or the limit gives false.
bool StartedTool::waitFor(const std::string& text, const std::filesystem::path& file,
                          std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool said = !text.empty() && (errorsSoFar().find(text) != std::string::npos ||
                                            outputSoFar().find(text) != std::string::npos);
        if (said || (!file.empty() && std::filesystem::exists(file))) {
            return true;
        }
        siginfo_t info{};
        // WNOWAIT leaves the ended child waitable, so finish() can still collect its status. With
        // WNOHANG the call also returns 0 while the child runs, and the zeroed si_pid tells the
        // two apart.
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
            return false; // it ended
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void StartedTool::signal(int number) const {
    ::kill(pid_, number);
}

ToolRun StartedTool::finish() {
    const ToolRun run = waitForTool(pid_, streams_.path());
    // The child is reaped, so the destructor must not kill or wait for this pid again.
    pid_ = -1;
    return run;
}

} // namespace tooltest
