#include "mpi/Event.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "lib/ByteOrder.h"
#include "lib/Trace.h"
#include "lib/DeviceTables.h"

namespace {

constexpr uint32_t kQueryDataLength = 8;
constexpr uint32_t kEnableDataLength = 8;
// Query answer: the queued count (16-bit) and the enabled-type mask (32-bit).
constexpr uint32_t kQueryCount = 0;
constexpr uint32_t kQueryMask = 4;
constexpr uint32_t kEnableMask = 0;

constexpr uint32_t kInputDumpLength = 32;
constexpr uint32_t kQueryOutputDumpLength = 64;
constexpr size_t kElementReserve = 160;  // room for the longest element

constexpr unsigned kAdapters = 32;
std::array<uint32_t, kAdapters> lastContexts{};

bool knownAdapter(int adapterID) { return adapterID >= 0 && static_cast<unsigned>(adapterID) < kAdapters; }

// The driver's own functions carry no MPI status: a failed I/O control is the only failure.
Ret driverAnswer(Ret answer) {
    if (answer.GetIOCTLReturnCode() != 0)
        answer.SetReturnCode(RetCode::kDriverFailed);
    return answer;
}

bool failed(const Ret& answer) { return answer.GetReturnCode() != RetCode::kSuccess; }

enum class Format { Decimal, Hex };

struct Attribute {
    const char* name;
    uint32_t offset;  // within the record
    uint8_t width;    // bytes: 1, 2 or 4
    Format format;
};

struct ElementKind {
    uint32_t code;
    const char* text;
    std::array<Attribute, 6> attributes;
    uint8_t count;
};

constexpr Attribute kTargetID{"TargetID", 8, 1, Format::Decimal};
constexpr Attribute kBus{"Bus", 9, 1, Format::Decimal};
constexpr Attribute kReasonCode{"ReasonCode", 10, 1, Format::Decimal};
constexpr Attribute kAsc{"ASC", 12, 1, Format::Hex};
constexpr Attribute kAscq{"ASCQ", 13, 1, Format::Hex};

// The element texts keep the blanks the log has always carried.
constexpr ElementKind kElements[] = {
    {eventlog::kLogData,
     "<LogData ",
     {Attribute{"IOCStatus", 10, 2, Format::Hex}, Attribute{"IOCLogInfo", 12, 4, Format::Hex}},
     2},
    {eventlog::kStateChange, "<StateChange ", {}, 0},
    {eventlog::kIOCBusReset, "<IOCBusReset ", {kTargetID, kBus}, 2},
    {eventlog::kExtBusReset, "<ExtBusReset ", {kTargetID, kBus}, 2},
    {eventlog::kRescan, "<Rescan  ", {kTargetID, kBus}, 2},
    {eventlog::kIntegratedRaid,
     "<RaidStatusChange  ",
     {Attribute{"VolumeTargetID", 8, 1, Format::Decimal}, Attribute{"VolumeBus", 9, 1, Format::Decimal}, kReasonCode,
      Attribute{"PhysDiskNum", 11, 1, Format::Decimal}, kAsc, kAscq},
     6},
    {eventlog::kScsiDeviceStatusChange,
     "<SCSIDeviceStatusChange ",
     {kTargetID, kBus, kReasonCode, Attribute{"LUN", 11, 1, Format::Decimal}, kAsc, kAscq},
     6},
};

const ElementKind* findElement(uint32_t code) {
    for (const ElementKind& kind : kElements)
        if (kind.code == code)
            return &kind;
    return nullptr;
}

uint32_t fieldValue(const uint8_t* record, const Attribute& attribute) {
    switch (attribute.width) {
        case 1:
            return record[attribute.offset];
        case 2:
            return le::get16(record + attribute.offset);
        default:
            return le::get32(record + attribute.offset);
    }
}

// "%x" of the value, or "%d" of it read as a signed 32-bit number.
void appendNumber(std::string& text, uint32_t value, Format format) {
    char digits[16];
    const std::to_chars_result end = format == Format::Hex
                                         ? std::to_chars(digits, digits + sizeof digits, value, 16)
                                         : std::to_chars(digits, digits + sizeof digits, static_cast<int32_t>(value));
    text.append(digits, end.ptr);
}

}  // namespace

namespace eventlog {

bool appendElement(std::string& text, const uint8_t* record) {
    const ElementKind* kind = findElement(le::get32(record + kRecordCode));
    if (!kind)
        return false;
    text += kind->text;
    text += "EventContext=\"";
    appendNumber(text, le::get32(record + kRecordContext), Format::Decimal);
    text += "\" ";
    if (kind->count == 0) {
        text += "/> ";
        return true;
    }
    for (uint8_t i = 0; i < kind->count; ++i) {
        const Attribute& attribute = kind->attributes[i];
        if (i != 0)
            text += "\" ";
        text += attribute.name;
        text += "=\"";
        appendNumber(text, fieldValue(record, attribute), attribute.format);
    }
    text += "\"/> ";
    return true;
}

std::string head(bool queueOverrun) {
    return queueOverrun ? "<EventLog QueueOverrun=\" true\"> " : "<EventLog QueueOverrun=\" false\"> ";
}

uint32_t getLastContext(int adapterID) { return knownAdapter(adapterID) ? lastContexts[adapterID] : 0; }

void resetLastContexts() { lastContexts = {}; }

}  // namespace eventlog

