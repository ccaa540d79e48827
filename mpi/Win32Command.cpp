#include "mpi/Win32Command.h"

#include <cstdio>

#include "lib/Trace.h"
#include "os/Win32.h"

namespace {

// Device access and sharing of the port device: read and write, shared both ways.
constexpr DWORD kPortAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kPortSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

Win32Command::Win32Command(int adapter) : adapterID(adapter), buffer(new uint8_t[kBufferSize]()) {
    trace(TraceBit::kConstruct, "Constructing Win32Command\n");
}

Win32Command::~Win32Command() { trace(TraceBit::kDestruct, "Destructing Win32Command\n"); }

uint8_t* Win32Command::getInputBuffer() { return buffer.get(); }

uint8_t* Win32Command::getOutputBuffer() { return buffer.get(); }

Ret Win32Command::execute() {
    char path[32];
    std::snprintf(path, sizeof path, "%s%d:", "\\\\.\\Scsi", static_cast<int>(getPortNumber(adapterID)));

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
