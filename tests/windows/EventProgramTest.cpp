// The event program as Windows starts it (tools/handoff/EventProgramWindows.cpp): the
// system's cmd.exe, which reads its commands from standard input, writes a variable of its
// environment to a file, or exits with a status of its choosing.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/windows/Runner.h"
#include "tools/handoff/EventProgram.h"

namespace kelpra::wintest {
namespace {

using tool::ProgramEnd;

std::string systemProgram(const char* name) {
    char directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(directory, MAX_PATH);
    return std::string(directory, length) + "\\" + name;
}

std::string temporaryFile() {
    char directory[MAX_PATH];
    char file[MAX_PATH];
    if (GetTempPathA(MAX_PATH, directory) == 0 || GetTempFileNameA(directory, "kep", 0, file) == 0)
        return "";
    return file;
}

void programGetsItsEnvironmentAndInput() {
    const std::string out = temporaryFile();
    require(!out.empty(), "no temporary file");
    const ProgramEnd end = tool::runProgram(systemProgram("cmd.exe"), {{"KELPRA_DATA", "ASC=5d ASCQ=0"}},
                                            "echo [%KELPRA_DATA%]> \"" + out + "\"\r\n",
                                            std::chrono::milliseconds(60000));
    expectEqual(static_cast<int>(end.kind), static_cast<int>(ProgramEnd::Kind::kExited), "how it ended: " + end.error);
    expectEqual(end.code, 0, "exit status");
    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    file.close();
    expectTrue(text.str().rfind("[ASC=5d ASCQ=0]", 0) == 0, "what the program wrote: " + text.str());
    DeleteFileA(out.c_str());
}

// One command per run: Wine's cmd.exe runs only the first line of a piped input.
void programExitStatusIsKept() {
    const ProgramEnd end =
        tool::runProgram(systemProgram("cmd.exe"), {}, "exit 7\r\n", std::chrono::milliseconds(60000));
    expectEqual(static_cast<int>(end.kind), static_cast<int>(ProgramEnd::Kind::kExited), "how it ended: " + end.error);
    expectEqual(end.code, 7, "exit status");
}

void missingProgramIsNotStarted() {
    const ProgramEnd end = tool::runProgram("C:\\no\\such\\program.exe", {}, "", std::chrono::milliseconds(5000));
    expectEqual(static_cast<int>(end.kind), static_cast<int>(ProgramEnd::Kind::kNotStarted), "how it ended");
    expectTrue(end.error.rfind("Windows error ", 0) == 0, "the error: " + end.error);
}

const RegisterTests kRegistered([](std::vector<TestCase>& cases) {
    cases.push_back({"EventProgram/GetsItsEnvironmentAndInput", programGetsItsEnvironmentAndInput});
    cases.push_back({"EventProgram/ExitStatusIsKept", programExitStatusIsKept});
    cases.push_back({"EventProgram/MissingProgramIsNotStarted", missingProgramIsNotStarted});
});

}  // namespace
}  // namespace kelpra::wintest
