/*
 * Starts kelpra.exe from the test program's own folder with its output and error sent to two
 * temporary files, and reads them back once the process has ended. The constructor starts the
 * child, finish waits for it and collects the result, and the destructor stops a child that was
 * never finished. Files rather than pipes let the child write any amount while nobody reads.
 */
#include "tests/windows/ToolRun.h"

#include "tests/windows/Runner.h"

namespace kelpra::wintest {
namespace {

constexpr DWORD kToolTimeoutMs = 120000;

// Keeps the path up to and including the last backslash: C:\t\tests.exe gives C:\t\kelpra.exe.
std::string toolPath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program(path, length);
    return program.substr(0, program.find_last_of('\\') + 1) + "kelpra.exe";
}

class OutputFile {
public:
    OutputFile() {
        char directory[MAX_PATH];
        char file[MAX_PATH];
        if (GetTempPathA(MAX_PATH, directory) == 0 || GetTempFileNameA(directory, "kto", 0, file) == 0)
            return;
        path = file;
        // The handle has to be inheritable, and CreateProcessA told to inherit, for the child to
        // write through it.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        handle = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    }
    ~OutputFile() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        if (!path.empty())
            DeleteFileA(path.c_str());
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    HANDLE get() const { return handle; }
    // The tool writes text mode: its line ends read as "\n" here.
    std::string read() const {
        std::string text;
        // The child's inherited handle shares this file position, which its writing has left at
        // the end, so reading starts with a rewind.
        SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(handle, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
        std::string lines;
        // Drops a carriage return only before a line feed: "a\r\nb\r" becomes "a\nb\r".
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                lines.push_back(text[i]);
        }
        return lines;
    }

private:
    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;
};

}  // namespace

struct ToolProcess::Files {
    OutputFile out;
    OutputFile err;
};

ToolProcess::ToolProcess(const std::string& arguments) : arguments_(arguments), files_(std::make_unique<Files>()) {
    Context context("kelpra.exe " + arguments);
    require(files_->out.get() != INVALID_HANDLE_VALUE && files_->err.get() != INVALID_HANDLE_VALUE,
            "no files for the output");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = files_->out.get();
    startup.hStdError = files_->err.get();
    PROCESS_INFORMATION process{};
    const std::string program = toolPath();
    // The quotes keep a program path with spaces in one piece. CreateProcessA may write to the
    // command line, hence the mutable string.
    std::string commandLine = "\"" + program + "\" " + arguments;
    const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    // The error is taken before anything else can set it.
    const DWORD error = started ? 0 : GetLastError();
    require(started != 0, "cannot start " + program + ": error " + std::to_string(error));
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    processId_ = process.dwProcessId;
}

// Only a run that finish has not collected still has a handle here. Waiting for its end comes
// before the members go, because the files cannot be deleted while the child holds them open.
ToolProcess::~ToolProcess() {
    if (process_ != nullptr) {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
    }
}

// For one call per process: it closes the handle and clears it, which also tells the destructor
// that nothing is left to stop.
ToolRun ToolProcess::finish() {
    Context context("kelpra.exe " + arguments_);
    ToolRun run;
    run.processId = processId_;
    if (WaitForSingleObject(process_, kToolTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process_, 99);
        // TerminateProcess returns before the process is gone, so this wait comes before the exit
        // code and output are read. A run stopped here reports status 99 and still hands over what
        // it wrote.
        WaitForSingleObject(process_, INFINITE);
        fail("does not end within " + std::to_string(kToolTimeoutMs / 1000) + " s");
    }
    GetExitCodeProcess(process_, &run.status);
    CloseHandle(process_);
    process_ = nullptr;
    run.out = files_->out.read();
    run.err = files_->err.read();
    return run;
}

ToolRun runTool(const std::string& arguments) { return ToolProcess(arguments).finish(); }

}  // namespace kelpra::wintest
