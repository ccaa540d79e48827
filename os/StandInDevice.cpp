// The device functions of os/Win32StandIn.h over the current machine: the SCSI port devices
// "\\.\ScsiN:" and the miniport requests sent to them.
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "os/Machine.h"
#include "os/StandInMemory.h"
#include "os/StandInMutex.h"
#include "os/Win32StandIn.h"

namespace {

// Each thread has its own value. Successful calls do not reset it, so it means something only
// straight after a call that answered failure.
thread_local DWORD lastError = 0;

// An open port device. The machine that opened it serves it until it is closed.
struct PortHandle {
    // CloseHandle tells ports from mutex handles by this mark, since both kinds reach it as a
    // plain HANDLE. The mark must stay the first member here and in MutexHandle, with different
    // values.
    static constexpr uint32_t kTag = 0x504F5254;  // "PORT"
    uint32_t tag = kTag;
    unsigned port = 0;
    DWORD access = 0;
    std::shared_ptr<kelpra::os::Machine> machine;
};

PortHandle* asPort(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    auto* port = static_cast<PortHandle*>(handle);
    return port->tag == PortHandle::kTag ? port : nullptr;
}

// Reads N from "\\.\ScsiN:"; false for any other name.
bool parsePortPath(const char* name, unsigned& port) {
    // Kept in lower case because only the character from the name is folded before the comparison.
    static constexpr char kPrefix[] = "\\\\.\\scsi";
    const size_t prefixLength = sizeof kPrefix - 1;
    for (size_t i = 0; i < prefixLength; ++i) {
        if (name[i] == '\0' || std::tolower(static_cast<unsigned char>(name[i])) != kPrefix[i])
            return false;
    }
    const char* p = name + prefixLength;
    unsigned value = 0;
    int digits = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        // Nine digits at most, so the largest value, 999999999, fits 32 bits and the sum cannot
        // wrap. Leading zeros count towards the nine.
        if (++digits > 9)
            return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    // The colon must end the name: "\\.\Scsi2:" gives 2, while "\\.\Scsi:", "\\.\Scsi2" and
    // "\\.\Scsi2:x" are refused. The output is written only after this test.
    if (digits == 0 || p[0] != ':' || p[1] != '\0')
        return false;
    port = value;
    return true;
}

// Always answers FALSE, so a caller can set the error and leave in one return statement.
BOOL fail(DWORD error) {
    lastError = error;
    return FALSE;
}

HANDLE openPort(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwCreationDisposition) {
    unsigned port = 0;
    if (lpFileName == nullptr || !parsePortPath(lpFileName, port)) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    if (dwCreationDisposition != OPEN_EXISTING) {
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    // Taken once and then moved into the handle, so the machine that accepted the port also serves
    // its later requests, even if another becomes current.
    std::shared_ptr<kelpra::os::Machine> machine = kelpra::os::currentMachine();
    if (const uint32_t error = machine->openPort(port); error != 0) {
        lastError = error;
        return INVALID_HANDLE_VALUE;
    }
    // Allocated only after every refusal is past, so no failing path has a handle to free. If this
    // throws, CreateFileA answers for it.
    auto* handle = new PortHandle;
    handle->port = port;
    handle->access = dwDesiredAccess;
    handle->machine = std::move(machine);
    return handle;
}

BOOL miniportControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer,
                     DWORD nOutBufferSize, LPDWORD lpBytesReturned) {
    PortHandle* port = asPort(hDevice);
    if (port == nullptr)
        return fail(ERROR_INVALID_HANDLE);
    if (dwIoControlCode != IOCTL_SCSI_MINIPORT)
        return fail(ERROR_INVALID_FUNCTION);
    // The miniport control code asks for read and write access.
    constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
    if ((port->access & kReadWrite) != kReadWrite)
        return fail(ERROR_ACCESS_DENIED);
    if ((lpInBuffer == nullptr && nInBufferSize != 0) || (lpOutBuffer == nullptr && nOutBufferSize != 0))
        return fail(ERROR_INVALID_PARAMETER);

    uint32_t error = 0;
    // With one buffer of one size for both directions the driver works in place and no copy is
    // needed. Anything the driver writes is then visible to the caller even when it reports an
    // error.
    if (lpInBuffer == lpOutBuffer && nInBufferSize == nOutBufferSize) {
        error = port->machine->miniportControl(port->port, static_cast<uint8_t*>(lpOutBuffer), nOutBufferSize);
    } else {
        // A buffered control: the driver sees one system buffer holding the input, and what
        // it leaves there is copied to the output.
        std::vector<uint8_t> system(nInBufferSize > nOutBufferSize ? nInBufferSize : nOutBufferSize);
        // The system buffer has the larger of the two sizes and starts zeroed: with 24 bytes in
        // and 64 out, the driver sees 64 bytes, the last 40 of them zero.
        if (nInBufferSize != 0)
            std::memcpy(system.data(), lpInBuffer, nInBufferSize);
        error = port->machine->miniportControl(port->port, system.data(), static_cast<uint32_t>(system.size()));
        // On an error the caller's separate output buffer stays untouched.
        if (error == 0 && nOutBufferSize != 0)
            std::memcpy(lpOutBuffer, system.data(), nOutBufferSize);
    }
    if (error != 0)
        return fail(error);
    // Success reports the whole output size, not a count from the driver; on failure the caller's
    // variable is not written.
    if (lpBytesReturned != nullptr)
        *lpBytesReturned = nOutBufferSize;
    return TRUE;
}

}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                   DWORD, HANDLE) {
    const kelpra::os::SystemCallScope inSystem;
    return kelpra::os::answerWithoutThrowing([&] { return openPort(lpFileName, dwDesiredAccess, dwCreationDisposition); },
                                             [] {
                                                 // The exception left openPort before it could record
                                                 // an error, so the fallback has to set one itself.
                                                 lastError = ERROR_NOT_ENOUGH_MEMORY;
                                                 return INVALID_HANDLE_VALUE;
                                             });
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer,
                     DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED) {
    const kelpra::os::SystemCallScope inSystem;
    return kelpra::os::answerWithoutThrowing(
        [&] {
            return miniportControl(hDevice, dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize,
                                   lpBytesReturned);
        },
        [] { return fail(ERROR_NOT_ENOUGH_MEMORY); });
}

BOOL CloseHandle(HANDLE hObject) {
    const kelpra::os::SystemCallScope inSystem;
    PortHandle* port = asPort(hObject);
    // Not a port, so the mutex side gets its turn. It only answers false, and the last error is
    // set here.
    if (port == nullptr)
        return kelpra::os::closeMutexHandle(hObject) ? TRUE : fail(ERROR_INVALID_HANDLE);
    port->tag = 0;
    // Drops this handle's share of the machine, which may be the last one keeping it alive.
    delete port;
    return TRUE;
}
