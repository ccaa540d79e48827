/*
 * Drives the event report against a fake driver queue: a read builds an Event for one adapter, and
 * its query, enable and read requests reach FakeQueue through the fixture machine's handler, which
 * answers in the request buffer itself. The tests check the text, the returned Ret, the requests
 * the machine recorded and the last context kept per adapter. That context, the device tables and
 * debugMask outlive a single Event, so the fixture resets them between tests. Order matters:
 * records and errors must be set before the read, and some tests need a first read to seed the
 * context that the second is compared with.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/ByteOrder.h"
#include "lib/Trace.h"
#include "mpi/Event.h"
#include "lib/DeviceTables.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/CapturedOutput.h"

using kelpra::test::FixtureMachine;
using kelpra::test::MachineScope;

namespace {

using Record = std::vector<uint8_t>;

// Builds a 16-byte little-endian record: code at byte 0, context at 4, data from 8. Missing data
// bytes stay zero and data past the eighth byte is dropped. In record(0x0C, 8, {3, 0, 5, 0, 0x5D,
// 0}) the 3 lands at byte 8 and the 0x5D at byte 12.
Record record(uint32_t code, uint32_t context, std::vector<uint8_t> data = {}) {
    Record r(16, 0);
    le::put32(code, &r[0]);
    le::put32(context, &r[4]);
    for (size_t i = 0; i < data.size() && i < 8; ++i) r[8 + i] = data[i];
    return r;
}

// The driver's event queue: answers query, enable and read from buffer byte 36.
struct FakeQueue {
    uint32_t reportedCount = 0;  // what the query answers; -1 means the records' number
    // While this is true the query answers records.size() and reportedCount is ignored.
    bool countFromRecords = true;
    uint32_t enabledMask = 0;
    std::vector<Record> records;
    uint32_t queryError = 0;
    uint32_t readError = 0;
    std::vector<uint32_t> enables;

    // Stands in for the driver call: the return value is the driver's error, 0 for success. The
    // function code sits at byte 28, and a code other than 10, 11 or 12 fails with 1.
    uint32_t operator()(uint8_t* b) {
        switch (le::get32(b + 28)) {
            case 10:
                // A failing query may leave bytes behind; they are no count.
                le::put16(static_cast<uint16_t>(countFromRecords ? records.size() : reportedCount), b + 36);
                // Count and mask are written even when queryError is set, so a caller that used
                // them after a failure would be caught by the failure tests.
                le::put32(enabledMask, b + 40);
                return queryError;
            case 11:
                // Each enable adds one entry, so a test that reads twice finds the second read's
                // mask at index 1.
                enables.push_back(le::get32(b + 36));
                return 0;
            case 12: {
                // Checked before the copy, so a failing read leaves the record area as it was
                // sent. The loop below stops at 61 records: 36 + 16 * 61 = 1012 fits in 1024
                // bytes, while a 62nd would end at 1028.
                if (readError)
                    return readError;
                // A driver fills what the buffer holds.
                for (size_t i = 0; i < records.size() && 36 + 16 * (i + 1) <= 1024; ++i)
                    std::copy(records[i].begin(), records[i].end(), b + 36 + 16 * i);
                return 0;
            }
        }
        return 1;
    }
};

class EventTest : public ::testing::Test {
protected:
    void SetUp() override {
        eventlog::resetLastContexts();
        resetDeviceTables();
        // The lambda captures this and looks at queue on each call, so a test can change records
        // or errors between two reads without installing the handler again.
        machine->handler = [this](unsigned, uint8_t* b, uint32_t) { return queue(b); };
    }
    void TearDown() override {
        eventlog::resetLastContexts();
        resetDeviceTables();
        // Without this the trace bits set by one test would make later tests print.
        debugMask = 0;
    }

    // Uses a new Event for each read, so anything carried from one read to the next is state kept
    // outside the object. The Event is destroyed on return, which is why its destructor lines
    // already belong to the captured trace. The answer goes to lastRet.
    std::string readLog(int adapter = 0) {
        Event event(adapter);
        std::string text;
        lastRet = event.report(text);
        return text;
    }

    std::shared_ptr<FixtureMachine> machine = std::make_shared<FixtureMachine>();
    // Must stay declared after machine: members are initialised in declaration order, and this one
    // takes the finished pointer.
    MachineScope scope{machine};
    FakeQueue queue;
    Ret lastRet;
};

// --- One element per event code. ---

struct ElementCase {
    const char* name;
    Record bytes;
    const char* text;  // nullptr: not rendered
};

// Multi-byte data is little-endian: LogData's last four bytes 00 00 12 31 show as 31120000.
// Contexts are printed as signed numbers, so 0x80000000 gives -2147483648, and ASC and ASCQ are in
// hex. HighCode ends in 0x0B but is not rendered, so the whole 32-bit code has to match and not
// just its low byte.
const ElementCase kElementCases[] = {
    {"LogData", record(0x01, 9, {0, 0, 0x04, 0, 0x00, 0x00, 0x12, 0x31}),
     "<LogData EventContext=\"9\" IOCStatus=\"4\" IOCLogInfo=\"31120000\"/> "},
    {"StateChange", record(0x02, 6), "<StateChange EventContext=\"6\" /> "},
    {"IOCBusReset", record(0x04, 10, {1, 2}), "<IOCBusReset EventContext=\"10\" TargetID=\"1\" Bus=\"2\"/> "},
    {"ExtBusReset", record(0x05, 11, {15, 0}), "<ExtBusReset EventContext=\"11\" TargetID=\"15\" Bus=\"0\"/> "},
    {"Rescan", record(0x06, 12, {255, 0}), "<Rescan  EventContext=\"12\" TargetID=\"255\" Bus=\"0\"/> "},
    {"RaidStatusChange", record(0x0B, 7, {0, 0, 2, 1, 0, 0}),
     "<RaidStatusChange  EventContext=\"7\" VolumeTargetID=\"0\" VolumeBus=\"0\" ReasonCode=\"2\" PhysDiskNum=\"1\" "
     "ASC=\"0\" ASCQ=\"0\"/> "},
    {"SCSIDeviceStatusChange", record(0x0C, 0x80000000, {3, 0, 5, 0, 0x5D, 0xAB}),
     "<SCSIDeviceStatusChange EventContext=\"-2147483648\" TargetID=\"3\" Bus=\"0\" ReasonCode=\"5\" LUN=\"0\" "
     "ASC=\"5d\" ASCQ=\"ab\"/> "},
    {"Code3", record(0x03, 1), nullptr},
    {"Code10", record(0x0A, 1), nullptr},
    {"Code0", record(0x00, 1), nullptr},
    {"HighCode", record(0x0100000B, 1), nullptr},
};

class EventElementTest : public ::testing::TestWithParam<ElementCase> {};

TEST_P(EventElementTest, RendersTheRecord) {
    // The seed shows that an element is appended to the text, and that a code without an element
    // leaves the text untouched.
    std::string text = "x";
    const bool rendered = eventlog::appendElement(text, GetParam().bytes.data());
    EXPECT_EQ(rendered, GetParam().text != nullptr);
    EXPECT_EQ(text, std::string("x") + (GetParam().text ? GetParam().text : ""));
}

INSTANTIATE_TEST_SUITE_P(Codes, EventElementTest, ::testing::ValuesIn(kElementCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- The whole log. ---

TEST_F(EventTest, FiveRecordsAfterAReadThatSawContextSix) {
    // Seeds the last context with 6. The second batch holds 6 again, which links it to this read,
    // so no overrun is reported; the repeated record is still rendered.
    queue.records = {record(0x02, 6)};
    readLog();
    queue.records = {record(0x02, 6), record(0x0B, 7, {0, 0, 2, 1, 0, 0}), record(0x0C, 8, {3, 0, 5, 0, 0x5D, 0}),
                     record(0x01, 9, {0, 0, 0x04, 0, 0x00, 0x00, 0x12, 0x31}), record(0x04, 10, {0, 0})};
    EXPECT_EQ(readLog(),
              "<EventLog QueueOverrun=\" false\"> <StateChange EventContext=\"6\" /> <RaidStatusChange  "
              "EventContext=\"7\" VolumeTargetID=\"0\" VolumeBus=\"0\" ReasonCode=\"2\" PhysDiskNum=\"1\" ASC=\"0\" "
              "ASCQ=\"0\"/> <SCSIDeviceStatusChange EventContext=\"8\" TargetID=\"3\" Bus=\"0\" ReasonCode=\"5\" "
              "LUN=\"0\" ASC=\"5d\" ASCQ=\"0\"/> <LogData EventContext=\"9\" IOCStatus=\"4\" "
              "IOCLogInfo=\"31120000\"/> <IOCBusReset EventContext=\"10\" TargetID=\"0\" Bus=\"0\"/> </EventLog>");
    EXPECT_EQ(eventlog::getLastContext(0), 10u);
    EXPECT_EQ(lastRet, Ret());
}

TEST_F(EventTest, EmptyQueue) {
    eventlog::resetLastContexts();
    // An empty queue offers no record that links to the previous read, so the overrun is reported
    // as true even though nothing was seen before.
    EXPECT_EQ(readLog(), "<EventLog QueueOverrun=\" true\"> </EventLog>");
    EXPECT_EQ(eventlog::getLastContext(0), 0u);
}

TEST_F(EventTest, TextPassedInStaysBetweenHeadAndElements) {
    queue.records = {record(0x02, 1)};
    Event event(0);
    // The head is put in front of text the caller already had, and the elements follow it. Context
    // 1 after a last context of 0 counts as an overrun, because no record repeats the 0.
    std::string text = "<Pre/>";
    event.report(text);
    EXPECT_EQ(text, "<EventLog QueueOverrun=\" true\"> <Pre/><StateChange EventContext=\"1\" /> </EventLog>");
}

struct OverrunCase {
    const char* name;
    // Context of the single record in the first read, which becomes the last context for the
    // second.
    uint32_t previousHighest;
    std::vector<uint32_t> contexts;
    bool overrun;
    // Last context expected after the second read. It comes from that read alone and is no running
    // maximum: in OneBefore it drops from 7 to 6.
    uint32_t highest;
};

class EventOverrunTest : public EventTest, public ::testing::WithParamInterface<OverrunCase> {};

TEST_P(EventOverrunTest, ComparesWithThePreviousRead) {
    const OverrunCase& c = GetParam();
    queue.records = {record(0x03, c.previousHighest)};  // not rendered, still counted
    readLog(2);
    ASSERT_EQ(eventlog::getLastContext(2), c.previousHighest);
    queue.records.clear();
    // Code 0x0A has no element either, so the contexts alone decide the outcome here.
    for (uint32_t context : c.contexts) queue.records.push_back(record(0x0A, context));
    const std::string text = readLog(2);
    // rfind with position 0 can match only at the start of the text, so this is a prefix test.
    EXPECT_EQ(text.rfind(c.overrun ? "<EventLog QueueOverrun=\" true\"> " : "<EventLog QueueOverrun=\" false\"> ", 0),
              0u)
        << text;
    EXPECT_EQ(eventlog::getLastContext(2), c.highest);
    // Contexts are kept per adapter: reading adapter 2 must not touch adapter 1.
    EXPECT_EQ(eventlog::getLastContext(1), 0u);
}

// Continues passes because 6 is seen again; Gap fails because 10 and 11 do not reach back to 6. A
// record one before the last context is also accepted: 6 after 7, and 0xFFFFFFFF after 0, where
// adding one wraps to 0. A successful but empty read sets the last context to 0, unlike a failed
// one.
INSTANTIATE_TEST_SUITE_P(Reads, EventOverrunTest,
                         ::testing::Values(OverrunCase{"Continues", 6, {5, 6, 7}, false, 7},
                                           OverrunCase{"Gap", 6, {10, 11}, true, 11},
                                           OverrunCase{"OneBefore", 7, {6}, false, 6},
                                           OverrunCase{"Wraps", 0, {0xFFFFFFFF}, false, 0xFFFFFFFF},
                                           OverrunCase{"Nothing", 6, {}, true, 0}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(EventTest, OverflowedRingReadsWhatTheBufferHoldsAndReportsOverrun) {
    // The driver claims 100 events; the buffer holds 61 records.
    for (uint32_t i = 0; i < 100; ++i) queue.records.push_back(record(0x02, 1000 + i));
    eventlog::resetLastContexts();
    // With this match the contexts alone would show no loss, so the overrun must come from the
    // count of 100 being more than the buffer can hold.
    queue.records[0] = record(0x02, 0);  // would match the last context 0
    const std::string text = readLog();

    const auto& read = machine->requests.back().sent;
    EXPECT_EQ(le::get32(&read[28]), 12u);
    // The length is 16 bytes plus 16 for each record asked for, here 992, so the request is cut to
    // 61 records and does not follow the claimed 100.
    EXPECT_EQ(le::get32(&read[24]), 61u * 16 + 16);
    EXPECT_EQ(text.rfind("<EventLog QueueOverrun=\" true\"> ", 0), 0u);
    size_t elements = 0;
    for (size_t at = text.find("<StateChange"); at != std::string::npos; at = text.find("<StateChange", at + 1))
        ++elements;
    EXPECT_EQ(elements, 61u);
    // Record i has context 1000 + i, so the 61st record, at index 60, is the last one rendered and
    // also the highest context.
    EXPECT_NE(text.find("EventContext=\"1060\""), std::string::npos);
    EXPECT_EQ(text.find("EventContext=\"1061\""), std::string::npos);
    EXPECT_EQ(eventlog::getLastContext(0), 1060u);
}

TEST_F(EventTest, QueryEnableAndReadRequests) {
    // Bits already enabled must survive: the enable request sends 0x00010001 combined with 0x1876,
    // which is 0x00011877.
    queue.enabledMask = 0x00010001;
    queue.records = {record(0x02, 1), record(0x02, 2), record(0x02, 3)};
    readLog();
    ASSERT_EQ(machine->requests.size(), 3u);
    const auto& query = machine->requests[0].sent;
    EXPECT_EQ(le::get32(&query[16]), 0x8043494Du);
    EXPECT_EQ(le::get32(&query[24]), 24u);
    EXPECT_EQ(le::get32(&query[28]), 10u);
    const auto& enable = machine->requests[1].sent;
    EXPECT_EQ(le::get32(&enable[28]), 11u);
    EXPECT_EQ(le::get32(&enable[36]), 0x00011877u);
    const auto& read = machine->requests[2].sent;
    // Three records: 3 * 16 + 16 = 64.
    EXPECT_EQ(le::get32(&read[24]), 64u);
    EXPECT_EQ(le::get32(&read[28]), 12u);
}

// A failed exchange ends nothing, and the log still has its head and end; the answer tells an
// unreadable log from an empty one.
struct FailureCase {
    const char* name;
    uint32_t queryError;
    uint32_t readError;
    // When both exchanges fail, the read's error replaces the query's: 31 and then 1117 answers
    // 1117.
    uint32_t answeredError;
};

class EventFailureTest : public EventTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EventFailureTest, AnswersTheFailureWithTheLogItCouldBuild) {
    const FailureCase& c = GetParam();
    queue.records = {record(0x02, 6)};
    // A good read comes first, so that the last context is 6 and the failing read has something to
    // preserve.
    readLog();
    ASSERT_EQ(eventlog::getLastContext(0), 6u);

    queue.queryError = c.queryError;
    queue.readError = c.readError;
    queue.enabledMask = 0x00010000;
    queue.records = {record(0x02, 6), record(0x02, 7)};
    const std::string text = readLog();
    // A failed query and a failed read share this return code; only the IOCTL code tells them
    // apart.
    EXPECT_EQ(lastRet.GetReturnCode(), -4);
    EXPECT_EQ(lastRet.GetIOCTLReturnCode(), static_cast<int32_t>(c.answeredError));
    // Nothing was read, so nothing shows that no event was lost.
    EXPECT_EQ(text, "<EventLog QueueOverrun=\" true\"> </EventLog>");
    ASSERT_EQ(queue.enables.size(), 2u);
    // After a failed read the mask is 0x10000 combined with 0x1876. After a failed query it is
    // 0x1876 alone, although the fake did write the old mask into the buffer.
    EXPECT_EQ(queue.enables[1], c.queryError ? 0x1876u : 0x11876u) << "a failed query hands back no mask";
    EXPECT_EQ(machine->requests.back().sent[28], 12u) << "the read is sent all the same";
    if (c.queryError) {
        EXPECT_EQ(le::get32(&machine->requests.back().sent[24]), 16u) << "no records asked for without a count";
    }
    // This read saw nothing; the next one still compares with what the last good read saw.
    EXPECT_EQ(eventlog::getLastContext(0), 6u);
}

INSTANTIATE_TEST_SUITE_P(Exchanges, EventFailureTest,
                         ::testing::Values(FailureCase{"Query", 31, 0, 31}, FailureCase{"Read", 0, 1117, 1117},
                                           FailureCase{"Both", 31, 1117, 1117}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(EventTest, AFailedEnableLeavesTheReadAnswered) {
    queue.records = {record(0x02, 1)};
    // Fails only the enable request and passes the others to the queue. Comparing one byte is
    // enough, as the function codes used are all below 256.
    machine->handler = [this](unsigned, uint8_t* b, uint32_t) { return b[28] == 11 ? 1u : queue(b); };
    const std::string text = readLog();
    // The enable's error does not reach the caller: the answer equals a plain Ret and the record
    // is rendered.
    EXPECT_EQ(lastRet, Ret());
    EXPECT_NE(text.find("<StateChange EventContext=\"1\" />"), std::string::npos) << text;
}

TEST_F(EventTest, SmartReportOnBusZeroMarksTheDisk) {
    // Record data holds the target first and then the bus, while getPfaFlag takes adapter, bus,
    // target. Only the first record is expected to set a flag: the second is on bus 1 and the
    // third has reason 4. The fourth, target 200, has no check of its own; the read just has to
    // get through it.
    queue.records = {record(0x0C, 1, {3, 0, 5, 0, 0x5D, 0}), record(0x0C, 2, {4, 1, 5, 0, 0x5D, 0}),
                     record(0x0C, 3, {5, 0, 4, 0, 0, 0}), record(0x0C, 4, {200, 0, 5, 0, 0, 0})};
    readLog(1);
    EXPECT_EQ(getPfaFlag(1, 0, 3), 1u);
    EXPECT_EQ(getPfaFlag(1, 1, 4), 0u);
    EXPECT_EQ(getPfaFlag(0, 0, 4), 0u);
    EXPECT_EQ(getPfaFlag(1, 0, 5), 0u);  // another reason code
}

TEST_F(EventTest, TraceLines) {
    queue.records = {record(0x02, 1)};
    debugMask = TraceBit::kConstruct | TraceBit::kDestruct | TraceBit::kResult;
    kelpra::test::captureStderr();
    readLog();
    const std::string out = kelpra::test::capturedStderr();
    // The comparison is exact, so the order counts too: construction runs from base to derived,
    // then query, enable and report, then destruction in reverse.
    EXPECT_EQ(out,
              "Constructing Win32Command\nConstructing Win32EventInfo command\nConstructing Event command\n"
              "Result of event query command = 0\nEvent queue has 1 entries\n"
              "Result of event enable command = 0\nResult of event report command = 0\n"
              "Destructing Event command\nDestructing Win32EventInfo command\nDestructing Win32Command\n");
}

TEST_F(EventTest, RequestAndReplyDumps) {
    queue.records = {record(0x02, 1), record(0x02, 2), record(0x02, 3)};
    debugMask = TraceBit::kRequest | TraceBit::kReply;
    kelpra::test::captureStderr();
    readLog();
    const std::string out = kelpra::test::capturedStderr();
    // Each heading with the number of word lines that follow it.
    std::string shape;
    size_t words = 0;
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        // A word line is a two-character offset, a colon, a blank and eight hex digits, 12
        // characters in all. Testing the size first keeps line[2] within shorter lines.
        if (line.size() == 12 && line[2] == ':') {
            ++words;
            continue;
        }
        // A heading closes the one before it by appending that one's word count; the first heading
        // has nothing to close.
        shape += (shape.empty() ? "" : " " + std::to_string(words) + "\n") + line;
        words = 0;
    }
    // No heading follows the last one, so its count is added here.
    shape += " " + std::to_string(words) + "\n";
    EXPECT_EQ(shape,
              "Event query input buffer 8\nEvent query output buffer 16\nEvent enable input buffer 8\n"
              "There is no output from the event enable command. 0\nEvent report input buffer 8\n"
              "Event report output buffer 16\n");
    EXPECT_NE(out.find("Event report output buffer\n 0: 0000001c\n"), std::string::npos);
    // The offsets are in hex: 24 is byte 36, where the first record's code 2 stands, and 28 is
    // byte 40, its context 1.
    EXPECT_NE(out.find("\n24: 00000002\n28: 00000001\n"), std::string::npos);  // the first record
}

}  // namespace
