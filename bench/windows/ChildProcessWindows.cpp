/*
 * Starts this same executable again with the given arguments, waits for it without a time limit
 * and returns its exit code, or -1 when a Windows call fails.
 */
#include <windows.h>

#include <vector>

#include "bench/ChildProcess.h"
#include "bench/windows/Utf8ToWide.h"

int runThisProgram(const std::vector<std::string>& arguments) {
    std::vector<wchar_t> self(32768);
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    // A path cut short returns the full buffer size, so a length equal to it counts as failure.
    if (length == 0 || length >= self.size()) {
        return -1;
    }
    const std::wstring program(self.data(), length);
    // Every argument quoted; the benchmark's own arguments hold no quotes.
    std::wstring commandLine = L"\"" + program + L"\"";
    for (const std::string& argument : arguments) {
        commandLine += L" \"" + utf8ToWide(argument) + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable data().
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return -1;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    const bool known = GetExitCodeProcess(process.hProcess, &exitCode) != FALSE;
    CloseHandle(process.hProcess);
    return known ? static_cast<int>(exitCode) : -1;
}
