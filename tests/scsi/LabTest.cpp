// The SCSI device commands end to end against the emulated lab: controller 0 is the lab's
// SCSI port 1, controller 1 its port 2. Every case runs on both kinds of firmware: one that
// posts no reply frame for a command that succeeded in full, and one that always does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "lib/ByteOrder.h"
#include "mpi/Event.h"
#include "mpi/PortTable.h"
#include "scsi/ChangeWriteCache.h"
#include "scsi/DeviceInquiry.h"
#include "lib/DeviceTables.h"
#include "scsi/IdentifyDevice.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/LibraryState.h"
#include "tests/support/ReplyFrames.h"
#include "tests/support/LoggedLab.h"

namespace {

// The lab's own calls, such as device(), slotStatus() and tripSmart(), take these port numbers,
// while the library's commands take the controller index, so a disk is (0, 0, 3) to DeviceInquiry
// and (kPortA, 3) to the lab.
constexpr unsigned kPortA = 1;  // controller 0
constexpr unsigned kPortB = 2;  // controller 1

// GoogleTest builds a new fixture for each case and each parameter value, so the machine is
// installed before SetUp() and taken out again after TearDown().
class LabTest : public ::testing::TestWithParam<kelpra::test::ReplyFrames> {
protected:
    void SetUp() override {
        kelpra::test::useReplyFrames(*lab, GetParam());
        kelpra::test::resetProcessTables();
        setPortNumber(0, kPortA);
        setPortNumber(1, kPortB);
    }
    void TearDown() override { kelpra::test::resetProcessTables(); }

    // The SCSI requests of the log (function 0x00 or 0x16) with this opcode.
    std::vector<std::vector<uint8_t>> scsiRequests(uint8_t opcode) const {
        // Offsets count from the start of the whole miniport buffer: the control code is at 16 and
        // the MPI frame at 36, so byte 39 is the frame's function (36 + 3) and byte 60 the first
        // CDB byte, the opcode (36 + 24).
        std::vector<std::vector<uint8_t>> found;
        for (const auto& r : lab->requestLog()) {
            const uint8_t function = r.sent[39];
            if (le::get32(&r.sent[16]) == 0x806D7069 && (function == 0x00 || function == 0x16) &&
                r.sent[60] == opcode)
                found.push_back(r.sent);
        }
        return found;
    }

