// The event program on Windows: CreateProcessW with an environment block of its own and a
// pipe, filled before it starts, as its standard input, in a job object of its own that ends
// what it started once it has ended.
#include "tools/handoff/EventProgram.h"

#include <windows.h>

#include <cwctype>

#include "tools/view/Codes.h"

namespace kelpra::tool {

namespace {

// UTF-8 to UTF-16 in two calls: the first only measures, the second fills a string of that length.
// Empty text returns early because MultiByteToWideChar fails on a length of 0, and a failed
// measurement also gives an empty string.
std::wstring wide(const std::string& text) {
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

std::string errorText(DWORD code) { return windowsErrorText(code); }

// Whether the "NAME=value" `entry` sets `name`. Case is ignored, as Windows does for variable
// names: "Path=C:\bin" matches PATH. The '=' must come right after the name, so PATH does not
// match "PATHEXT=.EXE".
bool sameName(const std::wstring& entry, const std::wstring& name) {
    // The size test comes first, so that entry[name.size()] and the loop below stay inside the
    // entry.
    if (entry.size() <= name.size() || entry[name.size()] != L'=')
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::towupper(entry[i]) != std::towupper(name[i]))
            return false;
    }
    return true;
}

// The tool's environment without the variables that `variables` sets, then those, as the
// block CreateProcessW takes: entries ended by a NUL, the block by one more.
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& variables) {
    std::wstring block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        // The strings lie one after another, each ended by a NUL, and an empty one ends the list;
        // the + 1 steps over the NUL.
        for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
            const std::wstring text = entry;
            bool replaced = false;
            for (const auto& [name, value] : variables) replaced = replaced || sameName(text, wide(name));
            if (!replaced)
                block += text + L'\0';
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : variables) block += wide(name) + L"=" + wide(value) + L'\0';
    block += L'\0';
    return block;
}

}  // namespace

ProgramEnd runProgram(const std::string& path, const std::vector<std::pair<std::string, std::string>>& variables,
                      const std::string& input, std::chrono::milliseconds timeout) {
    ProgramEnd end;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    const DWORD capacity = static_cast<DWORD>(input.size() + 4096);
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, capacity)) {
        end.error = "cannot make a pipe: " + errorText(GetLastError());
        return end;
    }
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    DWORD written = 0;
    const BOOL wrote = input.empty() || WriteFile(writeEnd, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    CloseHandle(writeEnd);
    if (!wrote || written != input.size()) {
        CloseHandle(readEnd);
        end.error = "cannot write its standard input: " + errorText(GetLastError());
        return end;
    }

    // The path alone, quoted, is the whole command line: no argument comes from the event.
    std::wstring commandLine = L"\"" + wide(path) + L"\"";
    std::wstring environment = environmentBlock(variables);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // What the program starts joins its job, and ends when the job is closed. Where no job
    // can be made, the program runs without one.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    PROCESS_INFORMATION process{};
    const BOOL created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, environment.data(), nullptr,
                                        &startup, &process);
    const DWORD createError = GetLastError();
    CloseHandle(readEnd);
    if (!created) {
        if (job != nullptr)
            CloseHandle(job);
        end.error = errorText(createError);
        return end;
    }
    if (job != nullptr && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    const DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout.count()));
    if (waited == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        end.kind = ProgramEnd::Kind::kTimedOut;
    } else if (waited != WAIT_OBJECT_0) {
        end.error = "cannot wait for it: " + errorText(GetLastError());
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        end.kind = ProgramEnd::Kind::kExited;
        end.code = static_cast<int>(code);
    }
    CloseHandle(process.hProcess);
    if (job != nullptr) {
        TerminateJobObject(job, 1);
        CloseHandle(job);
    }
    return end;
}

}  // namespace kelpra::tool
