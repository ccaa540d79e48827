// The driver's own functions (adapter information, event queue) and its checks of the
// request header.
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

#include "tests/emulator/Requests.h"

namespace kelpra::emu::test {
namespace {

// Asks for the adapter structure through driver function 1 and checks it field by field. The
// `data()` pointer starts at byte 36 of the buffer, after the 28-byte header and 8 more bytes, so
// an offset such as 32 here is byte 68 of the request. All integers are little-endian.
TEST(Driver, AdapterInformation) {
    auto machine = lab();
    Request info = Request::driverFunction(1, 68);
    ASSERT_EQ(send(*machine, kPortB, info), 0u);
    EXPECT_EQ(wire::getLe32(info.data() + 4), 1u);
    EXPECT_EQ(wire::getLe32(info.data() + 8), 0x0020u);
    EXPECT_EQ(wire::getLe32(info.data() + 28), 0x01031e00u);
    EXPECT_EQ(wire::getLe32(info.data() + 32), 0x05090000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(info.data() + 36), "HBAMPI-1.09.05");
}

TEST(Driver, VersionTextIsCutToItsFieldAndEnded) {
    auto machine = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi",
        "controller": {"driverVersion": "HBAMPI-0123456789012345678901234567890123456789"}}]})");
    Request info = Request::driverFunction(1, 68);
    // The fill makes untouched bytes recognisable. The version text has 40 bytes at offset 36, so
    // the structure ends at 36 + 40 = 76. Byte 75 must hold the terminating zero even though the
    // configured text is longer than the field, and byte 76 must still be 0xEE.
    std::fill(info.bytes.begin() + 36, info.bytes.end(), 0xEE);
    ASSERT_EQ(send(*machine, 0, info), 0u);
    EXPECT_EQ(info.data()[36 + 40 - 1], 0);
    EXPECT_EQ(info.data()[76], 0xEE);  // nothing written past the structure
}

struct HeaderCase {
    const char* name;
    uint32_t size;
    // Damages one field of an otherwise valid request. It is a plain function pointer, so the
    // lambdas in the case list can't capture anything.
    void (*spoil)(Request&);
    uint32_t expected;
};

class DriverHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(DriverHeader, IsRefusedWithoutTouchingTheBuffer) {
    auto machine = lab();
    Request request = Request::passThrough(0x03, 3);
    GetParam().spoil(request);
    // Copied after the spoiling and before the call, so the comparison covers the header as well
    // as the data. `GetParam().size` is the length told to the driver, which can be smaller than
    // the real buffer.
    const std::vector<uint8_t> before = request.bytes;
    EXPECT_EQ(machine->miniportControl(kPortA, request.bytes.data(), GetParam().size), GetParam().expected);
    EXPECT_EQ(request.bytes, before);
}

// Length at byte 24 counts from byte 28. In the no-room case it is 92 - 28 - 4 = 60, so the data
// ends at byte 88, four short of 92. The frame length at byte 30 is in 4-byte words: 300 of them
// are 1200 bytes, more than the 1024 passed. An unknown control code gets 1, unlike the malformed
// headers, which get 87.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverHeader,
    testing::Values(HeaderCase{"ShorterThanHeader", 35, [](Request&) {}, 87u},
                    HeaderCase{"HeaderLength", 1024, [](Request& r) { r.at(0)[0] = 24; }, 87u},
                    HeaderCase{"Signature", 1024, [](Request& r) { r.at(4)[3] = '1'; }, 87u},
                    HeaderCase{"LengthPastBuffer", 512, [](Request&) {}, 87u},
                    HeaderCase{"FrameLongerThanBuffer", 1024, [](Request& r) { wire::putLe16(r.at(30), 300); }, 87u},
                    HeaderCase{"LengthShorterThanPassThroughBlock", 1024,
                               [](Request& r) { wire::putLe32(r.at(24), 4); }, 87u},
                    HeaderCase{"LengthLeavesNoRoomForTheReply", 1024,
                               [](Request& r) { wire::putLe32(r.at(24), 92 - 28 - 4); }, 87u},
                    HeaderCase{"EmptyFrame", 1024, [](Request& r) { wire::putLe16(r.at(30), 0); }, 87u},
                    HeaderCase{"ControlCode", 1024, [](Request& r) { wire::putLe32(r.at(16), 0x1234); }, 1u}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Driver, FunctionWhoseDataDoesNotFitTheLengthIsRefused) {
    auto machine = lab();
    // Length counts the 8 bytes from 28 to 35, then the function's data.
    for (auto [function, length] : {std::pair{1u, 8u + 76 - 1}, std::pair{10u, 8u + 8 - 1}, std::pair{11u, 8u + 3}}) {
        Request request = Request::driverFunction(function, 0);
        wire::putLe32(request.at(24), length);
        const std::vector<uint8_t> before = request.bytes;
        EXPECT_EQ(send(*machine, kPortA, request), 87u) << function;
        EXPECT_EQ(request.bytes, before) << function;
    }
    // Function 11 is the one that sets the mask, so the unchanged value shows that its short
    // request was refused before anything was stored.
    EXPECT_EQ(machine->controller(kPortA)->eventMask, 0xFFFFFFFFu);
}

