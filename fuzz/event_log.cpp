// Fuzz target: the event log command over a driver whose event-queue answers (query, enable,
// read) come from the input (ReplyDriver). Whatever count of queued events and whatever
// records the driver hands back, the command reads no record past the buffer, and the log
// stays one line: the head "<EventLog QueueOverrun=", at most one element per record the
// buffer holds, and "</EventLog>" at its end.
//
// Input: a selector byte (bit 7 switches every trace bit on; bits 0-1 give one to four reads
// of the same adapter, so the overrun test meets the previous read's last context), the
// adapter number, then the driver's answer records, in the order they are consumed.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "fuzz/ReplyDriver.h"
#include "fuzz/Sink.h"
#include "fuzz/Trace.h"
#include "mpi/Event.h"
#include "lib/DeviceTables.h"

namespace {

constexpr std::string_view kHead = "<EventLog QueueOverrun=";
constexpr std::string_view kTail = "</EventLog>";

void checkLog(const std::string& text) {
    if (!std::string_view(text).starts_with(kHead))
        kelpra::fuzz::fail("event log does not start with its head");
    if (!std::string_view(text).ends_with(kTail))
        kelpra::fuzz::fail("event log does not end with </EventLog>");
    if (text.find_first_of("\r\n") != std::string::npos)
        kelpra::fuzz::fail("event log is not one line");
    // Every element opens with '<': the head, one per rendered record, and the tail.
    const auto opened = static_cast<uint32_t>(std::count(text.begin(), text.end(), '<'));
    if (opened > eventlog::kMaxRecords + 2)
        kelpra::fuzz::fail("event log renders more records than the buffer holds");
    kelpra::fuzz::keep(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelpra::fuzz::FuzzInput in(data, size);
    const uint8_t selector = in.byte();
    kelpra::fuzz::TraceScope trace(selector & 0x80);
    kelpra::fuzz::ReplyScope machine(in);
    const int adapter = in.byte() & 0x3F;
    const unsigned reads = 1 + (selector & 0x03);
    for (unsigned n = 0; n < reads; ++n) {
        Event event(adapter);
        kelpra::fuzz::keep(event.getQueueEntries());
        std::string text;
        const Ret result = event.report(text);
        kelpra::fuzz::keep(static_cast<uint32_t>(result.GetIOCTLReturnCode()));
        kelpra::fuzz::keep(event.isQueueOverrun());
        checkLog(text);
        kelpra::fuzz::keep(eventlog::getLastContext(adapter));
    }
    // The SMART marks the read left behind.
    for (unsigned target = 0; target < 16; ++target) kelpra::fuzz::keep(getPfaFlag(adapter, 0, target));
    return 0;
}
