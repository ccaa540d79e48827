/*
 * Sets up the SCSI port devices a test needs and turns program output into values to compare.
 * PortDevices keeps three ports open and learns the error code that a refused I/O control gives;
 * expectedCode relies on that code, so hold must succeed first. OutputCapture sends descriptors 1
 * and 2 to temporary files between start and stop. The captured text goes through returnCodes or
 * leftOutControllers, and requestsMatchPorts compares the codes with what PortDevices expects.
 */
#include "tests/windows/PortDevices.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <sstream>

namespace kelpra::wintest {
namespace {

constexpr DWORD kMiniportControl = 0x0004D008;  // IOCTL_SCSI_MINIPORT
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareBoth = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE openPort(int port, DWORD access, DWORD sharing) {
    char path[32];
    std::snprintf(path, sizeof path, "\\\\.\\Scsi%d:", port);
    return CreateFileA(path, access, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Resetting the handle makes a second call do nothing, so release may be called before the
// destructor calls it again.
void closeHandle(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

}  // namespace

bool PortDevices::hold(std::string& error) {
    shared2 = openPort(2, kReadWrite, kShareBoth);
    shared15 = openPort(15, kReadWrite, kShareBoth);
    readOnly5 = openPort(5, GENERIC_READ, FILE_SHARE_READ);
    if (shared2 == INVALID_HANDLE_VALUE || shared15 == INVALID_HANDLE_VALUE || readOnly5 == INVALID_HANDLE_VALUE) {
        error = "the port devices \\\\.\\Scsi2:, \\\\.\\Scsi5: and \\\\.\\Scsi15: must open (the wine stage of "
                "scripts/check maps them to files in the prefix's dosdevices)";
        return false;
    }
    // Port 3 is the sample for the ports without a device, for which expectedCode answers
    // ERROR_FILE_NOT_FOUND.
    HANDLE absent = openPort(3, kReadWrite, kShareBoth);
    if (absent != INVALID_HANDLE_VALUE) {
        CloseHandle(absent);
        error = "\\\\.\\Scsi3: opens, but only ports 2, 5 and 15 may have a device";
        return false;
    }
    char buffer[1024] = {};
    DWORD returned = 0;
    if (DeviceIoControl(shared2, kMiniportControl, buffer, sizeof buffer, buffer, sizeof buffer, &returned, nullptr)) {
        error = "the miniport I/O control succeeds on a plain file";
        return false;
    }
    // Read before any other API call can overwrite the thread's last error.
    ioctlRefused = GetLastError();
    // The other two codes are what expectedCode gives for port 5 and for absent ports. If the
    // refusal matched one of them, a result could not show whether the open or the I/O control
    // failed.
    if (ioctlRefused == ERROR_SUCCESS || ioctlRefused == ERROR_FILE_NOT_FOUND ||
        ioctlRefused == ERROR_SHARING_VIOLATION) {
        error = "the I/O control on a file fails with an error that does not tell it apart: " +
                std::to_string(ioctlRefused);
        return false;
    }
    return true;
}

void PortDevices::release() {
    closeHandle(shared2);
    closeHandle(shared15);
    closeHandle(readOnly5);
}

// Before a successful hold, ioctlRefused is still 0 and the answer for ports 2 and 15 means
// nothing.
DWORD PortDevices::expectedCode(int port) const {
    if (port == 2 || port == 15)
        return ioctlRefused;
    if (port == 5)
        return ERROR_SHARING_VIOLATION;
    return ERROR_FILE_NOT_FOUND;
}

namespace {

bool temporaryFile(std::string& path) {
    char directory[MAX_PATH];
    char file[MAX_PATH];
    // With 0 as the unique number, GetTempFileNameA also creates the file, so the name stays
    // reserved until stop deletes it.
    if (GetTempPathA(MAX_PATH, directory) == 0 || GetTempFileNameA(directory, "kel", 0, file) == 0)
        return false;
    path = file;
    return true;
}

// Points descriptor fd at the file; answers the descriptor that keeps the old target.
int redirect(int fd, const std::string& path) {
    // Binary mode, like the "rb" in contents, keeps line ends as they were written.
    const int file = _open(path.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY);
    const int saved = _dup(fd);
    // _dup2 answers 0 on success, unlike the POSIX dup2, which answers the new descriptor.
    if (file < 0 || saved < 0 || _dup2(file, fd) != 0)
        return -1;
    _close(file);
    return saved;
}

// A negative saved descriptor means nothing was redirected; setting it to -1 afterwards keeps a
// second call from closing it twice.
void restore(int fd, int& saved) {
    if (saved < 0)
        return;
    _dup2(saved, fd);
    _close(saved);
    saved = -1;
}

std::string contents(const std::string& path) {
    std::string text;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        std::size_t read = 0;
        while ((read = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, read);
        std::fclose(in);
    }
    return text;
}

}  // namespace

bool OutputCapture::start(std::string& error) {
    if (!temporaryFile(outPath) || !temporaryFile(errPath)) {
        error = "no temporary files for the standard output and error";
        return false;
    }
    // Text still buffered belongs to the old targets; without the flush it would land in the
    // capture files.
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut = redirect(1, outPath);
    savedErr = redirect(2, errPath);
    if (savedOut < 0 || savedErr < 0) {
        error = "cannot redirect the standard output and error";
        return false;
    }
    return true;
}

CapturedOutput OutputCapture::stop() {
    if (savedOut < 0 && savedErr < 0)
        return {};
    // The flush must come before restore, or the last captured text would go to the original
    // output. Restoring also closes the last descriptors on the files, which lets them be read
    // complete and then deleted.
    std::fflush(stdout);
    std::fflush(stderr);
    restore(1, savedOut);
    restore(2, savedErr);
    CapturedOutput output{contents(outPath), contents(errPath)};
    DeleteFileA(outPath.c_str());
    DeleteFileA(errPath.c_str());
    return output;
}

// Puts the output back when a test leaves early; after an explicit stop both descriptors are -1
// and this does nothing.
OutputCapture::~OutputCapture() { stop(); }

std::vector<DWORD> returnCodes(const std::string& output) {
    std::vector<DWORD> codes;
    std::istringstream lines(output);
    std::string line;
    unsigned long code = 0;
    while (std::getline(lines, line)) {
        // The text must stand at the start of the line: "Return Code = 32" gives 32, while a line
        // with anything before it is skipped.
        if (std::sscanf(line.c_str(), "Return Code = %lu", &code) == 1)
            codes.push_back(static_cast<DWORD>(code));
    }
    return codes;
}

std::vector<std::string> leftOutControllers(const std::string& trace) {
    std::vector<std::string> controllers;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        int controller = 0;
        unsigned port = 0;
        unsigned long code = 0;
        // sscanf counts only conversions, so a match of 2 says nothing about the text after the
        // port number; the searches check that part. "Controller 1 (SCSI port 5) left out: Windows
        // error 32" becomes "1 5 32".
        const std::size_t error = line.find("Windows error ");
        if (std::sscanf(line.c_str(), "Controller %d (SCSI port %u)", &controller, &port) == 2 &&
            line.find(") left out: ") != std::string::npos && error != std::string::npos && std::sscanf(line.c_str() + error, "Windows error %lu", &code) == 1)
            controllers.push_back(std::to_string(controller) + " " + std::to_string(port) + " " +
                                  std::to_string(code));
    }
    return controllers;
}

bool requestsMatchPorts(const std::vector<DWORD>& codes, const std::vector<int>& irPorts, const PortDevices& ports,
                        std::string& why) {
    std::ostringstream seen;
    for (DWORD code : codes) seen << ' ' << code;
    // Filled on success too, so only the return value tells whether the codes match.
    why = "request results:" + seen.str();
    if (irPorts.empty())
        return codes.empty();
    if (codes.empty() || codes.size() % irPorts.size() != 0)
        return false;
    // With ports {2, 5} and six codes, perPort is 3: codes 0 to 2 must fit port 2 and codes 3 to 5
    // port 5. The remainder check above makes the index i / perPort stay within irPorts.
    const std::size_t perPort = codes.size() / irPorts.size();
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] != ports.expectedCode(irPorts[i / perPort]))
            return false;
    }
    return true;
}

}  // namespace kelpra::wintest
