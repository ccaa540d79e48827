/*
 * Checks adapter info and event headers at the byte level against a scripted machine. The
 * Win32AdapterInfo constructor sends the request itself, so a test must install its handler first;
 * afterwards it compares the recorded request bytes and the decoded reply. The event test needs no
 * handler, because it only builds headers in the object's own buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "mpi/Win32AdapterInfo.h"
#include "mpi/Win32EventInfo.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/MpiFixtures.h"

namespace {

using namespace kelpra::test;

class DriverInfoTest : public testing::Test {
protected:
    void answerVersion(const std::string& version) {
        // The lambda keeps its own copy of the string because it runs later, when a request is
        // sent and the argument may be gone.
        machine->handler = [version](unsigned, uint8_t* buffer, uint32_t) {
            put32At(buffer + 36 + 8, 0x0030);
            put32At(buffer + 36 + 28, 0x01032500);
            // Copies at most 40 bytes and adds no terminator, so a text of 40 characters fills the
            // field to its last byte.
            std::memcpy(buffer + 36 + 36, version.data(), std::min<size_t>(version.size(), 40));
            return 0u;
        };
    }
    std::shared_ptr<FixtureMachine> machine = std::make_shared<FixtureMachine>();
    MachineScope scope{machine};
};

TEST_F(DriverInfoTest, AdapterInfoRequestAndReply) {
    answerVersion("HBAMPI-1.09.05");
    Win32AdapterInfo adapter(0);
    const uint8_t* b = machine->requests.at(0).sent.data();
    EXPECT_EQ(get32At(b), 28u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 4), 8), "4.00    ");
    EXPECT_EQ(get32At(b + 12), 10u);
    EXPECT_EQ(get32At(b + 16), 0x8043494Du);
    // The 28 header bytes plus 84 reach offset 112, the end of the version field: 36 + 36 + 40.
    EXPECT_EQ(get32At(b + 24), 84u);
    EXPECT_EQ(get32At(b + 28), 1u);
    EXPECT_EQ(get32At(b + 32), 0u);
    const DriverAdapterInfo info = adapter.getInfo();
    EXPECT_EQ(info.pciDeviceID, 0x30u);
    EXPECT_EQ(info.mpiFWVersion, 0x01032500u);
    EXPECT_STREQ(info.hostDriverVersion, "1.09.05");
}

TEST_F(DriverInfoTest, VersionPrefixComesOffOnceAtTheStartInItsCase) {
    const struct {
        const char* sent;
        const char* kept;
    } cases[] = {
        {"1.09.05", "1.09.05"},       {"HBAMPI-", ""}, {"hbampi-1.09", "hbampi-1.09"}, {"HBAMPI-HBAMPI-1", "HBAMPI-1"},
        {"x HBAMPI-1", "x HBAMPI-1"},
    };
    for (const auto& c : cases) {
        answerVersion(c.sent);
        EXPECT_STREQ(Win32AdapterInfo(0).getInfo().hostDriverVersion, c.kept) << c.sent;
    }
}

TEST_F(DriverInfoTest, VersionWithoutTerminatorStaysWithinItsField) {
    answerVersion(std::string("HBAMPI-") + std::string(33, '7'));
    // The init capture copies the old handler before the assignment replaces it; calling
    // machine->handler from inside the new one would recurse without end.
    machine->handler = [inner = machine->handler](unsigned port, uint8_t* buffer, uint32_t size) {
        inner(port, buffer, size);
        std::memset(buffer + 36 + 76, 'X', 64);  // what follows the field
        return 0u;
    };
    EXPECT_EQ(std::string(Win32AdapterInfo(0).getInfo().hostDriverVersion), std::string(33, '7'));
}

TEST_F(DriverInfoTest, FailedRequestKeepsNothing) {
    answerVersion("HBAMPI-1");
    machine->failPort(0, 2);
    Win32AdapterInfo adapter(0);
    EXPECT_EQ(adapter.getRet().GetIOCTLReturnCode(), 2);
    EXPECT_EQ(adapter.getInfo().pciDeviceID, 0u);
    EXPECT_STREQ(adapter.getInfo().hostDriverVersion, "");
}

TEST_F(DriverInfoTest, EventHeaderCarriesFunctionAndLength) {
    Win32EventInfo events(0);
    // Function 7 stands for an unknown function: its code is 0, yet the length is still written as
    // 0 + 16.
    const struct {
        int function;
        uint32_t dataLength;
        uint32_t code;
    } cases[] = {{0, 8, 10}, {1, 4, 11}, {2, 48, 12}, {7, 0, 0}};
    for (const auto& c : cases) {
        // The fill exposes stale bytes: a zero in b[1023] shows that building a header also clears
        // the end of the buffer.
        std::memset(events.getInputBuffer(), 0xCC, events.getBufferSize());
        events.buildEventHeader(c.function, c.dataLength);
        const uint8_t* b = events.getInputBuffer();
        EXPECT_EQ(get32At(b + 16), 0x8043494Du);
        EXPECT_EQ(get32At(b + 24), c.dataLength + 16);
        EXPECT_EQ(get32At(b + 28), c.code);
        EXPECT_EQ(b[1023], 0);
        EXPECT_EQ(events.getEventDataLength(), c.dataLength);
    }
    EXPECT_EQ(reinterpret_cast<uint8_t*>(events.getEventData()), events.getInputBuffer() + 36);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(events.getEventWords()), events.getInputBuffer() + 36);
}

}  // namespace
