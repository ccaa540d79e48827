// kelpra_lab_session.exe: runs one program with the lab's driver loaded.
//
//   kelpra_lab_session.exe [--topology PATH] [--verbose] -- PROGRAM [ARGUMENTS...]
//   kelpra_lab_session.exe --each LIST FOLDER
//
// Installs the driver beside this program (kelpra_lab.sys) as the kernel service kelpra_lab,
// names its topology (none: the built-in lab), starts it and waits until it runs, runs the
// program with this program's standard handles, stops the driver and exits with the program's
// exit status. Wine stops a driver with the last program of its prefix, so the driver and the
// programs that use it run in one session: this one. Exit status 125: the driver did not
// start (the reason on standard error).
//
// With --each, every line of the file LIST, "TOPOLOGY<tab>COMMAND LINE" (no topology: the
// built-in lab), runs as a session of its own, the driver started afresh for it: the output
// of line N goes to FOLDER\N.out and FOLDER\N.err, its exit status to FOLDER\N.status, its
// standard input is the NUL device. Many commands then cost one Wine start.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr char kService[] = "kelpra_lab";
constexpr char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\kelpra_lab";
constexpr DWORD kNoStart = 125;
constexpr DWORD kWaitMs = 30000;
constexpr int kStartAttempts = 3;      // tries of a start that Wine failed inside itself
constexpr DWORD kStartPauseMs = 200;   // the pause before a retry, times the attempts made

int failed(const std::string& what) {
    std::fprintf(stderr, "kelpra_lab_session: %s\n", what.c_str());
    return static_cast<int>(kNoStart);
}

std::string errorText(const std::string& what) { return what + ": error " + std::to_string(GetLastError()); }

struct Options {
    std::string topology;
    bool verbose = false;
    std::string commandLine;  // the program's, as given after "--"
    std::string eachList;     // with --each: the list and the folder of the outputs
    std::string eachFolder;
};

// Splits this program's command line: the options before "--", the rest kept as written.
bool parse(const char* line, Options& options, std::string& error) {
    auto skipSpace = [&] {
        while (*line == ' ' || *line == '\t') ++line;
    };
    auto token = [&] {
        std::string out;
        bool quoted = false;
        for (; *line != '\0' && (quoted || (*line != ' ' && *line != '\t')); ++line) {
            if (*line == '"')
                quoted = !quoted;
            else
                out.push_back(*line);
        }
        return out;
    };
    token();  // this program
    for (;;) {
        skipSpace();
        if (*line == '\0') {
            error = "no program: kelpra_lab_session.exe [--topology PATH] [--verbose] -- PROGRAM [ARGUMENTS...]";
            return false;
        }
        const std::string option = token();
        if (option == "--") {
            skipSpace();
            options.commandLine = line;
            if (options.commandLine.empty()) {
                error = "no program after --";
                return false;
            }
            return true;
        }
        if (option == "--each") {
            skipSpace();
            options.eachList = token();
            skipSpace();
            options.eachFolder = token();
            skipSpace();
            if (options.eachFolder.empty() || *line != '\0') {
                error = "--each needs a list and a folder, and nothing after them";
                return false;
            }
            return true;
        }
        if (option == "--verbose") {
            options.verbose = true;
        } else if (option == "--topology") {
            skipSpace();
            options.topology = token();
            if (options.topology.empty()) {
                error = "--topology needs a file";
                return false;
            }
        } else {
            error = "unknown option " + option;
            return false;
        }
    }
}

std::string besideThisProgram(const char* name) {
    char path[MAX_PATH] = {};
    const DWORD size = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, size);
    folder.resize(folder.find_last_of("\\/") + 1);
    return folder + name;
}

// The service's text value `name`, or "".
std::string serviceValue(const char* name) {
    char text[1024] = {};
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kServiceKey, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return "";
    return text;
}

bool setTopology(const std::string& topology, std::string& error) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServiceKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
        error = "cannot open the service key";
        return false;
    }
    LONG result = ERROR_SUCCESS;
    if (topology.empty()) {
        RegDeleteValueA(key, "Topology");
    } else {
        result = RegSetValueExA(key, "Topology", 0, REG_SZ, reinterpret_cast<const BYTE*>(topology.c_str()),
                                static_cast<DWORD>(topology.size() + 1));
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        error = "cannot name the topology: error " + std::to_string(result);
    return result == ERROR_SUCCESS;
}

