/*
 * Runs one IOC Facts exchange in the constructor and answers the getters from a private copy of
 * the reply. The constructor fills the request frame inside the inherited buffer, executes it and
 * copies the reply out only when isOK() holds. A failed exchange therefore leaves the copy at its
 * initial zeros, and the getters read those. The trace walks a table of reply fields built on the
 * same offsets as the getters.
 */
#include "mpi/IOCFacts.h"

#include <cstdio>
#include <cstring>

#include "lib/ByteOrder.h"
#include "lib/Trace.h"
#include "mpi/IOCFactsWire.h"
#include "mpi/MpiWire.h"

using namespace iocfacts;

namespace {

// Hex and LongHex print with %#, which puts 0x before a nonzero value but shows zero as a bare 0;
// PlainLongHex has no prefix at all.
enum class Shown { Decimal, Hex, LongHex, PlainLongHex, LongUnsigned };

struct ReplyLine {
    const char* label;
    uint32_t offset;
    uint32_t width;  // bytes
    Shown shown;
};

// Rows print in this order. Offset plus width must stay within the 60 kept bytes; the last row
// ends at 52 + 4 = 56.
constexpr ReplyLine kReplyLines[] = {
    {"MsgVersion:", kMsgVersion, 2, Shown::Hex},
    {"MsgLength:", kMsgLength, 1, Shown::Decimal},
    {"Function:", kFunction, 1, Shown::Decimal},
    {"HeaderVersion:", kHeaderVersion, 2, Shown::Hex},
    {"IOCNumber:", kIOCNumber, 1, Shown::Decimal},
    {"MsgFlags:", kMsgFlags, 1, Shown::Hex},
    {"MsgContext:", kMsgContext, 4, Shown::LongHex},
    {"IOCExceptions:", kIOCExceptions, 2, Shown::Hex},
    {"IOCStatus:", kIOCStatus, 2, Shown::Hex},
    {"IOCLogInfo:", kIOCLogInfo, 4, Shown::LongHex},
    {"MaxChainDepth:", kMaxChainDepth, 1, Shown::Decimal},
    {"WhoInit:", kWhoInit, 1, Shown::Hex},
    {"BlockSize:", kBlockSize, 1, Shown::Decimal},
    {"Flags:", kFlags, 1, Shown::Hex},
    {"ReplyQueueDepth:", kReplyQueueDepth, 2, Shown::Decimal},
    {"RequestFrameSize:", kRequestFrameSize, 2, Shown::Decimal},
    {"ProductID:", kProductID, 2, Shown::Decimal},
    {"CurrentHostMfaHighAddr:", kCurrentHostMfaHighAddr, 4, Shown::PlainLongHex},
    {"GlobalCredits:", kGlobalCredits, 2, Shown::Decimal},
    {"NumberOfPorts:", kNumberOfPorts, 1, Shown::Decimal},
    {"EventState:", kEventState, 1, Shown::Decimal},
    {"CurrentSenseBufferHighAddr:", kCurrentSenseBufferHighAddr, 4, Shown::LongHex},
    {"CurReplyFrameSize:", kCurReplyFrameSize, 2, Shown::Decimal},
    {"MaxDevices:", kMaxDevices, 1, Shown::Decimal},
    {"MaxBuses:", kMaxBuses, 1, Shown::Decimal},
    {"FWImageSize:", kFWImageSize, 4, Shown::LongUnsigned},
    {"Reserved4:", kReserved4, 4, Shown::LongUnsigned},
};

// Any width other than 1 or 2 is read as 4 bytes, so a table row may use only 1, 2 or 4.
uint32_t field(const uint8_t* p, uint32_t width) {
    if (width == 1)
        return p[0];
    if (width == 2)
        return le::get16(p);
    return le::get32(p);
}

}  // namespace

IOCFacts::IOCFacts(int adapter) : Win32MPICommand(adapter) {
    trace(TraceBit::kConstruct, "Constructing IOCFacts command, adapterID=%d\n", adapter);
    buildHeader(0);
    uint8_t* frame = getRequest();
    frame[mpi::kFrameChainOffset] = 0;
    frame[mpi::kFrameFunction] = mpi::kFunctionIOCFacts;
    frame[mpi::kFrameMsgFlags] = 0;
    le::put32(mpi::kContextIOCFacts, frame + mpi::kFrameMsgContext);
    std::memcpy(request.data(), frame, request.size());
    describeRequest("IOC facts", Effect::kReads);
    if (traceOn(TraceBit::kRequest)) {
        trace(TraceBit::kRequest, "Input buffer\n");
        traceWords(TraceBit::kRequest, getInputBuffer(), 64);
    }
    execute();
    // The 60 bytes end with offset 59, the firmware's major version, which is the highest offset a
    // getter reads.
    if (isOK())
        std::memcpy(reply.data(), getReply(), reply.size());
    if (traceOn(TraceBit::kReply))
        traceReply();
}

IOCFacts::~IOCFacts() { trace(TraceBit::kDestruct, "Destructing IOCFacts command\n"); }

uint16_t IOCFacts::getRequestLength() const { return kRequestWords; }

// After a failed exchange the field lines show the zeros of the kept copy, while the closing dump
// shows the command buffer itself, so the two can differ.
void IOCFacts::traceReply() const {
    for (const ReplyLine& line : kReplyLines) {
        const uint32_t value = field(reply.data() + line.offset, line.width);
        switch (line.shown) {
            case Shown::Decimal:
                // Decimal rows are 1 or 2 bytes wide, so the value is at most 65535 and the cast
                // to int cannot turn it negative.
                trace(TraceBit::kReply, "%-28s%d\n", line.label, static_cast<int>(value));
                break;
            case Shown::Hex:
                trace(TraceBit::kReply, "%-28s%#x\n", line.label, static_cast<unsigned>(value));
                break;
            case Shown::LongHex:
                trace(TraceBit::kReply, "%-28s%#lx\n", line.label, static_cast<unsigned long>(value));
                break;
            case Shown::PlainLongHex:
                trace(TraceBit::kReply, "%-28s%lx\n", line.label, static_cast<unsigned long>(value));
                break;
            case Shown::LongUnsigned:
                trace(TraceBit::kReply, "%-28s%lu\n", line.label, static_cast<unsigned long>(value));
                break;
        }
    }
    // The reply area of the buffer, 128 bytes from the reply frame.
    traceWords(TraceBit::kReply, buffer.get() + mpi::kReplyOffset, 128);
}

uint8_t IOCFacts::getIOCNumber() const { return reply[kIOCNumber]; }

bool IOCFacts::isRaidConfigValid() const {
    // Tests one bit and ignores the others: 0x0005 answers true, 0x0006 answers false.
    return (le::get16(reply.data() + kIOCExceptions) & kExceptionRaidConfigInvalid) == 0;
}

uint16_t IOCFacts::getIOCStatus() const { return le::get16(reply.data() + kIOCStatus); }
uint8_t IOCFacts::getNumberOfPorts() const { return reply[kNumberOfPorts]; }
uint8_t IOCFacts::getMaxDevices() const { return reply[kMaxDevices]; }
uint8_t IOCFacts::getMaxBuses() const { return reply[kMaxBuses]; }

void IOCFacts::getFWVersion(char* text, size_t size) const {
    // Nothing is written here, not even a terminator, so the caller's text keeps its old contents.
    if (text == nullptr || size == 0)
        return;
    std::snprintf(text, size, "%u.%u.%u.%u", reply[kFWVersionMajor], reply[kFWVersionMinor], reply[kFWVersionUnit],
                  reply[kFWVersionDev]);
}
