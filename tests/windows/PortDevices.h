// The SCSI port devices the library opens, as the wine stage of scripts/check lays them out:
// \\.\Scsi2:, \\.\Scsi5: and \\.\Scsi15: are DOS devices of the prefix that lead to plain
// files, every other port has no device. No driver answers on them, so a request of the
// library ends in one of three ways that tell the ports apart:
//   - ports 2 and 15 open, and the miniport I/O control reaches the file and is refused;
//   - port 5 is held open here without write sharing, so an open for reading and writing
//     is refused (ERROR_SHARING_VIOLATION) - an open that asked less would get through;
//   - any other port cannot be opened (ERROR_FILE_NOT_FOUND).
// An open that did not share reading and writing would fail on ports 2 and 15 as well.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kelpra::wintest {

class PortDevices {
public:
    // Opens the three devices and learns what the I/O control on a file answers.
    bool hold(std::string& error);
    void release();
    ~PortDevices() { release(); }

    // The error code the library's request to that port ends with.
    DWORD expectedCode(int port) const;

private:
    HANDLE shared2 = INVALID_HANDLE_VALUE;
    HANDLE shared15 = INVALID_HANDLE_VALUE;
    HANDLE readOnly5 = INVALID_HANDLE_VALUE;
    DWORD ioctlRefused = 0;
};

struct CapturedOutput {
    std::string out;  // the transport's "Return Code = " lines among it
    std::string err;  // the library's trace
};

// Collects what the process writes to its standard output and error between start and stop.
class OutputCapture {
public:
    bool start(std::string& error);
    CapturedOutput stop();
    ~OutputCapture();

private:
    int savedOut = -1;
    int savedErr = -1;
    std::string outPath;
    std::string errPath;
};

// The codes of the "Return Code = N" lines, in order.
std::vector<DWORD> returnCodes(const std::string& output);

// The "Controller N (SCSI port P) left out: ... Windows error E" lines of the trace, as
// "N P E" each.
std::vector<std::string> leftOutControllers(const std::string& trace);

// Whether the codes are one equal run of requests per IR port, in controller order, each
// ending as the port's device makes it end; the reason otherwise.
bool requestsMatchPorts(const std::vector<DWORD>& codes, const std::vector<int>& irPorts, const PortDevices& ports,
                        std::string& why);

}  // namespace kelpra::wintest