TEST(Driver, OtherDriversPortsRefuseMiniportRequests) {
    auto machine = lab();
    Request facts = Request::passThrough(0x03, 3);
    EXPECT_EQ(send(*machine, kAtapiPort, facts), 1u);
    // The port opens although it refuses miniport requests, so the two results are independent.
    // Port 7 isn't in the topology and fails at the open.
    EXPECT_EQ(machine->openPort(kAtapiPort), 0u);
    EXPECT_EQ(machine->openPort(7), 2u);
}

// Reads through driver function 12 and returns the context number of each record, found 4 bytes
// into its 16. It checks with EXPECT because googletest's ASSERT macros can't be used in a
// function that returns a value.
std::vector<uint32_t> readContexts(EmulatedMachine& machine, unsigned port, uint32_t records) {
    Request read = Request::driverFunction(12, 16 * records);
    EXPECT_EQ(send(machine, port, read), 0u);
    std::vector<uint32_t> contexts;
    for (uint32_t i = 0; i < records; ++i) contexts.push_back(wire::getLe32(read.data() + 16 * i + 4));
    return contexts;
}

// The reply to function 10 starts with the 16-bit count of queued records. The event mask follows
// at offset 4.
uint16_t queuedEvents(EmulatedMachine& machine, unsigned port) {
    Request query = Request::driverFunction(10, 8);
    EXPECT_EQ(send(machine, port, query), 0u);
    return wire::getLe16(query.data());
}

TEST(Driver, EventRingKeepsTheNewestRecordsAndReadingLeavesThem) {
    auto machine = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {"eventCapacity": 4}}]})");
    // Contexts count from 1, so the six events get 1 to 6. With room for four, 1 and 2 are
    // dropped. The first data byte carries `i`, which is one less than the context.
    for (uint8_t i = 0; i < 6; ++i) machine->raiseEvent(0, 0x06u, {i, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(queuedEvents(*machine, 0), 4);
    EXPECT_EQ(readContexts(*machine, 0, 4), (std::vector<uint32_t>{3, 4, 5, 6}));
    EXPECT_EQ(readContexts(*machine, 0, 4), (std::vector<uint32_t>{3, 4, 5, 6}));

    // A read given room for two records gets the two oldest and nothing past them.
    Request small = Request::driverFunction(12, 32);
    // Two records take 32 bytes from byte 36, so byte 68 is the first that the read must leave
    // alone.
    std::fill(small.bytes.begin() + 68, small.bytes.end(), 0xEE);
    ASSERT_EQ(send(*machine, 0, small), 0u);
    EXPECT_EQ(wire::getLe32(small.data() + 16 + 4), 4u);
    EXPECT_EQ(small.bytes[68], 0xEE);
    // The front is the oldest record kept: context 3, raised when `i` was 2.
    const auto& record = machine->controller(0)->events.front();
    EXPECT_EQ(record.code, 0x06u);
    EXPECT_EQ(record.data[0], 2);
}

TEST(Driver, EventMaskDecidesWhatIsQueued) {
    auto machine = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {"eventMask": 0}}]})");
    // The zero mask keeps this event out of the queue, but it still uses up context 1. That is why
    // the first queued event further down has context 2.
    machine->raiseEvent(0, 0x06u, {});
    EXPECT_EQ(queuedEvents(*machine, 0), 0);
    Request enable = Request::driverFunction(11, 8);
    // Bit n of the mask enables event code n. 0x1876 has bit 6 (0x40) set and bit 3 (0x08) clear,
    // so code 6 is queued and code 3 is not.
    wire::putLe32(enable.data(), 0x1876);
    ASSERT_EQ(send(*machine, 0, enable), 0u);
    Request query = Request::driverFunction(10, 8);
    ASSERT_EQ(send(*machine, 0, query), 0u);
    EXPECT_EQ(wire::getLe32(query.data() + 4), 0x1876u);
    machine->raiseEvent(0, 0x06u, {});
    machine->raiseEvent(0, 0x02u + 1, {});  // code 3 is not enabled
    EXPECT_EQ(readContexts(*machine, 0, 1), std::vector<uint32_t>{2});
    EXPECT_EQ(queuedEvents(*machine, 0), 1);
}

// A caller that only polls the event queue still sees a resync end: the clock runs for every
// request, not only for the firmware's.
TEST(Driver, EventQueueSeesAResyncThatEndedMeanwhile) {
    std::string error;
    auto machine = EmulatedMachine::fromText(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "resyncRate": 1000000, "devices": [{"target": 0}, {"target": 1}],
        "volumes": [{"target": 0, "members": [0, 1], "resync": {"total": 10, "remaining": 10}}]}}]})", error);
    ASSERT_TRUE(machine) << error;  // on the real clock: 1000 blocks a millisecond
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The query has to come before the volume is looked at, because handling the request is what
    // brings the resync up to date. Ten blocks need 10 microseconds at this rate, so the 5 ms
    // sleep is ample.
    EXPECT_EQ(queuedEvents(*machine, 0), 1);
    EXPECT_EQ(machine->volume(0, 0)->resyncRemaining, 0u);
}

}  // namespace
}  // namespace kelpra::emu::test
