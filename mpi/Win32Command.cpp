#include "mpi/Win32Command.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "lib/Trace.h"
#include "lib/TransportFailure.h"
#include "mpi/OperationScope.h"
#include "os/Win32.h"

namespace {

// Device access and sharing of the port device: read and write, shared both ways.
constexpr DWORD kPortAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kPortSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// "\\.\ScsiN:" of every port number below 256, made at compile time: a request builds no text.
constexpr unsigned kNamedPorts = 256;
struct PortPath {
    char text[16] = {};
};

constexpr std::array<PortPath, kNamedPorts> portPaths() {
    std::array<PortPath, kNamedPorts> paths{};
    constexpr char kPrefix[] = "\\\\.\\Scsi";
    for (unsigned port = 0; port < kNamedPorts; ++port) {
        char* out = paths[port].text;
        for (const char* p = kPrefix; *p != '\0'; ++p) *out++ = *p;
        if (port >= 100)
            *out++ = static_cast<char>('0' + port / 100);
        if (port >= 10)
            *out++ = static_cast<char>('0' + port / 10 % 10);
        *out++ = static_cast<char>('0' + port % 10);
        *out = ':';
    }
    return paths;
}

constexpr std::array<PortPath, kNamedPorts> kPortPaths = portPaths();
static_assert(kPortPaths[7].text[8] == '7' && kPortPaths[7].text[9] == ':' && kPortPaths[15].text[9] == '5');

}  // namespace

Win32Command::Win32Command(int adapter) : adapterID(adapter), buffer(new uint8_t[kBufferSize]()) {
    trace(TraceBit::kConstruct, "Constructing Win32Command\n");
}

Win32Command::~Win32Command() { trace(TraceBit::kDestruct, "Destructing Win32Command\n"); }

uint8_t* Win32Command::getInputBuffer() { return buffer.get(); }

uint8_t* Win32Command::getOutputBuffer() { return buffer.get(); }

void Win32Command::describeRequest(const char* request, Effect what) {
    label = request;
    effect = what;
}

std::string Win32Command::requestName() const { return label; }

std::string Win32Command::objectName() const { return "controller " + std::to_string(adapterID); }

Ret Win32Command::execute() {
    if (effect != Effect::kReads) {
        if (effect == Effect::kChangesConfiguration)
            operationscope::forgetPages(adapterID);
        return sendOnce();
    }
    // The driver answers in place: a retry sends the request as it was first handed over.
    uint8_t request[kBufferSize];
    std::memcpy(request, buffer.get(), bufferSize);
    Ret ret = sendOnce();
    for (int retry = 1; ret.GetIOCTLReturnCode() != 0 && retry <= kTransportRetries; ++retry) {
        trace(TraceBit::kRequest, "%s of %s failed with Windows error %d: sent again (retry %d of %d)\n",
              requestName().c_str(), objectName().c_str(), ret.GetIOCTLReturnCode(), retry, kTransportRetries);
        std::memcpy(buffer.get(), request, bufferSize);
        ret = sendOnce();
    }
    if (ret.GetIOCTLReturnCode() != 0)
        noteTransportFailure(adapterID, getPortNumber(adapterID), requestName().c_str(), objectName(),
                             static_cast<uint32_t>(ret.GetIOCTLReturnCode()));
    return ret;
}

Ret Win32Command::sendOnce() {
    const unsigned port = getPortNumber(adapterID);
    const std::string farPort = port < kNamedPorts ? "" : "\\\\.\\Scsi" + std::to_string(port) + ":";
    const char* path = port < kNamedPorts ? kPortPaths[port].text : farPort.c_str();

    DWORD error = 0;
    HANDLE device = CreateFileA(path, kPortAccess, kPortSharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        DWORD returned = 0;
        if (!DeviceIoControl(device, IOCTL_SCSI_MINIPORT, getInputBuffer(), getBufferSize(), getOutputBuffer(),
                             getBufferSize(), &returned, nullptr))
            error = GetLastError();
    }

    if (traceOn(TraceBit::kResult)) {
        std::printf("Return Code = %d\n", static_cast<int>(error));
        std::fflush(stdout);
    }
    if (device != INVALID_HANDLE_VALUE)
        CloseHandle(device);

    Ret ret;
    ret.SetIOCTLReturnCode(static_cast<int32_t>(error));
    return ret;
}
