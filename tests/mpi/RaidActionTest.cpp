#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/Trace.h"
#include "mpi/RaidAction.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/MpiFixtures.h"
#include "tests/support/CapturedOutput.h"

namespace {

using namespace kelpra::test;

class RaidActionTest : public testing::Test {
protected:
    RaidActionTest() {
        // Captures this rather than a value, so a test that changes status affects later replies
        // without installing a new handler.
        machine->handler = [this](unsigned, uint8_t* buffer, uint32_t) {
            answerStatus(buffer, status, 0x77);
            put32At(buffer + wire::kReply + 20, 0x00010203);
            // Bytes 4 to 19 are all different, so a value read from a wrong offset or in a wrong
            // byte order shows up.
            for (uint32_t i = 0; i < 16; ++i) buffer[wire::kReply + 24 + i] = static_cast<uint8_t>(i + 4);
            return 0u;
        };
    }
    // The mask is global; left set, it would turn on trace output in later tests.
    void TearDown() override { debugMask = 0; }
    // The most recent request; at least one must have been sent before this is called.
    const std::vector<uint8_t>& sent() const { return machine->requests.back().sent; }
    const uint8_t* frame() const { return sent().data() + wire::kFrame; }

    std::shared_ptr<FixtureMachine> machine = std::make_shared<FixtureMachine>();
    MachineScope scope{machine};
    uint16_t status = 0;
};

// One operation and the frame fields it must produce. Bus and ID are in frame order here, ID
// first, whereas the RaidAction methods take the bus first.
struct ActionCase {
    const char* name;
    std::function<Ret(RaidAction&)> run;
    uint8_t action;
    uint8_t volumeID;
    uint8_t volumeBus;
    uint8_t physDiskNum;
    uint32_t actionDataWord;
};

class ActionFrames : public RaidActionTest, public testing::WithParamInterface<ActionCase> {};

TEST_P(ActionFrames, WritesTheOperationsFields) {
    const ActionCase& c = GetParam();
    RaidAction raid(0);
    EXPECT_EQ(c.run(raid).GetReturnCode(), 0);
    // Exactly one request also shows that constructing RaidAction sends nothing.
    ASSERT_EQ(machine->requests.size(), 1u);
    EXPECT_EQ(get16At(sent().data() + 28), 0u);
    EXPECT_EQ(get16At(sent().data() + 30), 5u);
    EXPECT_EQ(get32At(sent().data() + 32), 512u);
    EXPECT_EQ(frame()[0], c.action);
    EXPECT_EQ(frame()[2], 0);
    EXPECT_EQ(frame()[3], 0x15);
    EXPECT_EQ(frame()[4], c.volumeID);
    EXPECT_EQ(frame()[5], c.volumeBus);
    EXPECT_EQ(frame()[6], c.physDiskNum);
    EXPECT_EQ(frame()[7], 0);
    EXPECT_EQ(get32At(frame() + 8), 0xDDDDu);
    EXPECT_EQ(get32At(frame() + 16), c.actionDataWord);
}

// Output targets at namespace scope, because the lambdas below run long after the suite is
// registered and need somewhere lasting to write.
uint32_t statusOut = 0;
uint32_t indicatorOut[4] = {};

// Arguments differ where a swap could go unnoticed: getVolumeStatus(1, 2) must give volume ID 2
// and bus 1. deleteVolume expects a data word of 1 although its caller passes none.
INSTANTIATE_TEST_SUITE_P(
    Actions, ActionFrames,
    testing::Values(
        ActionCase{"getVolumeStatus", [](RaidAction& r) { return r.getVolumeStatus(1, 2, statusOut); }, 0x00, 2, 1, 0,
                   0},
        ActionCase{"getIndicatorStruct", [](RaidAction& r) { return r.getIndicatorStruct(0, 3, indicatorOut); }, 0x01,
                   3, 0, 0, 0},
        ActionCase{"deleteVolume", [](RaidAction& r) { return r.deleteVolume(0, 5); }, 0x03, 5, 0, 0, 1},
        ActionCase{"disableVolume", [](RaidAction& r) { return r.disableVolume(1, 5); }, 0x04, 5, 1, 0, 0},
        ActionCase{"enableVolume", [](RaidAction& r) { return r.enableVolume(0, 6); }, 0x05, 6, 0, 0, 0},
        ActionCase{"quiesceInternalIO", [](RaidAction& r) { return r.quiesceInternalIO(2); }, 0x06, 0, 0, 2, 0},
        ActionCase{"enableInternalIO", [](RaidAction& r) { return r.enableInternalIO(2); }, 0x07, 0, 0, 2, 0},
        ActionCase{"changeVolumeSettings", [](RaidAction& r) { return r.changeVolumeSettings(0, 1, 0x9); }, 0x08, 1, 0,
                   0, 0x9},
        ActionCase{"setPhysicalDiskOffline", [](RaidAction& r) { return r.setPhysicalDiskOffline(4); }, 0x0A, 0, 0, 4,
                   0},
        ActionCase{"setPhysicalDiskOnline", [](RaidAction& r) { return r.setPhysicalDiskOnline(4); }, 0x0B, 0, 0, 4, 0},
        ActionCase{"changePhysicalDiskSettings", [](RaidAction& r) { return r.changePhysicalDiskSettings(1, 7); }, 0x0C,
                   0, 0, 1, 7},
        ActionCase{"deletePhysicalDisk", [](RaidAction& r) { return r.deletePhysicalDisk(3); }, 0x0E, 0, 0, 3, 0},
        ActionCase{"failPhysicalDisk", [](RaidAction& r) { return r.failPhysicalDisk(3); }, 0x0F, 0, 0, 3, 0}),
    [](const testing::TestParamInfo<ActionCase>& param) { return std::string(param.param.name); });

// The image size follows from the count in byte 36: 40 + 2 * 4 = 48 bytes, which is the length
// expected in the request.
TEST_F(RaidActionTest, CreateVolumeSendsItsImage) {
    uint8_t image[64] = {};
    image[36] = 2;
    for (int i = 0; i < 48; ++i) image[i] = static_cast<uint8_t>(i == 36 ? 2 : i + 1);
    RaidAction raid(0);
    // Both flags go through the same object, so the second pass also shows that the 2 in the data
    // word does not carry over from the first.
    for (bool flag : {true, false}) {
        EXPECT_EQ(raid.createVolume(0, 4, image, flag).GetReturnCode(), 0);
        EXPECT_EQ(get16At(sent().data() + 28), 1u);
        EXPECT_EQ(get32At(sent().data() + 32), 48u);
        EXPECT_EQ(frame()[0], 0x02);
        EXPECT_EQ(frame()[4], 4);
        EXPECT_EQ(get32At(frame() + 16), flag ? 2u : 0u);
        EXPECT_TRUE(std::equal(image, image + 48, sent().data() + 56));
        EXPECT_EQ(sent()[56 + 48], 0);
    }
}

TEST_F(RaidActionTest, CreateVolumeRefusesAnImageLargerThanTheBuffer) {
    uint8_t image[40] = {};
    image[36] = 250;  // 40 + 1000 bytes
    RaidAction raid(0);
    // The refusal has to come before any copying, since the array holds just 40 of the 1040 bytes
    // its count claims.
    EXPECT_EQ(raid.createVolume(0, 0, image, false).GetReturnCode(), -2);
    EXPECT_TRUE(machine->requests.empty());
}

TEST_F(RaidActionTest, OutputsOnSuccessOnly) {
    RaidAction raid(0);
    uint8_t disk[120] = {};
    disk[4] = 9;
    uint8_t number = 0xEE;
    EXPECT_EQ(raid.createPhysicalDisk(disk, number).GetReturnCode(), 0);
    // The new disk number comes from the first payload byte of the reply, not from the 9 placed in
    // the disk image.
    EXPECT_EQ(number, 4);
    EXPECT_EQ(get32At(sent().data() + 32), 120u);
    EXPECT_EQ(sent()[56 + 4], 9);
    EXPECT_EQ(frame()[0], 0x0D);

    uint32_t volumeStatus = 0;
    EXPECT_EQ(raid.getVolumeStatus(0, 0, volumeStatus).GetReturnCode(), 0);
    EXPECT_EQ(volumeStatus, 0x00010203u);
    uint32_t indicator[4] = {};
    raid.getIndicatorStruct(0, 0, indicator);
    // The payload is read as little-endian words: bytes 04 05 06 07 become 0x07060504, and the
    // last four, 16 to 19, become 0x13121110.
    EXPECT_EQ(indicator[0], 0x07060504u);
    EXPECT_EQ(indicator[3], 0x13121110u);

    // The failing reply still carries the same payload, so outputs that stay at 42 prove that
    // nothing is taken from it.
    status = 0x0022;
    volumeStatus = 42;
    number = 42;
    const Ret failed = raid.getVolumeStatus(0, 0, volumeStatus);
    EXPECT_EQ(failed.GetReturnCode(), -5);
    EXPECT_EQ(failed.getIOCStatus(), 0x22);
    EXPECT_EQ(failed.getIOCLogInfo(), 0x77u);
    EXPECT_EQ(volumeStatus, 42u);
    EXPECT_EQ(raid.createPhysicalDisk(disk, number).GetReturnCode(), -5);
    EXPECT_EQ(number, 42);

    machine->failPort(0, 2);
    // status is still 0x22, but a failed port gives -4 and not -5: the transport error is reported
    // ahead of the reply's status.
    EXPECT_EQ(raid.getVolumeStatus(0, 0, volumeStatus).GetReturnCode(), -4);
    EXPECT_EQ(volumeStatus, 42u);
}

TEST_F(RaidActionTest, ResultLineNamesTheOperation) {
    debugMask = TraceBit::kResult | TraceBit::kReply;
    kelpra::test::captureStdout();
    kelpra::test::captureStderr();
    RaidAction(0).failPhysicalDisk(1);
    kelpra::test::capturedStdout();
    EXPECT_EQ(kelpra::test::capturedStderr(),
              "Result of RaidAction.failPhysicalDisk = 0\nActionStatus = 0\nIOCStatus = 0\nVolumeStatus = 0x10203\n");
}

}  // namespace
