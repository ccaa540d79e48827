// The event log end to end against the emulated lab: controller 0 is the lab's SCSI port 1.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "emulator/Emulator.h"
#include "mpi/Event.h"
#include "mpi/PortTable.h"
#include "lib/DeviceTables.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/LibraryState.h"

namespace {

constexpr unsigned kPort = 1;

class EventLabTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before controller 0 is mapped to its port, so that the mapping is still
        // there when the test starts; clearing the events gives the test an empty ring.
        kelpra::test::resetProcessTables();
        setPortNumber(0, kPort);
        lab->controller(kPort)->events.clear();
    }
    void TearDown() override { kelpra::test::resetProcessTables(); }

    void raise(int count) {
        for (int i = 0; i < count; ++i)
            lab->raiseEvent(kPort, 0x02, {});
    }

    // Each call builds a new Event, so what one read hands on to the next is held outside the
    // object, in the context behind eventlog::getLastContext.
    std::string read() {
        Event event(0);
        std::string text;
        EXPECT_EQ(event.report(text).GetIOCTLReturnCode(), 0);
        return text;
    }

    // With start position 0, rfind can match only at the very beginning, which makes this a prefix
    // test.
    static bool overrun(const std::string& log) { return log.rfind("<EventLog QueueOverrun=\" true\"> ", 0) == 0; }

    std::shared_ptr<kelpra::emu::EmulatedMachine> lab = kelpra::emu::EmulatedMachine::lab();
    // Declared after lab because members are initialised in declaration order and the scope takes
    // lab.
    kelpra::test::MachineScope scope{lab};
};

TEST_F(EventLabTest, ReadsWithAndWithoutOverrun) {
    raise(3);
    const std::string first = read();
    EXPECT_TRUE(overrun(first));  // nothing to compare with yet
    EXPECT_NE(first.find("<StateChange EventContext=\""), std::string::npos);
    EXPECT_EQ(first.substr(first.size() - 11), "</EventLog>");

    raise(2);
    EXPECT_FALSE(overrun(read()));  // the queue still holds the last context seen
    EXPECT_EQ(lab->controller(kPort)->eventMask & 0x1876u, 0x1876u);
}

TEST_F(EventLabTest, RingThatOverflowedBetweenReads) {
    raise(3);
    read();
    const uint32_t seen = eventlog::getLastContext(0);
    raise(static_cast<int>(lab->controller(kPort)->eventCapacity) + 5);  // the ring drops the seen ones
    const std::string log = read();
    EXPECT_TRUE(overrun(log));
    EXPECT_GT(eventlog::getLastContext(0), seen);
}

TEST_F(EventLabTest, QueueLongerThanTheBufferShowsWhatFitsAndOverrun) {
    // Room for 200 keeps the ring itself from dropping any of the 100 events, so the overrun
    // reported here comes from the read buffer alone.
    lab->controller(kPort)->eventCapacity = 200;
    raise(10);
    read();
    raise(90);  // 100 queued; the oldest still carry the context seen last
    const std::string log = read();
    EXPECT_TRUE(overrun(log));
    size_t elements = 0;
    for (size_t at = log.find("<StateChange"); at != std::string::npos; at = log.find("<StateChange", at + 1))
        ++elements;
    EXPECT_EQ(elements, eventlog::kMaxRecords);
}

}  // namespace
