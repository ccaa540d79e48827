/*
 * Wraps an MPI request frame in the driver's pass-through format and turns the reply into a Ret. A
 * derived class sets its data lengths, calls buildHeader(), fills the frame and any outgoing data,
 * then calls execute(). Request, reply and data are regions of the one buffer, and checkReply()
 * merges transport and MPI status into the stored result.
 */
#include "mpi/Win32MPICommand.h"

#include <algorithm>
#include <cstring>

#include "lib/ByteOrder.h"
#include "lib/Trace.h"
#include "mpi/MpiWire.h"

namespace {

// An overrun or underrun means the amount of data differed from the length asked for, which is not
// treated as a failed request.
bool isAcceptedIOCStatus(uint16_t status) {
    return status == mpi::kIOCStatusSuccess || status == mpi::kIOCStatusDataOverrun ||
           status == mpi::kIOCStatusDataUnderrun;
}

}  // namespace

Win32MPICommand::Win32MPICommand(int adapter) : Win32Command(adapter) {
    trace(TraceBit::kConstruct, "Constructing Win32MPICommand command\n");
}

Win32MPICommand::~Win32MPICommand() { trace(TraceBit::kDestruct, "Destructing Win32MPICommand command\n"); }

void Win32MPICommand::buildHeader(int direction) {
    uint8_t* b = buffer.get();
    // Clearing removes the previous request and reply, so the frame and data must be written after
    // this call.
    std::memset(b, 0, bufferSize);
    le::put32(mpi::kSrbHeaderSize, b + mpi::kSrbHeaderLength);
    std::memcpy(b + mpi::kSrbSignature, mpi::kSrbSignatureText, mpi::kSrbSignatureSize);
    le::put32(mpi::kSrbTimeoutSeconds, b + mpi::kSrbTimeout);
    le::put32(mpi::kControlCodeMpiPassThrough, b + mpi::kSrbControlCode);
    // The length field counts what follows the SRB header, not the header itself.
    le::put32(bufferSize - mpi::kSrbHeaderSize, b + mpi::kSrbLength);

    uint16_t flags = mpi::kFlagsRead;
    uint32_t dataLength = getDataInLength();
    switch (direction) {
        case 1:
            flags = mpi::kFlagsWrite;
            dataLength = getDataOutLength();
            break;
        case 2:
            flags = mpi::kFlagsBoth;
            // One length field serves both directions, so the larger wins: 512 in and 120 out give
            // 512.
            dataLength = std::max(getDataInLength(), getDataOutLength());
            break;
        case 3:
            flags = mpi::kFlagsWriteAlt;
            dataLength = getDataOutLength();
            break;
        case 4:
            flags = mpi::kFlagsReadAlt;
            break;
        default:  // 0, and the actions without data
            break;
    }
    le::put16(flags, b + mpi::kPassFlags);
    le::put16(getRequestLength(), b + mpi::kPassRequestLength);
    le::put32(dataLength, b + mpi::kPassDataLength);
}

uint8_t* Win32MPICommand::getRequest() { return buffer.get() + mpi::kRequestOffset; }

uint8_t* Win32MPICommand::getReply() { return buffer.get() + mpi::kReplyOffset; }

uint8_t* Win32MPICommand::getDataIn() { return buffer.get() + mpi::kDataInOffset; }

// Outgoing data follows the request frame directly, and the frame length is in words: 5 words put
// the data 20 bytes after the frame's start.
uint8_t* Win32MPICommand::getDataOut() { return getRequest() + 4u * getRequestLength(); }

Ret Win32MPICommand::execute() {
    result = Win32Command::execute();
    // The transport result must be stored before this, since checkReply() adds to it.
    checkReply();
    return result;
}

bool Win32MPICommand::isOK() const { return result.GetReturnCode() == RetCode::kSuccess; }

void Win32MPICommand::checkReply() {
    const uint8_t* reply = buffer.get() + mpi::kReplyOffset;
    const uint16_t status = le::get16(reply + mpi::kReplyIOCStatus);
    result.setIOCStatus(status);
    result.setIOCLogInfo(le::get32(reply + mpi::kReplyIOCLogInfo));
    // The whole status counts: a status with the log-information flag is a failure.
    if (!isAcceptedIOCStatus(status))
        result.SetReturnCode(RetCode::kIOCFailed);
    // This test comes last so that a transport failure overrides the MPI verdict: the reply area
    // may then hold no real answer, whatever its status word says.
    if (result.GetIOCTLReturnCode() != 0)
        result.SetReturnCode(RetCode::kDriverFailed);
}
