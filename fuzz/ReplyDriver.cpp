/*
 * Turns records of the fuzz input into driver replies and runs command tables against them. A
 * request takes a control byte, and applyAnswer() reads the rest and edits the buffer; commands
 * and replies draw on the same cursor, so each read moves what later ones see.
 */
#include "fuzz/ReplyDriver.h"

#include <cstring>

#include "fuzz/Trace.h"
#include "lib/ByteOrder.h"
#include "mpi/Event.h"
#include "mpi/PortTable.h"
#include "lib/DeviceTables.h"

namespace kelpra::fuzz {

uint32_t ReplyDriver::miniportControl(unsigned, uint8_t* buffer, uint32_t size) {
    ++answered;
    if (input.empty())
        return kErrorGenFailure;
    const uint8_t control = input.byte();
    return applyAnswer(control, input, buffer, size);
}

uint32_t applyAnswer(uint8_t control, FuzzInput& input, uint8_t* buffer, uint32_t size) {
    // The whole record is consumed before the failure test, so the next request starts at a record
    // boundary.
    const uint32_t offset = kAnswerBase + input.byte();
    const uint16_t length = input.u16();
    const std::span<const uint8_t> bytes = input.take(length);
    if (control & kAnswerFail)
        return kErrorIoDevice;

    if (size > kAnswerBase) {
        if (control & kAnswerFillOnes)
            std::memset(buffer + kAnswerBase, 0xFF, size - kAnswerBase);
        if (control & kAnswerClear)
            std::memset(buffer + kAnswerBase, 0, size - kAnswerBase);
    }
    // Testing offset first keeps size - offset from wrapping. With size 100 and offset 92, a
    // 20-byte record copies 8 bytes.
    if (offset < size && !bytes.empty())
        std::memcpy(buffer + offset, bytes.data(), std::min<size_t>(bytes.size(), size - offset));

    // The status takes bytes 42 and 43, so the buffer needs at least 44.
    if ((control & (kAnswerSuccess | kAnswerUnderrun)) && size >= kAnswerIOCStatus + 2) {
        uint16_t status = 0x0000;
        if ((control & kAnswerSuccess) && (control & kAnswerUnderrun))
            status = 0x0044;
        else if (control & kAnswerUnderrun)
            status = 0x0045;
        le::put16(status, buffer + kAnswerIOCStatus);
    }
    return 0;
}

void resetLibraryTables() {
    clearPortTable();
    resetDeviceTables();
    eventlog::resetLastContexts();
}

ReplyScope::ReplyScope(FuzzInput& input) : machine(std::make_shared<ReplyDriver>(input)) {
    resetLibraryTables();
    os::installMachine(machine);
}

ReplyScope::~ReplyScope() { os::installMachine(nullptr); }

int runCommands(const uint8_t* data, size_t size, const Command* commands, unsigned count) {
    FuzzInput in(data, size);
    const uint8_t selector = in.byte();
    TraceScope trace(selector & 0x80);
    ReplyScope machine(in);
    const unsigned which = selector & 0x3F;
    // With five commands, selector 0x82 runs commands[2] with the trace on; 0x07 runs all five in
    // turn on what input remains.
    for (unsigned i = 0; i < count; ++i)
        if (which >= count || which == i)
            commands[i](in);
    return 0;
}

}  // namespace kelpra::fuzz
