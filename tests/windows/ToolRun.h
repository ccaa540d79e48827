// kelpra.exe run as a child process, as an administrator runs it: its exit status and its
// output, line ends read as "\n".
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace kelpra::wintest {

struct ToolRun {
    DWORD status = 0;
    std::string out;
    std::string err;
    DWORD processId = 0;  // the run's process, ended by the time the run is answered
};

// One run of kelpra.exe under way, so that several can run at once. A run that does not end
// in time is stopped and fails the case.
class ToolProcess {
public:
    explicit ToolProcess(const std::string& arguments);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Waits for the end of the run.
    ToolRun finish();

private:
    struct Files;
    std::string arguments_;
    std::unique_ptr<Files> files_;
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
};

// Runs kelpra.exe with the arguments and waits for its end.
ToolRun runTool(const std::string& arguments);

}  // namespace kelpra::wintest
