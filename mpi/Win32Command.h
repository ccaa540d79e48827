// Win32Command: one request to the miniport driver, as one IOCTL_SCSI_MINIPORT on the
// controller's SCSI port device, carrying a 1024-byte buffer answered in place.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/Ret.h"
#include "mpi/PortTable.h"

class Win32Command {
public:
    static constexpr uint32_t kBufferSize = 1024;

    explicit Win32Command(int adapterID);
    virtual ~Win32Command();
    Win32Command(const Win32Command&) = delete;
    Win32Command& operator=(const Win32Command&) = delete;

    // Both answer the start of the one buffer.
    virtual uint8_t* getInputBuffer();
    virtual uint8_t* getOutputBuffer();

    // Opens \\.\ScsiN: for this adapter's port (the port table's entry; port 0 for an adapter
    // number outside the table), sends the whole buffer as one IOCTL_SCSI_MINIPORT, closes
    // the device. Answers a Ret whose only non-zero field may be iIOCTLReturnCode (the
    // operating system's error code of the failed open or I/O control); stores nothing.
    // Under debug bit 0x0400 writes "Return Code = N" to standard output.
    virtual Ret execute();

    int getAdapterID() const { return adapterID; }
    uint32_t getBufferSize() const { return bufferSize; }
    Ret getRet() const { return result; }

protected:
    int adapterID;
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t bufferSize = kBufferSize;
    Ret result;
};
