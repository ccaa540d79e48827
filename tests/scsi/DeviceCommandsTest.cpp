// IdentifyDevice, ChangeWriteCache, ReadSectors and WriteSectors against a fake controller.
#include <gtest/gtest.h>

#include <vector>

#include "lib/Trace.h"
#include "scsi/ChangeWriteCache.h"
#include "lib/DeviceTables.h"
#include "scsi/IdentifyDevice.h"
#include "scsi/ReadSectors.h"
#include "scsi/WriteSectors.h"
#include "tests/scsi/FakeController.h"
#include "tests/support/CapturedOutput.h"

using kelpra::test::FakeController;
using kelpra::test::ScsiAnswer;
using kelpra::test::ScsiRequest;

namespace {

using DeviceCommandsTest = kelpra::test::FakeControllerTest;

// --- IdentifyDevice ---

struct SlotCase {
    uint32_t read;
    bool on;
    uint32_t written;
};

class IdentifyDeviceTest : public DeviceCommandsTest, public ::testing::WithParamInterface<SlotCase> {};

// identify reads the slot status, changes bit 17 and writes the whole word back, so the other bits
// must survive: 0xFFFFFFFF with on false becomes 0xFFFDFFFF. In the third case the bit is already
// set, and one write is still expected.
TEST_P(IdentifyDeviceTest, ChangesOnlyTheIdentifyBit) {
    controller.slotStatus = GetParam().read;
    IdentifyDevice command(0, 0, 4);
    const Ret ret = command.identify(GetParam().on);
    EXPECT_EQ(ret.GetReturnCode(), 0);
    ASSERT_EQ(controller.slotWrites.size(), 1u);
    EXPECT_EQ(controller.slotWrites[0], GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Slots, IdentifyDeviceTest,
                         ::testing::Values(SlotCase{0x00000001, true, 0x00020001},
                                           SlotCase{0x00020001, false, 0x00000001},
                                           SlotCase{0x00020000, true, 0x00020000},
                                           SlotCase{0xFFFFFFFF, false, 0xFFFDFFFF}));

// The status read and the status write are separate frames, indexed here by byte offset in the raw
// request. Byte 28 is 0 for the read and 1 for the write; device 4 and channel 1 come out at bytes
// 36 and 37.
TEST_F(DeviceCommandsTest, IdentifyFramesAreEnclosureRequests) {
    IdentifyDevice command(0, 1, 4);
    command.identify(true);
    const auto& requests = controller.machine->requests;
    ASSERT_EQ(requests.size(), 2u);
    const std::vector<uint8_t>& read = requests[0].sent;
    EXPECT_EQ(read[30], 7);  // request words
    EXPECT_EQ(read[32], 24);
    EXPECT_EQ(read[28], 0);
    EXPECT_EQ(read[36], 4);
    EXPECT_EQ(read[37], 1);
    EXPECT_EQ(read[39], 0x18);
    EXPECT_EQ(read[40], 1);
    const std::vector<uint8_t>& write = requests[1].sent;
    EXPECT_EQ(write[28], 1);
    EXPECT_EQ(write[32], 16);
    EXPECT_EQ(write[40], 0);
    EXPECT_EQ(le::get32(&write[44]), 0u);  // MsgContext stays 0
    EXPECT_EQ(le::get32(&write[48]), 0x00020000u);
}

// The word to write is derived from the word read, so a failed read has to end the command. The
// single logged request shows that no write was tried.
TEST_F(DeviceCommandsTest, FailedStatusReadWritesNothing) {
    controller.slotReadIOCStatus = 0x0022;
    IdentifyDevice command(0, 0, 4);
    const Ret ret = command.identify(true);
    EXPECT_EQ(ret.GetReturnCode(), -5);
    EXPECT_EQ(ret.getIOCStatus(), 0x22);
    EXPECT_TRUE(controller.slotWrites.empty());
    EXPECT_EQ(controller.machine->requests.size(), 1u);
}

TEST_F(DeviceCommandsTest, IdentifyTraceLines) {
    controller.slotStatus = 0x00000001;
    debugMask = TraceBit::kConstruct | TraceBit::kDestruct | TraceBit::kRequest | TraceBit::kReply | TraceBit::kResult;
    kelpra::test::captureStderr();
    { IdentifyDevice(0, 1, 4).identify(true); }
    const std::string out = kelpra::test::capturedStderr();
    const size_t constructed = out.find("Constructing IdentifyDevice command, adapterID=0, channelID=1, deviceID=4\n");
    const size_t read = out.find("Result of header retrieval = 0\n");
    const size_t input = out.find("Input buffer\n 0: 0000001c\n");
    const size_t written = out.find("Result of setEnclosureInfo retrieval = 0\n");
    const size_t output = out.find("Output buffer\n 0: 0000001c\n");
    ASSERT_NE(constructed, std::string::npos);
    ASSERT_NE(output, std::string::npos);
    EXPECT_LT(constructed, read);
    EXPECT_LT(read, input);
    EXPECT_LT(input, written);
    EXPECT_LT(written, output);
    // 128 bytes dumped: the last word line is at offset 7c.
    EXPECT_NE(out.find("7c: ", input), std::string::npos);
    EXPECT_EQ(out.find("80: ", input), std::string::npos);
    EXPECT_NE(out.find("30: 00020001\n", input), std::string::npos);  // the slot status written
    EXPECT_NE(out.find("Destructing IdentifyDevice command\nDestructing Win32MPICommand command\n", output),
              std::string::npos);
}

// --- ChangeWriteCache ---

std::vector<uint8_t> cachingModeData(uint8_t flags) {
    // Builds a MODE SENSE(6) answer: a 4-byte header, an 8-byte block descriptor and the caching
    // page, whose length byte 0x12 gives 4 + 8 + 2 + 18 = 32. Byte 20 is a marker that has to come
    // back unchanged.
    std::vector<uint8_t> data(32, 0);
    data[0] = 0x1F;
    data[1] = 0x01;
    data[2] = 0x10;
    data[3] = 8;
    data[12] = 0x88;
    data[13] = 0x12;
    data[14] = flags;
    data[20] = 0x5A;
    return data;
}

TEST_F(DeviceCommandsTest, ChangeWriteCacheSendsTheEditedPage) {
    for (bool enable : {true, false}) {
        // Both rounds share one controller. With the log left in place the second round would
        // count four requests, and index 1 would be the select of the first.
        controller.scsiRequests.clear();
        controller.device = [](const ScsiRequest& r) {
            ScsiAnswer a;
            if (r.opcode() == 0x1A)
                a.data = cachingModeData(0xFF);
            return a;
        };
        ChangeWriteCache command(0, 0, 2, enable);
        EXPECT_EQ(command.getResult().GetReturnCode(), 0);
        ASSERT_EQ(controller.scsiRequests.size(), 2u);
        const ScsiRequest& select = controller.scsiRequests[1];
        EXPECT_EQ(select.opcode(), 0x15);
        // The device reports 0xFF. Bit 2, the write cache enable, follows the argument, bits 0 and
        // 1 keep their value and the upper five go out as 0.
        std::vector<uint8_t> expected = cachingModeData(enable ? 0x07 : 0x03);
        // For MODE SELECT the first three header bytes are 0 and the page byte loses its PS bit,
        // while the descriptor length in byte 3 stays 8.
        expected[0] = expected[1] = expected[2] = 0;
        expected[12] = 0x08;
        EXPECT_EQ(select.dataOut, expected) << enable;
    }
}

TEST_F(DeviceCommandsTest, ChangeWriteCacheStopsWhenTheSenseFails) {
    // Status 0x02 is CHECK CONDITION. Without a sensed page there is nothing to edit, so the
    // select must not follow.
    controller.device = [](const ScsiRequest&) { return kelpra::test::statusAnswer(0x02); };
    ChangeWriteCache command(0, 0, 2, true);
    EXPECT_EQ(command.getResult().getSCSIStatus(), 2);
    EXPECT_EQ(controller.scsiRequests.size(), 1u);
}

// --- ReadSectors ---

ScsiAnswer sectorAnswer(const ScsiRequest& r) {
    // Byte 5 is the lowest byte of the block address in a READ(10) CDB, so block 0 is filled with
    // 0xA0 and block 1 with 0xA1.
    ScsiAnswer a;
    a.data.assign(512, static_cast<uint8_t>(0xA0 + r.cdb[5]));
    return a;
}

TEST_F(DeviceCommandsTest, ReadSectorsReadsWholeAndPartSectors) {
    controller.device = sectorAnswer;
    auto* buffer = new unsigned char[4];  // released and replaced
    ReadSectors partial(0, 0, 1, 0, 510, &buffer);
    EXPECT_EQ(partial.getResult().GetReturnCode(), 0);
    ASSERT_EQ(controller.scsiRequests.size(), 1u);
    EXPECT_EQ(buffer[0], 0xA0);
    EXPECT_EQ(buffer[509], 0xA0);

    controller.scsiRequests.clear();
    ReadSectors two(0, 0, 1, 0, 1024, &buffer);
    ASSERT_EQ(controller.scsiRequests.size(), 2u);
    EXPECT_EQ(controller.scsiRequests[0].cdb[5], 0);
    EXPECT_EQ(controller.scsiRequests[1].cdb[5], 1);
    EXPECT_EQ(buffer[511], 0xA0);
    EXPECT_EQ(buffer[512], 0xA1);
    delete[] buffer;
}

TEST_F(DeviceCommandsTest, ReadSectorsStopsAtTheFirstFailureWithAZeroBuffer) {
    // Data comes along with the CHECK CONDITION. The caller must still get a full-length buffer of
    // zeros, not 0x77, and the second block is not asked for.
    controller.device = [](const ScsiRequest&) {
        ScsiAnswer a;
        a.status = 0x02;
        a.data.assign(512, 0x77);
        return a;
    };
    unsigned char* buffer = nullptr;
    ReadSectors command(0, 0, 1, 0, 1024, &buffer);
    EXPECT_EQ(controller.scsiRequests.size(), 1u);
    EXPECT_EQ(command.getResult().getSCSIStatus(), 2);
    ASSERT_NE(buffer, nullptr);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(buffer[i], 0) << i;
    delete[] buffer;
}

// --- WriteSectors ---

TEST_F(DeviceCommandsTest, WriteSectorsRejectsPartSectors) {
    std::vector<unsigned char> data(1000, 1);
    // A length must be a non-zero multiple of 512: 1000 leaves a rest of 488. The refusal comes
    // before any request is sent.
    for (unsigned length : {1000u, 0u, 511u}) {
        WriteSectors command(0, 0, 1, 0, length, data.data());
        EXPECT_EQ(command.getResult().GetReturnCode(), -2) << length;
    }
    EXPECT_TRUE(controller.scsiRequests.empty());
}

TEST_F(DeviceCommandsTest, WriteSectorsWritesEachBlockAndStopsAtAFailure) {
    std::vector<unsigned char> data(1536);
    // Block n is filled with n + 1, so the second write is known by its 2s. The first command's
    // length of 1024 leaves the third block unsent.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i / 512 + 1);
    WriteSectors command(0, 0, 1, 10, 1024, data.data());
    EXPECT_EQ(command.getResult().GetReturnCode(), 0);
    ASSERT_EQ(controller.scsiRequests.size(), 2u);
    EXPECT_EQ(controller.scsiRequests[0].cdb[5], 10);
    EXPECT_EQ(controller.scsiRequests[1].cdb[5], 11);
    EXPECT_EQ(controller.scsiRequests[1].dataOut, std::vector<uint8_t>(512, 2));

    controller.scsiRequests.clear();
    controller.device = [](const ScsiRequest&) { return kelpra::test::statusAnswer(0x08); };
    WriteSectors failing(0, 0, 1, 0, 1536, data.data());
    EXPECT_EQ(controller.scsiRequests.size(), 1u);
    EXPECT_EQ(failing.getResult().getSCSIStatus(), 8);
}

}  // namespace
