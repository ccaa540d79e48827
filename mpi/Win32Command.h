// Win32Command: one request to the miniport driver, as one IOCTL_SCSI_MINIPORT on the
// controller's SCSI port device, carrying a 1024-byte buffer answered in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lib/Ret.h"
#include "mpi/PortTable.h"

class Win32Command {
public:
    static constexpr uint32_t kBufferSize = 1024;
    // How many times a request that only reads is sent again after the port device could not
    // be opened or its I/O control failed (docs/wire.md). A request that changes state is
    // never sent twice.
    static constexpr int kTransportRetries = 2;

    // What a request does to the controller.
    enum class Effect {
        kReads,                // only reads: sent again after a transport failure
        kChangesDevice,        // changes a device (a sector, a mode page, an enclosure slot)
        kChangesConfiguration  // may change the RAID configuration (RAID actions, page writes)
    };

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
    // A request marked as reading only is sent again, as it was first handed over, up to
    // kTransportRetries times while the open or the I/O control fails (each retry traced under
    // 0x0100); a failure that outlasts the retries is noted for the operation
    // (lib/TransportFailure.h). A request that may change the configuration makes the
    // operation's kept copies of this controller's pages stale (mpi/OperationScope.h).
    virtual Ret execute();

    int getAdapterID() const { return adapterID; }
    uint32_t getBufferSize() const { return bufferSize; }
    Ret getRet() const { return result; }

protected:
    // What the next requests are, for retries and for the failure note: `request` names the
    // request ("INQUIRY", or the step of a page exchange, "read"), a text that outlives the
    // command. A command that says nothing counts as one that may change the configuration.
    void describeRequest(const char* request, Effect effect);
    // The request's name as the trace and the failure note give it ("IOC page 3 read",
    // "INQUIRY"): built only for them, never for a request that succeeds untraced.
    virtual std::string requestName() const;
    // The object the request is about, as the failure note names it; the controller itself
    // unless a command says otherwise.
    virtual std::string objectName() const;
    // What describeRequest was last given.
    const char* requestLabel() const { return label; }

    int adapterID;
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t bufferSize = kBufferSize;
    Ret result;

private:
    Ret sendOnce();

    const char* label = "request";
    Effect effect = Effect::kChangesConfiguration;
};