Event::Event(int adapter) : Win32EventInfo(adapter) {
    trace(TraceBit::kConstruct, "Constructing Event command\n");

    buildEventHeader(kQuery, kQueryDataLength);
    describeRequest("event query", Effect::kReads);
    trace(TraceBit::kRequest, "Event query input buffer\n");
    traceWords(TraceBit::kRequest, buffer.get(), kInputDumpLength);
    result = driverAnswer(execute());
    queryResult = result;
    const uint8_t* data = getEventBytes();
    trace(TraceBit::kResult, "Result of event query command = %d\n", result.GetIOCTLReturnCode());
    trace(TraceBit::kResult, "Event queue has %d entries\n", le::get16(data + kQueryCount));
    trace(TraceBit::kReply, "Event query output buffer\n");
    traceWords(TraceBit::kReply, buffer.get(), kQueryOutputDumpLength);

    // A failed query hands back neither count nor mask, whatever its buffer holds.
    const bool answered = !failed(queryResult);
    queueEntries = answered ? le::get16(data + kQueryCount) : 0;
    const uint32_t mask = (answered ? le::get32(data + kQueryMask) : 0) | eventlog::kRenderedMask;

    buildEventHeader(kEnable, kEnableDataLength);
    describeRequest("event enable", Effect::kChangesDevice);
    le::put32(mask, getEventBytes() + kEnableMask);
    trace(TraceBit::kRequest, "Event enable input buffer\n");
    traceWords(TraceBit::kRequest, buffer.get(), kInputDumpLength);
    result = driverAnswer(execute());
    trace(TraceBit::kResult, "Result of event enable command = %d\n", result.GetIOCTLReturnCode());
    trace(TraceBit::kReply, "There is no output from the event enable command.\n");
}

Event::~Event() { trace(TraceBit::kDestruct, "Destructing Event command\n"); }

Ret Event::report(std::string& text) {
    queueOverrun = true;
    // The driver's count is its own: read no more records than the buffer holds.
    const uint32_t readable = std::min(queueEntries, eventlog::kMaxRecords);

    buildEventHeader(kRead, eventlog::kRecordSize * readable);
    describeRequest("event read", Effect::kReads);
    trace(TraceBit::kRequest, "Event report input buffer\n");
    traceWords(TraceBit::kRequest, buffer.get(), kInputDumpLength);
    result = driverAnswer(execute());
    trace(TraceBit::kResult, "Result of event report command = %d\n", result.GetIOCTLReturnCode());
    trace(TraceBit::kReply, "Event report output buffer\n");
    traceWords(TraceBit::kReply, buffer.get(), eventlog::kRecordSize * (readable + 1));
    // A failed read hands back no records: its cleared buffer would read as events of
    // context 0 and could pass for a read without loss. Without the count nothing was asked
    // for, so that read saw nothing either.
    const bool readFailed = failed(result);
    const bool unread = readFailed || failed(queryResult);
    const uint32_t delivered = unread ? 0 : readable;

    const uint32_t last = eventlog::getLastContext(adapterID);
    uint32_t highest = 0;
    std::string elements;
    elements.reserve(kElementReserve * readable);
    const uint8_t* record = getEventBytes();
    for (uint32_t i = 0; i < delivered; ++i, record += eventlog::kRecordSize) {
        const uint32_t context = le::get32(record + eventlog::kRecordContext);
        if (context == last || context + 1 == last)
            queueOverrun = false;
        highest = std::max(highest, context);
        if (!eventlog::appendElement(elements, record))
            continue;
        if (le::get32(record + eventlog::kRecordCode) == eventlog::kScsiDeviceStatusChange &&
            record[eventlog::kRecordData + 2] == eventlog::kReasonSmart)
            setPfaFlag(adapterID, record[eventlog::kRecordData + 1], record[eventlog::kRecordData], 1);
    }
    // Records left in the driver's queue were not delivered.
    if (queueEntries > delivered)
        queueOverrun = true;

    text = eventlog::head(queueOverrun) + text + elements + "</EventLog>";
    // What the previous read saw still holds when this one could see nothing.
    if (knownAdapter(adapterID) && !unread)
        lastContexts[adapterID] = highest;
    // The read's own failure first; else the query's, which left the log unreadable too.
    if (!readFailed && unread)
        result = queryResult;
    return result;
}
