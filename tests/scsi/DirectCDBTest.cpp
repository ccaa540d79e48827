#include <gtest/gtest.h>

#include <vector>

#include "lib/DeviceTables.h"
#include "lib/Trace.h"
#include "scsi/DirectCDB.h"
#include "tests/scsi/FakeController.h"
#include "tests/support/CapturedOutput.h"

using kelpra::test::FakeController;
using kelpra::test::ScsiAnswer;
using kelpra::test::ScsiRequest;

namespace {

using DirectCDBTest = kelpra::test::FakeControllerTest;

// --- One frame per operation. ---

struct FrameCase {
    // Becomes part of the test's name through the generator below, so it has to be unique and made
    // of letters and digits.
    const char* name;
    std::function<void(DirectCDB&)> run;
    std::vector<uint8_t> cdb;
    uint8_t cdbLength;
    // The top byte is the transfer direction, 0x02 for data in and 0x01 for data out. 0x500 marks
    // the command as untagged, which here applies to inquiry only.
    uint32_t control;
    // Length field inside the frame: 512 for the sector commands and 255 for the others. The exact
    // byte count of the operation is in passLength.
    uint32_t dataLength;
    uint16_t flags;
    uint32_t passLength;
};

const uint8_t kPattern[512] = {0x11, 0x22, 0x33};

// The allocation lengths in the CDBs return in the last column: 0xA4 is 164, 0x20 is 32 and 0x18
// is 24. The sector commands hold the block number big-endian, so 0x0102 gives 0x01, 0x02 in bytes
// 4 and 5, and byte 8 asks for one block. 0x48 is caching page 8 with the changeable-values bits.
// Of the two MODE SELECTs, 0x11 asks the drive to save the page and 0x10 does not.
const FrameCase kFrameCases[] = {
    {"inquiry", [](DirectCDB& c) { c.inquiry(); }, {0x12, 0, 0, 0, 0xA4, 0}, 6, 0x02000500, 255, 0, 164},
    {"readCapacity",
     [](DirectCDB& c) { c.readCapacity(); },
     {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     10,
     0x02000000,
     255,
     0,
     8},
    {"cachePolicy", [](DirectCDB& c) { c.cachePolicy(); }, {0x1A, 0, 0x08, 0, 0x20, 0}, 6, 0x02000000, 255, 0, 32},
    {"isCachePolicyChangeable",
     [](DirectCDB& c) { c.isCachePolicyChangeable(); },
     {0x1A, 0, 0x48, 0, 0x20, 0},
     6,
     0x02000000,
     255,
     0,
     32},
    {"getSmartData", [](DirectCDB& c) { c.getSmartData(); }, {0x1A, 0, 0x1C, 0, 0x18, 0}, 6, 0x02000000, 255, 0, 24},
    {"changeCachePolicy",
     [](DirectCDB& c) { c.changeCachePolicy(kPattern); },
     {0x15, 0x11, 0, 0, 0x20, 0},
     6,
     0x01000000,
     255,
     1,
     32},
    {"setSmartData",
     [](DirectCDB& c) { c.setSmartData(kPattern); },
     {0x15, 0x10, 0, 0, 0x18, 0},
     6,
     0x01000000,
     255,
     1,
     24},
    {"readSector",
     [](DirectCDB& c) { c.readSector(0x0102); },
     {0x28, 0, 0, 0, 0x01, 0x02, 0, 0, 0x01, 0},
     10,
     0x02000000,
     512,
     0,
     512},
    {"writeSector",
     [](DirectCDB& c) { c.writeSector(0xFFFF, kPattern); },
     {0x2A, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x01, 0},
     10,
     0x01000000,
     512,
     1,
     512},
};

class DirectCDBFrameTest : public DirectCDBTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(DirectCDBFrameTest, OrdinaryDeviceFrame) {
    const FrameCase& c = GetParam();
    DirectCDB command(0, 0, 5);
    c.run(command);

    ASSERT_EQ(controller.scsiRequests.size(), 1u);
    const ScsiRequest& r = controller.scsiRequests[0];
    EXPECT_EQ(r.function, 0x00);
    EXPECT_EQ(r.target, 5);
    EXPECT_EQ(r.bus, 0);
    EXPECT_EQ(r.cdbLength, c.cdbLength);
    EXPECT_EQ(r.context, 0x0000B1FFu);
    EXPECT_EQ(r.control, c.control);
    std::vector<uint8_t> cdb(c.cdb);
    cdb.resize(16, 0);
    EXPECT_EQ(std::vector<uint8_t>(r.cdb.begin(), r.cdb.end()), cdb);
    EXPECT_EQ(r.dataLength, c.dataLength);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.requestWords, 12);
    EXPECT_EQ(r.passLength, c.passLength);
    if (c.flags == 1) {
        EXPECT_EQ(r.dataOut, std::vector<uint8_t>(kPattern, kPattern + c.passLength));
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, DirectCDBFrameTest, ::testing::ValuesIn(kFrameCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- RAID role and addressing. ---

TEST_F(DirectCDBTest, RaidMemberGoesThroughThePassThroughExceptSectorCommands) {
    // Target 5 on bus 0 is physical disk 2; its page puts it in no hot spare pool and gives it
    // state 1.
    controller.physDisks = {{5, 0, 2}};
    controller.diskPages[2] = kelpra::test::physDiskPage(2, 5, 0, 0, 1, 3);
    DirectCDB command(0, 0, 5);
    EXPECT_TRUE(command.isRaidMember());
    EXPECT_EQ(command.getRaidRole(), 137);
    EXPECT_EQ(command.getPhysDiskState(), 1u);

    command.inquiry();
    command.cachePolicy();
    command.readSector(0);
    command.writeSector(1, kPattern);
    ASSERT_EQ(controller.scsiRequests.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        // Function 0x16 is the RAID pass-through, addressed by disk number. The sector commands
        // below keep the ordinary function 0x00 and the SCSI target.
        EXPECT_EQ(controller.scsiRequests[i].function, 0x16);
        EXPECT_EQ(controller.scsiRequests[i].target, 2);  // the physical disk number
    }
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(controller.scsiRequests[i].function, 0x00);
        EXPECT_EQ(controller.scsiRequests[i].target, 5);
    }
}

TEST_F(DirectCDBTest, RaidRoleFollowsPage3AndHotSparePool) {
    controller.physDisks = {{5, 0, 2}, {6, 0, 3}};
    controller.diskPages[2] = kelpra::test::physDiskPage(2, 5, 0, 0, 0, 0);
    controller.diskPages[3] = kelpra::test::physDiskPage(3, 6, 0, 1, 0, 0);
    // An entry in page 3 gives role 137, or 133 when its disk page names a hot spare pool. Bus and
    // target must both match, otherwise the role is 0.
    EXPECT_EQ(DirectCDB(0, 0, 5).getRaidRole(), 137);
    EXPECT_TRUE(DirectCDB(0, 0, 6).isHotSpare());
    EXPECT_EQ(DirectCDB(0, 0, 6).getRaidRole(), 133);
    EXPECT_EQ(DirectCDB(0, 1, 5).getRaidRole(), 0);  // same target, other bus: ordinary
    EXPECT_EQ(DirectCDB(0, 0, 7).getRaidRole(), 0);

    // With page 3 unreadable no role can be known, so the device is handled as an ordinary one and
    // its commands still go out.
    controller.page3Fails = true;
    DirectCDB unreadable(0, 0, 5);
    EXPECT_FALSE(unreadable.isRaidMember());
    unreadable.inquiry();
    EXPECT_EQ(controller.scsiRequests.back().function, 0x00);
}

// IOC page 3 claiming entries past the bytes it carries: those would read as target 0 on bus
// 0, so the device at 0:0 would be taken for physical disk 0 and sent through the pass-through.
TEST_F(DirectCDBTest, RaidRoleStopsAtTheEndOfPage3) {
    controller.physDisks = {{5, 0, 2}};
    controller.page3Count = 4;
    // The page for disk 0 exists on purpose of the check: a phantom entry for disk 0 would find it
    // and get a RAID role.
    controller.diskPages[0] = kelpra::test::physDiskPage(0, 0, 0, 0, 0, 0);
    controller.diskPages[2] = kelpra::test::physDiskPage(2, 5, 0, 0, 0, 0);
    DirectCDB first(0, 0, 0);
    EXPECT_EQ(first.getRaidRole(), 0);
    first.inquiry();
    EXPECT_EQ(controller.scsiRequests.back().function, 0x00);
    EXPECT_EQ(controller.scsiRequests.back().target, 0);
    EXPECT_TRUE(DirectCDB(0, 0, 5).isRaidMember());  // the entry the page does carry
}

// --- Tagged queuing. ---

TEST_F(DirectCDBTest, FirstInquiryIsUntaggedAndCmdQueDecidesTheNext) {
    // Byte 7 of the INQUIRY answer, where 0x02 is CmdQue. The lambda holds it by reference, so a
    // later change alters the next answer.
    uint8_t flags = 0x02;
    controller.device = [&](const ScsiRequest&) {
        ScsiAnswer a;
        a.data.assign(36, 0);
        a.data[7] = flags;
        return a;
    };
    DirectCDB command(0, 0, 3);
    command.inquiry();
    flags = 0x00;
    command.inquiry();
    command.inquiry();
    ASSERT_EQ(controller.scsiRequests.size(), 3u);
    // An INQUIRY goes out by what the one before it stored. The table starts empty, so the first
    // is untagged; its answer has CmdQue set, so the second is tagged; that answer has it clear,
    // so the third is untagged again.
    EXPECT_EQ(controller.scsiRequests[0].control, 0x02000500u);
    EXPECT_EQ(controller.scsiRequests[1].control, 0x02000000u);
    EXPECT_EQ(controller.scsiRequests[2].control, 0x02000500u);
    // The table is per device: another target starts untagged.
    DirectCDB(0, 0, 4).inquiry();
    EXPECT_EQ(controller.scsiRequests[3].control, 0x02000500u);
}

TEST_F(DirectCDBTest, FailedInquiryLeavesTheTaggedQueuingEntry) {
    // The entry starts at 1 because a failed INQUIRY has no byte 7 to go by. Reading the missing
    // byte as 0 would switch tagging off.
    setTaggedQueuing(0, 0, 3, 1);
    controller.device = [](const ScsiRequest&) { return kelpra::test::statusAnswer(0x02); };
    DirectCDB command(0, 0, 3);
    EXPECT_EQ(command.inquiry(), nullptr);
    EXPECT_EQ(getTaggedQueuing(0, 0, 3), 1);
}

// --- isOK over the reply's status. ---

struct StatusCase {
    uint32_t error;
    uint8_t state;
    uint8_t status;
    uint16_t iocStatus;
    bool ok;
};

class DirectCDBStatusTest : public DirectCDBTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(DirectCDBStatusTest, IsOKJudgesStateStatusAndIOCStatus) {
    const StatusCase& c = GetParam();
    controller.device = [&](const ScsiRequest&) {
        ScsiAnswer a;
        a.error = c.error;
        a.state = c.state;
        a.status = c.status;
        a.iocStatus = c.iocStatus;
        // Data comes back in every case, so a null result is due to the status and not to missing
        // bytes.
        a.data.assign(8, 0xAB);
        return a;
    };
    DirectCDB command(0, 0, 1);
    const uint8_t* data = command.readCapacity();
    EXPECT_EQ(command.isOK(), c.ok);
    EXPECT_EQ(data != nullptr, c.ok);
    // With an error from the call itself there is no reply whose status fields could be compared.
    if (c.error == 0) {
        const Ret ret = command.getRet();
        EXPECT_EQ(ret.getSCSIState(), c.state);
        EXPECT_EQ(ret.getSCSIStatus(), c.status);
        EXPECT_EQ(ret.getIOCStatus(), c.iocStatus);
    }
}

// Underrun 0x0045 and overrun 0x0044 pass as success, but 0x8045 fails, so the top bit is not
// masked off before the comparison. State 0x20 and SCSI status 0x10 pass too. State 0x01, CHECK
// CONDITION 0x02, BUSY 0x08 and the remaining IOC status 0x0048 each fail alone, as does an error
// of the call with a clean-looking reply.
INSTANTIATE_TEST_SUITE_P(Replies, DirectCDBStatusTest,
                         ::testing::Values(StatusCase{0, 0, 0, 0x0000, true}, StatusCase{0, 0, 0, 0x0045, true},
                                           StatusCase{0, 0, 0, 0x0044, true}, StatusCase{0, 0x20, 0, 0, true},
                                           StatusCase{0, 0, 0x10, 0, true}, StatusCase{0, 0x01, 0, 0, false},
                                           StatusCase{0, 0, 0x02, 0, false}, StatusCase{0, 0, 0x08, 0, false},
                                           StatusCase{0, 0, 0, 0x0048, false}, StatusCase{0, 0, 0, 0x8045, false},
                                           StatusCase{31, 0, 0, 0, false}));

// --- Sense bytes. ---

TEST_F(DirectCDBTest, SenseAfterCheckConditionFillsTheResult) {
    controller.device = [](const ScsiRequest&) {
        ScsiAnswer a;
        a.status = 0x02;
        // The top bit of 0xF0 is dropped to give 0x70, and the low four bits of 0x86 are key 6.
        // Code and qualifier come from bytes 12 and 13, so the 0x07 in byte 7 must not show up as
        // the qualifier.
        a.sense = {0xF0, 0, 0x86, 0, 0, 0, 0x29, 0x07, 0, 0, 0, 0, 0x29, 0x00, 0, 0, 0, 0};
        return a;
    };
    DirectCDB command(0, 0, 1);
    EXPECT_EQ(command.readCapacity(), nullptr);
    EXPECT_TRUE(command.isSenseValid());
    const Ret ret = command.getRet();
    EXPECT_EQ(ret.getSenseDataError(), 0x70);
    EXPECT_EQ(ret.getSenseKey(), 0x06);
    EXPECT_EQ(ret.getSenseCode(), 0x29);
    EXPECT_EQ(ret.getSenseCodeQualifier(), 0);
    EXPECT_EQ(ret.GetReturnCode(), 0);  // a SCSI failure leaves the transport's code

    // The next command clears what the last one left.
    controller.device = [](const ScsiRequest&) {
        ScsiAnswer a;
        a.sense.assign(18, 0x55);  // sense bytes without CHECK CONDITION mean nothing
        a.data.assign(8, 0);
        return a;
    };
    EXPECT_NE(command.readCapacity(), nullptr);
    EXPECT_FALSE(command.isSenseValid());
    // The sense area holds neither the last command's bytes nor the 0x55 sent with this one.
    EXPECT_EQ(command.getSense()[0], 0);
}

// The command's sense area holds error code, key, code and qualifier at bytes 0, 2, 6 and 7
// whatever the format the device answered in.
struct SenseCase {
    const char* name;
    std::vector<uint8_t> sense;
    // A count that differs from the size lets the reply claim fewer or more sense bytes than it
    // holds.
    int64_t senseCount;  // -1: the size of sense
    // errorCode is the raw first byte as kept in the sense area; the result holds it without its
    // top bit, so 0xF1 there reads 0x71.
    uint8_t errorCode, key, code, qualifier;
};

class DirectCDBSenseTest : public DirectCDBTest, public ::testing::WithParamInterface<SenseCase> {};

TEST_P(DirectCDBSenseTest, SenseIsLaidOutByItsResponseCode) {
    const SenseCase& c = GetParam();
    controller.device = [&](const ScsiRequest&) {
        ScsiAnswer a;
        a.status = 0x02;
        a.state = 0x01;
        a.sense = c.sense;
        a.senseCount = c.senseCount;
        a.data.assign(64, 0xEE);  // data area right after the sense area
        return a;
    };
    DirectCDB command(0, 0, 1);
    EXPECT_EQ(command.readCapacity(), nullptr);
    ASSERT_TRUE(command.isSenseValid());
    const uint8_t* area = command.getSense();
    EXPECT_EQ(area[0], c.errorCode);
    EXPECT_EQ(area[2] & 0x0F, c.key);
    EXPECT_EQ(area[6], c.code);
    EXPECT_EQ(area[7], c.qualifier);
    const Ret ret = command.getRet();
    EXPECT_EQ(ret.getSenseDataError(), c.errorCode & 0x7F);
    EXPECT_EQ(ret.getSenseKey(), c.key);
    EXPECT_EQ(ret.getSenseCode(), c.code);
    EXPECT_EQ(ret.getSenseCodeQualifier(), c.qualifier);
}

// Fixed format: key 2, code 12, qualifier 13 (bytes 3-6 the Information field). Descriptor
// format: key 1, code 2, qualifier 3.
INSTANTIATE_TEST_SUITE_P(
    Formats, DirectCDBSenseTest,
    ::testing::Values(
        SenseCase{"FixedUnitAttention",
                  {0x70, 0, 0x06, 0, 0, 0x11, 0x22, 10, 0, 0, 0, 0, 0x29, 0x00, 0, 0, 0, 0},
                  -1,
                  0x70,
                  0x06,
                  0x29,
                  0x00},
        SenseCase{"FixedNotReadyDeferred",
                  {0xF1, 0, 0x02, 0, 0, 0x33, 0x44, 10, 0, 0, 0, 0, 0x04, 0x01, 0, 0, 0, 0},
                  -1,
                  0xF1,
                  0x02,
                  0x04,
                  0x01},
        SenseCase{"DescriptorUnitAttention", {0x72, 0x06, 0x29, 0x00, 0, 0, 0, 0}, -1, 0x72, 0x06, 0x29, 0x00},
        SenseCase{"DescriptorNotReady", {0x73, 0x02, 0x04, 0x01, 0, 0, 0, 0}, -1, 0x73, 0x02, 0x04, 0x01},
        // A fixed-format count that ends before the code: what it does not carry reads 0.
        SenseCase{"FixedCutShort", {0x70, 0, 0x06, 0, 0, 0, 0x29, 0x07, 0, 0, 0, 0, 0x29, 0x00}, 8, 0x70, 0x06, 0, 0},
        // A count past the driver's 32 bytes reads only those: the data area after them is not sense.
        SenseCase{"CountPastTheArea", std::vector<uint8_t>(32, 0x70), 0xFFFFFFFF, 0x70, 0x00, 0x70, 0x70},
        SenseCase{"UnknownFormat", {0x7F, 0x06, 0x29, 0x00, 0, 0, 0x29, 0x01}, -1, 0x7F, 0, 0, 0}),
    [](const ::testing::TestParamInfo<SenseCase>& param) { return std::string(param.param.name); });

// --- Returned data is read only within what the device moved. ---

TEST_F(DirectCDBTest, DataBeyondTheTransferCountReadsAsZero) {
    controller.device = [](const ScsiRequest&) {
        ScsiAnswer a;
        a.data.assign(164, 0xCC);
        // The device fills 164 bytes but reports 10 in an underrun. Bytes 10 to 163 have to read
        // as zero, because callers pick fields at fixed offsets and would otherwise take stale
        // bytes for an answer.
        a.transferCount = 10;
        a.iocStatus = 0x0045;
        return a;
    };
    DirectCDB command(0, 0, 1);
    const uint8_t* data = command.inquiry();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(command.getDataReturned(), 10u);
    EXPECT_EQ(data[9], 0xCC);
    for (int i = 10; i < 164; ++i) ASSERT_EQ(data[i], 0) << i;

    controller.device = [](const ScsiRequest&) {
        ScsiAnswer a;
        a.data.assign(8, 0x01);
        // A count above the 8 bytes of READ CAPACITY is limited to 8, otherwise the caller would
        // be told of data outside the area.
        a.transferCount = 0x7FFFFFFF;  // more than was asked for
        return a;
    };
    command.readCapacity();
    EXPECT_EQ(command.getDataReturned(), 8u);
}

// A command that succeeded in full comes back without a reply frame: the reply area holds
// what the request put there (reply byte 12 is the CDB length, bytes 16-19 the MsgContext).
TEST_F(DirectCDBTest, SuccessWithoutAReplyFrameKeepsTheWholeData) {
    controller.device = [](const ScsiRequest& request) {
        ScsiAnswer a;
        // With no frame the leftover request bytes must not be read as status or count: they could
        // turn a success into a failure or cut the data short.
        a.noReplyFrame = true;
        a.data.assign(request.opcode() == 0x28 ? 512 : 164, 0xA5);
        return a;
    };
    DirectCDB command(0, 0, 1);
    const uint8_t* sector = command.readSector(0);
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(command.getDataReturned(), 512u);
    EXPECT_EQ(sector[0], 0xA5);
    EXPECT_EQ(sector[511], 0xA5);
    EXPECT_EQ(command.getRet(), Ret());

    // A second operation of another size shows that the count comes from the length asked for, 164
    // here and 512 before.
    const uint8_t* inquiry = command.inquiry();
    ASSERT_NE(inquiry, nullptr);
    EXPECT_EQ(command.getDataReturned(), 164u);
    EXPECT_EQ(inquiry[163], 0xA5);
    EXPECT_EQ(command.getRet(), Ret());
}

// Only an underrun narrows the data to its TransferCount; success and overrun frames whose
// count the firmware left at 0 keep the whole data-in area.
TEST_F(DirectCDBTest, OnlyAnUnderrunNarrowsTheData) {
    // Success and overrun. If the count of 0 were taken at its word in either one, all eight bytes
    // would be blanked although the data arrived.
    for (const uint16_t iocStatus : {0x0000, 0x0044}) {
        controller.device = [&](const ScsiRequest&) {
            ScsiAnswer a;
            a.iocStatus = iocStatus;
            a.data.assign(8, 0x01);
            a.transferCount = 0;
            return a;
        };
        DirectCDB command(0, 0, 1);
        const uint8_t* data = command.readCapacity();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(command.getDataReturned(), 8u) << iocStatus;
        EXPECT_EQ(data[7], 0x01) << iocStatus;
    }
}

// --- Trace lines. ---

TEST_F(DirectCDBTest, FailedCommandTracesTheReplyAndSense) {
    controller.device = [](const ScsiRequest&) {
        ScsiAnswer a;
        a.status = 0x02;
        a.sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x01, 0, 0, 0, 0};
        return a;
    };
    DirectCDB command(0, 0, 9);
    debugMask = TraceBit::kReply;
    kelpra::test::captureStderr();
    command.cachePolicy();
    const std::string out = kelpra::test::capturedStderr();
    EXPECT_NE(out.find("Return code for cachePolicy command\nOutput buffer:\nBuffer[0] - 0000001c\n"),
              std::string::npos);
    EXPECT_NE(out.find("Buffer[7c] - "), std::string::npos);
    EXPECT_NE(out.find("for device = 9\n" + std::string(65, '=') +
                       "\nerrorReplyMessage->SCSIState = 0x0\nerrorReplyMessage->SCSIStatus = 0x2\n"
                       "errorReplyMessage->IOCStatusLow = 0x0\nErrorCode = 0x70\nSenseKey = 0x5\n"
                       "SenseCode = 0x24\nExtendedSenseCode = 0x1\n"),
              std::string::npos);
}

TEST_F(DirectCDBTest, RequestTraceDumpsSixtyFourBytes) {
    debugMask = TraceBit::kRequest | TraceBit::kConstruct | TraceBit::kDestruct;
    kelpra::test::captureStderr();
    {
        DirectCDB command(1, 0, 2);
        command.readSector(7);
    }
    const std::string out = kelpra::test::capturedStderr();
    EXPECT_NE(out.find("Constructing DirectCDB command, adapterID=1, bus=0, scsiID=2\n"), std::string::npos);
    const size_t request = out.find("Request buffer (readSector)\n");
    ASSERT_NE(request, std::string::npos);
    EXPECT_NE(out.find(" 0: 0000001c\n", request), std::string::npos);
    EXPECT_NE(out.find("3c: ", request), std::string::npos);
    EXPECT_EQ(out.find("40: ", request), std::string::npos);
    EXPECT_NE(out.find("Destructing DirectCDB command\nDestructing Win32MPICommand command\n"), std::string::npos);
}

}  // namespace