// The service of the driver, installed from the driver beside this program.
SC_HANDLE installDriver(SC_HANDLE manager, std::string& error) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string installed = std::string(system) + "\\drivers\\kelpra_lab.sys";
    if (!CopyFileA(besideThisProgram("kelpra_lab.sys").c_str(), installed.c_str(), FALSE)) {
        error = errorText("cannot install " + besideThisProgram("kelpra_lab.sys") + " as " + installed);
        return nullptr;
    }
    SC_HANDLE service = OpenServiceA(manager, kService, SERVICE_ALL_ACCESS);
    if (service == nullptr)
        service = CreateServiceA(manager, kService, kService, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, installed.c_str(), nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
    if (service == nullptr)
        error = errorText("cannot create the service " + std::string(kService));
    return service;
}

// Waits while the service is in `pending`; answers the state it reached.
DWORD waitWhile(SC_HANDLE service, DWORD pending) {
    SERVICE_STATUS status{};
    const ULONGLONG deadline = GetTickCount64() + kWaitMs;
    while (QueryServiceStatus(service, &status) && status.dwCurrentState == pending && GetTickCount64() < deadline)
        Sleep(5);
    return status.dwCurrentState;
}

bool startDriver(SC_HANDLE service, std::string& error) {
    if (!StartServiceA(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
        const std::string reason = serviceValue("LoadError");
        error = reason.empty() ? errorText("the driver did not start") : "the driver did not start: " + reason;
        return false;
    }
    if (waitWhile(service, SERVICE_START_PENDING) != SERVICE_RUNNING) {
        const std::string reason = serviceValue("LoadError");
        error = "the driver did not start" + (reason.empty() ? std::string() : ": " + reason);
        return false;
    }
    return true;
}

void stopDriver(SC_HANDLE service) {
    SERVICE_STATUS status{};
    if (ControlService(service, SERVICE_CONTROL_STOP, &status))
        waitWhile(service, SERVICE_STOP_PENDING);
}

// Runs the program with the standard handles given; answers its exit status, or kNoStart
// when it cannot start.
//
// Wine answers ERROR_INTERNAL_ERROR when the new process ended before its start-up was done
// without saying why, which a loaded machine now and then causes: none of the program's own
// code ran, so the start is tried again, at most kStartAttempts times, each retry said on
// standard error. Any other failure is the program's and is answered at once.
DWORD run(std::string commandLine, HANDLE input, HANDLE output, HANDLE errors) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    for (int attempt = 1;; ++attempt) {
        std::string line = commandLine;  // CreateProcessA may write into the line it is given
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == kStartAttempts) {
            SetLastError(error);
            failed(errorText("cannot start " + commandLine) +
                   (attempt > 1 ? " (after " + std::to_string(attempt) + " attempts)" : ""));
            return kNoStart;
        }
        std::fprintf(stderr, "kelpra_lab_session: cannot start %s: error %lu; trying again (%d of %d)\n",
                     commandLine.c_str(), static_cast<unsigned long>(error), attempt + 1, kStartAttempts);
        std::fflush(stderr);
        Sleep(kStartPauseMs * attempt);
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = kNoStart;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return status;
}

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// --each: every line of the list with a driver of its own.
int runEach(SC_HANDLE service, const Options& options) {
    std::ifstream list(options.eachList);
    if (!list)
        return failed("cannot read " + options.eachList);
    std::string line;
    for (int number = 1; std::getline(list, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            return failed(options.eachList + ":" + std::to_string(number) + ": no tab after the topology");
        std::string error;
        if (!setTopology(line.substr(0, tab), error) || !startDriver(service, error))
            return failed(options.eachList + ":" + std::to_string(number) + ": " + error);
        const std::string stem = options.eachFolder + "\\" + std::to_string(number);
        HANDLE input = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
        HANDLE output = inheritable(stem + ".out", GENERIC_WRITE, CREATE_ALWAYS);
        HANDLE errors = inheritable(stem + ".err", GENERIC_WRITE, CREATE_ALWAYS);
        const DWORD status = run(line.substr(tab + 1), input, output, errors);
        for (HANDLE handle : {input, output, errors}) CloseHandle(handle);
        stopDriver(service);
        std::ofstream(stem + ".status") << status << "\n";
    }
    return 0;
}

}  // namespace

int main() {
    Options options;
    std::string error;
    if (!parse(GetCommandLineA(), options, error))
        return failed(error);
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr)
        return failed(errorText("cannot open the service manager"));
    SC_HANDLE service = installDriver(manager, error);
    if (service == nullptr)
        return failed(error);
    if (!options.eachList.empty())
        return runEach(service, options);
    if (!setTopology(options.topology, error) || !startDriver(service, error))
        return failed(error);
    if (options.verbose)
        std::fprintf(stderr, "kelpra_lab_session: driver %s loaded (topology %s)\n", kService,
                     options.topology.empty() ? "the built-in lab" : options.topology.c_str());
    std::fflush(stderr);
    const DWORD status = run(options.commandLine, GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                             GetStdHandle(STD_ERROR_HANDLE));
    stopDriver(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return static_cast<int>(status);
}
