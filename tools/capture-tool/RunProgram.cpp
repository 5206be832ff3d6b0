#include "tools/capture-tool/RunProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tools/capture-tool/Interruption.h"
#include "tools/common/UniqueDescriptor.h"
#include "tools/common/WholeFile.h"

extern char** environ;

namespace capturetool {
namespace {

using Descriptor = toolcommon::UniqueDescriptor;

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

// The descriptors that become the child's standard streams.
struct ChildStreams {
    int input;
    int output;
    int errors; // -1: passed through
};

// The child, between fork and exec, where only what is safe in the child of
// a threaded process is called: a process group of its own, which an
// interruption ends whole; the end of the parent, however it comes, ends
// the child too, even when the parent was gone before the death signal was
// set; no signal blocked; its streams in place. When exec fails, its errno
// goes to `report`.
[[noreturn]] void execInChild(pid_t parent, const ChildStreams& streams, const std::vector<char*>& arguments,
                              const std::vector<char*>& environment, int report) {
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
        ::_exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(streams.input, STDIN_FILENO);
    ::dup2(streams.output, STDOUT_FILENO);
    if (streams.errors >= 0) {
        ::dup2(streams.errors, STDERR_FILENO);
    }
    ::execve(arguments[0], arguments.data(), environment.data());
    const int failure = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

} // namespace

ProgramResult runProgram(const std::vector<std::string>& argv, const ProgramStreams& streams) {
    // Everything the child needs is made before the fork: between fork and
    // exec it only calls what is safe in the child of a threaded process.
    // The streams' files are made new (an earlier attempt's go first): no link or planted file is written to.
    const auto madeNew = [](const std::filesystem::path& path) {
        ::unlink(path.c_str());
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    };
    const Descriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const Descriptor output(madeNew(streams.output));
    const Descriptor errors(streams.errors.empty() ? -1 : madeNew(streams.errors));
    if (input.get() < 0 || output.get() < 0 || (!streams.errors.empty() && errors.get() < 0)) {
        throw std::runtime_error("cannot run " + argv[0] + ": cannot open its streams: " + std::strerror(errno));
    }
    int report[2] = {-1, -1}; // the child's errno when exec fails; closed by a successful exec
    if (::pipe2(report, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(errno));
    }
    const Descriptor reportRead(report[0]);
    Descriptor reportWrite(report[1]);

    std::vector<std::string> argumentTexts = argv;
    std::vector<std::string> environmentTexts = environmentWith(streams.defaultEnvironment);
    const std::vector<char*> arguments = pointersTo(argumentTexts);
    const std::vector<char*> environment = pointersTo(environmentTexts);
    const pid_t parent = ::getpid();
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(errno));
    }
    if (child == 0) {
        execInChild(parent, {input.get(), output.get(), errors.get()}, arguments, environment, report[1]);
    }
    ::setpgid(child, child); // whichever of the two comes first
    const ChildOnInterrupt stoppedOnInterrupt(child);
    reportWrite.reset();
    int failure = 0;
    ssize_t got = 0;
    while ((got = ::read(reportRead.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const auto ended = std::chrono::steady_clock::now();
    waitIfInterrupted();
    if (got == static_cast<ssize_t>(sizeof failure)) {
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(failure));
    }
    ProgramResult run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.seconds = std::chrono::duration<double>(ended - started).count();
    run.output = toolcommon::tryReadFile(streams.output).bytes;
    if (!streams.errors.empty()) {
        run.errors = toolcommon::tryReadFile(streams.errors).bytes;
    }
    return run;
}

ProgramResult runProgram(const std::vector<std::string>& argv, const std::filesystem::path& outputFile) {
    return runProgram(argv, ProgramStreams{outputFile, {}});
}

} // namespace capturetool