    std::shared_ptr<kelpra::emu::EmulatedMachine> lab = kelpra::test::loggedLab();
    // Declared after lab because it is initialised from it; being destroyed first, it also puts
    // the previous machine back before the fixture lets go of lab.
    kelpra::test::MachineScope scope{lab};
};

TEST_P(LabTest, DiskOutsideRaidWithABootRecord) {
    DeviceInquiry disk(0, 0, 3);
    EXPECT_EQ(disk.getDeviceType(), 0);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(disk.getProduct().rfind("VX73LP", 0), 0u);
    EXPECT_EQ(disk.getProduct().size(), 14u);  // blank-padded, blanks kept
    EXPECT_EQ(disk.getSerialNumber(), "3LM0B004");
    EXPECT_EQ(disk.getFruNumber().rfind("FRU-73LP-02", 0), 0u);
    EXPECT_EQ(disk.getBusWidth(), 32);
    // READ CAPACITY reports the address of the last block, not the number of blocks: 143374744
    // blocks give 143374743.
    EXPECT_EQ(disk.getCapacity(), 143374744u - 1);
    EXPECT_EQ(disk.getWriteCacheValue(), 0);
    EXPECT_TRUE(disk.hasOSPartition());
    EXPECT_FALSE(disk.hasGPTPartition());
    EXPECT_EQ(disk.getDeviceState(), 129);
    // 255 stands for a disk without a physical disk number; the RAID member below must have
    // another value.
    EXPECT_EQ(disk.getPhysDiskNum(), 255u);
    EXPECT_EQ(getKnownSerial(0, 0, 3), "3LM0B004");
}

TEST_P(LabTest, ProtectiveGptAndAFixedWriteCache) {
    DeviceInquiry disk(0, 0, 4);
    EXPECT_TRUE(disk.hasOSPartition());
    // Both flags are expected together: the protective entry in the boot record counts as a
    // partition too.
    EXPECT_TRUE(disk.hasGPTPartition());
    EXPECT_EQ(disk.getWriteCacheValue(), 2);
    EXPECT_EQ(disk.getDeviceState(), 129);
}

TEST_P(LabTest, RaidMemberAndHotSpareThroughThePassThrough) {
    DeviceInquiry member(0, 0, 0);
    EXPECT_EQ(member.getDeviceState(), 137);
    EXPECT_TRUE(member.isValid());
    EXPECT_EQ(member.getSerialNumber(), "3KS0A001");
    EXPECT_NE(member.getPhysDiskNum(), 255u);
    DeviceInquiry spare(0, 0, 2);
    EXPECT_EQ(spare.getDeviceState(), 133);
    // Both inquiries are in the log by now, so the loop covers the member and the spare.
    for (const auto& sent : scsiRequests(0x12))
        EXPECT_EQ(sent[39], 0x16);
    EXPECT_TRUE(scsiRequests(0x28).empty());  // no partition check of RAID disks
    // Unlike the disk outside RAID, a member leaves no serial in the known-serial table.
    EXPECT_EQ(getKnownSerial(0, 0, 0), "");
}

TEST_P(LabTest, TapeDriveAnsweringBusyAfterAGoodInquiry) {
    DeviceInquiry first(1, 0, 9);
    EXPECT_EQ(first.getDeviceType(), 1);
    EXPECT_FALSE(first.getProduct().empty());
    // The order matters: only the second inquiry of this drive meets BUSY (status 8). The type
    // still reads 1, while product and vendor stay empty.
    DeviceInquiry busy(1, 0, 9);
    EXPECT_EQ(busy.getResult().getSCSIStatus(), 8);
    EXPECT_EQ(busy.getDeviceType(), 1);
    EXPECT_EQ(busy.getProduct(), "");
    EXPECT_EQ(busy.getVendor(), "");
    EXPECT_EQ(busy.getBusWidth(), 32);
}

TEST_P(LabTest, UnitAttentionCostsOneRetry) {
    DeviceInquiry disk(1, 0, 3);
    EXPECT_TRUE(disk.isValid());
    EXPECT_EQ(disk.getDeviceState(), 129);
    // Opcode 0x25 is READ CAPACITY: one request that meets the unit attention and one repeat.
    EXPECT_EQ(scsiRequests(0x25).size(), 2u);
}

TEST_P(LabTest, SameDiskTwiceThenAnotherSerial) {
    { DeviceInquiry first(0, 0, 3); }
    { DeviceInquiry second(0, 0, 3); }
    EXPECT_EQ(scsiRequests(0x15).size(), 1u);  // SMART set-up once
    setPfaFlag(0, 0, 3, 1);

    // A disk put in that is set up already (by itself, or by an earlier host) gets no write.
    lab->device(kPortA, 3)->serial = "3LM0B998";
    { DeviceInquiry alreadySetUp(0, 0, 3); }
    EXPECT_EQ(scsiRequests(0x15).size(), 1u);
    EXPECT_EQ(getKnownSerial(0, 0, 3), "3LM0B998");

    // A disk fresh from the factory, its exceptions disabled, is set up.
    setPfaFlag(0, 0, 3, 1);
    lab->device(kPortA, 3)->serial = "3LM0B999";
    lab->device(kPortA, 3)->iePage[2] = 0x08;  // DEXCPT
    DeviceInquiry replaced(0, 0, 3);
    EXPECT_EQ(scsiRequests(0x15).size(), 2u);
    EXPECT_EQ(lab->device(kPortA, 3)->iePage[2] & 0x08, 0);
    EXPECT_FALSE(replaced.getPfaError());
    EXPECT_EQ(getKnownSerial(0, 0, 3), "3LM0B999");
}

TEST_P(LabTest, IdentifyOnAndOffInTheSlotStatus) {
    IdentifyDevice identify(0, 0, 3);
    EXPECT_EQ(identify.identify(true).GetReturnCode(), 0);
    EXPECT_NE(lab->slotStatus(kPortA, 3) & 0x00020000u, 0u);
    EXPECT_EQ(identify.identify(false).GetReturnCode(), 0);
    // The same bit was seen set above, so finding it clear shows that the second call changed it.
    EXPECT_EQ(lab->slotStatus(kPortA, 3) & 0x00020000u, 0u);
    // No enclosure holds target 12: the status read fails and nothing is written.
    EXPECT_NE(IdentifyDevice(0, 0, 12).identify(true).GetReturnCode(), 0);
}

TEST_P(LabTest, WriteCacheSwitchLandsInTheModePage) {
    // If the cache were already on, switching it on would prove nothing, so the case stops here.
    ASSERT_FALSE(lab->device(kPortA, 3)->writeCache);
    EXPECT_EQ(ChangeWriteCache(0, 0, 3, true).getResult().GetReturnCode(), 0);
    EXPECT_TRUE(lab->device(kPortA, 3)->writeCache);
    // A new inquiry reads the setting back through the library: 4 with the cache on, against 0 for
    // this same disk when off.
    EXPECT_EQ(DeviceInquiry(0, 0, 3).getWriteCacheValue(), 4);
    EXPECT_EQ(ChangeWriteCache(0, 0, 3, false).getResult().GetReturnCode(), 0);
    EXPECT_FALSE(lab->device(kPortA, 3)->writeCache);
}

TEST_P(LabTest, SmartTripReachesTheDiskThroughTheEventLog) {
    { DeviceInquiry first(1, 0, 4); }  // new drive: informational exceptions switched on
    lab->tripSmart(kPortB, 4);
    Event event(1);
    std::string log;
    event.report(log);
    EXPECT_NE(log.find("<SCSIDeviceStatusChange EventContext=\""), std::string::npos) << log;
    // The library files the flag under controller 1, although the lab tripped the disk by its
    // port, 2; the inquiry that follows picks it up.
    EXPECT_EQ(getPfaFlag(1, 0, 4), 1u);
    EXPECT_TRUE(DeviceInquiry(1, 0, 4).getPfaError());
}

// TEST_P cases run only through an instantiation; a new case added to LabTest gets both firmware
// kinds from this one.
INSTANTIATE_TEST_SUITE_P(Firmware, LabTest, kelpra::test::kBothReplyFrames, kelpra::test::replyFramesName);

}  // namespace
