#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/Trace.h"
#include "scsi/DeviceInquiry.h"
#include "tests/scsi/FakeController.h"
#include "tests/support/CapturedOutput.h"

using kelpra::test::FakeController;
using kelpra::test::ScsiAnswer;
using kelpra::test::ScsiRequest;

namespace {

// A disk as the fake controller's device function: its answers, held as bytes.
struct Disk {
    std::vector<uint8_t> inquiry = inquiryData(0x00, 0x62, "ACME    ", "FASTDISK 9000XX", "1A2B", "SER00001");
    uint32_t lastBlock = 0x0087FFFF;
    uint8_t caching = 0x04;
    uint8_t changeable = 0x04;
    std::vector<uint8_t> sector0 = std::vector<uint8_t>(512, 0);
    int checkConditions = 0;    // how many commands answer CHECK CONDITION (after INQUIRY) first
    uint8_t inquiryStatus = 0;  // SCSI status of INQUIRY
    std::vector<uint8_t> smartSelect;
    int smartSenses = 0;
    uint8_t sectorStatus = 0;  // SCSI status of the sector read

    static std::vector<uint8_t> inquiryData(uint8_t type, uint8_t flags, const char* vendor, const char* product,
                                            const char* firmware, const char* serial) {
        // 164 bytes is the length DeviceInquiry's INQUIRY asks for. Texts are cut to their field
        // and, when shorter, leave zero bytes rather than blanks behind them.
        std::vector<uint8_t> data(164, 0);
        data[0] = type;
        data[7] = flags;
        auto put = [&](size_t offset, const char* text, size_t room) {
            std::memcpy(&data[offset], text, std::min(std::strlen(text), room));
        };
        put(8, vendor, 8);
        put(16, product, 16);
        put(32, firmware, 4);
        put(36, serial, 8);
        std::memcpy(&data[114], "FRU-12345678", 12);
        return data;
    }

    ScsiAnswer operator()(const ScsiRequest& r) {
        ScsiAnswer a;
        // INQUIRY is answered ahead of the CHECK CONDITION count, as a unit attention does not
        // hold it up. Other commands use up one count each while any remain.
        if (r.opcode() == 0x12) {
            a.status = inquiryStatus;
            if (a.status == 0)
                a.data = inquiry;
            return a;
        }
        if (checkConditions > 0) {
            --checkConditions;
            a.status = 0x02;
            // Fixed-format sense with key 6, UNIT ATTENTION. The eight bytes end before byte 12,
            // where this format keeps its code.
            a.sense = {0x70, 0, 0x06, 0, 0, 0, 0x29, 0};
            return a;
        }
        switch (r.opcode()) {
            case 0x25:
                a.data.assign(8, 0);
                be::put32(lastBlock, a.data.data());
                be::put32(512, &a.data[4]);
                break;
            case 0x1A:
                a.data.assign(r.cdb[4], 0);
                // The low six bits of this CDB byte are the page code and the upper two choose the
                // kind of values, 0x40 meaning the changeable ones.
                if ((r.cdb[2] & 0x3F) == 0x1C) {
                    ++smartSenses;
                    a.data[12] = 0x9C;
                    a.data[13] = 0x0A;
                    a.data[14] = 0x18;  // DEXCPT and EWASC
                    a.data[15] = 0xF9;
                } else {
                    a.data[12] = 0x08;
                    a.data[14] = (r.cdb[2] & 0x40) != 0 ? changeable : caching;
                }
                break;
            case 0x15:
                smartSelect = r.dataOut;
                break;
            case 0x28:
                a.status = sectorStatus;
                // The sector goes back even when the status is bad, so a test can show that its
                // bytes are then ignored.
                a.data = sector0;
                break;
        }
        return a;
    }
};

class DeviceInquiryTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDeviceTables();
        controller.device = [this](const ScsiRequest& r) { return disk(r); };
    }
    void TearDown() override {
        resetDeviceTables();
        // Tests that turn tracing on rely on this to turn it off.
        debugMask = 0;
    }
    FakeController controller;
    Disk disk;
};

TEST_F(DeviceInquiryTest, OrdinaryDiskReportsEverything) {
    DeviceInquiry device(0, 0, 3);
    EXPECT_EQ(device.getDeviceType(), 0);
    EXPECT_EQ(device.getVendor(), "ACME    ");
    EXPECT_EQ(device.getProduct(), "FASTDISK 9000X");  // 14 bytes: bytes 30 and 31 dropped
    EXPECT_EQ(device.getFirmwareLevel(), "1A2B");
    EXPECT_EQ(device.getSerialNumber(), "SER00001");
    EXPECT_EQ(device.getFruNumber(), "FRU-12345678");
    EXPECT_EQ(device.getBusWidth(), 32);
    EXPECT_EQ(device.getCapacity(), 8912895u);
    // 8912895 blocks of 512 bytes, at 2048 blocks per MB, are just short of 4352 MB and are cut to
    // 4351.
    EXPECT_EQ(device.getCapacityMB(), 4351u);
    EXPECT_EQ(device.getWriteCacheValue(), 4);
    EXPECT_TRUE(device.getCachePolicyChangeable());
    EXPECT_TRUE(device.isValid());
    EXPECT_EQ(device.getDeviceState(), 129);
    EXPECT_EQ(device.getDeviceID(), 3);
    EXPECT_EQ(device.getPhysDiskNum(), 255u);
    EXPECT_FALSE(device.hasOSPartition());
    EXPECT_EQ(getLastDeviceType(0, 0, 3), 0);
    EXPECT_EQ(getKnownSerial(0, 0, 3), "SER00001");
    EXPECT_EQ(device.getResult().GetReturnCode(), 0);
}

TEST_F(DeviceInquiryTest, BusWidthAndWriteCacheValue) {
    struct Case {
        uint8_t flags;
        int width;
        uint8_t caching;
        uint8_t changeable;
        int cacheValue;
    };
    // Bit 6 of the flags gives width 32, bit 5 alone 16, neither 8. A changeable cache reports its
    // enable bit as 4 or 0; one that is on but fixed reports 2. The last case sets every caching
    // bit except the enable bit.
    for (const Case& c : {Case{0x62, 32, 0x04, 0x04, 4}, Case{0x22, 16, 0x00, 0x04, 0}, Case{0x02, 8, 0x04, 0, 2},
                          Case{0x00, 8, 0xFB, 0xFF, 0}}) {
        disk.inquiry[7] = c.flags;
        disk.caching = c.caching;
        disk.changeable = c.changeable;
        DeviceInquiry device(0, 0, 3);
        EXPECT_EQ(device.getBusWidth(), c.width) << int(c.flags);
        EXPECT_EQ(device.getWriteCacheValue(), c.cacheValue) << int(c.flags);
    }
}

TEST_F(DeviceInquiryTest, InquiryTextsStopAtWhatCameBack) {
    // A device that moves only 20 bytes, with stale bytes left in the area after them.
    controller.device = [this](const ScsiRequest& r) {
        ScsiAnswer a = disk(r);
        if (r.opcode() == 0x12) {
            // The product text begins at byte 16, so 20 bytes carry four characters of it and
            // nothing of the fields at 32, 36 and 114. 0x0045 is the underrun status.
            a.transferCount = 20;
            a.iocStatus = 0x0045;
        }
        return a;
    };
    DeviceInquiry device(0, 0, 3);
    EXPECT_EQ(device.getVendor(), "ACME    ");
    EXPECT_EQ(device.getProduct(), "FAST");
    EXPECT_EQ(device.getFirmwareLevel(), "");
    EXPECT_EQ(device.getSerialNumber(), "");
    EXPECT_EQ(device.getFruNumber(), "");
}

TEST_F(DeviceInquiryTest, UnitAttentionCostsOneAttemptAndThreeIsTheLimit) {
    disk.checkConditions = 1;
    DeviceInquiry once(0, 0, 3);
    EXPECT_TRUE(once.isValid());
    EXPECT_EQ(once.getDeviceState(), 129);
    EXPECT_EQ(once.getCapacity(), 8912895u);

    controller.scsiRequests.clear();
    disk.checkConditions = 100;
    // Target 3 has a stored serial by now, so target 4 is used: its empty serial at the end shows
    // that a drive which never became ready is not recorded.
    DeviceInquiry never(0, 0, 4);
    EXPECT_FALSE(never.isValid());
    EXPECT_EQ(never.getDeviceState(), 8);
    EXPECT_EQ(never.getResult().getSCSIStatus(), 2);
    EXPECT_EQ(never.getResult().getSenseKey(), 6);
    // INQUIRY and three READ CAPACITY; no partition check, no SMART set-up.
    ASSERT_EQ(controller.scsiRequests.size(), 4u);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(controller.scsiRequests[i].opcode(), 0x25);
    EXPECT_EQ(getKnownSerial(0, 0, 4), "");
}

TEST_F(DeviceInquiryTest, PartitionTypesOfTheBootRecord) {
    struct Case {
        int entry;
        uint8_t type;
        uint8_t status;
        bool os;
        bool gpt;
    };
    for (const Case& c : {Case{0, 0x07, 0, true, false}, Case{0, 0xEE, 0, true, true}, Case{3, 0x83, 0, true, false},
                          Case{-1, 0, 0, false, false}, Case{0, 0xEE, 0x02, false, false}}) {
        // The disk is shared by the cases. Without the clearing, the type left in entry 3 would
        // turn up in the case that has no entry.
        std::fill(disk.sector0.begin(), disk.sector0.end(), 0);
        disk.sectorStatus = c.status;
        // Entries start at byte 446 and keep their type in their fifth byte, so entry 3 has it at
        // 450 + 48 = 498.
        if (c.entry >= 0)
            disk.sector0[450 + 16 * c.entry] = c.type;
        disk.sector0[510] = 0x55;
        DeviceInquiry device(0, 0, 3);
        EXPECT_EQ(device.hasOSPartition(), c.os) << int(c.type);
        EXPECT_EQ(device.hasGPTPartition(), c.gpt) << int(c.type);
    }
}

TEST_F(DeviceInquiryTest, NewDriveSetsUpSmartOnceAndAgainForAnotherSerial) {
    // A flag left by an earlier drive must not be charged to a new one: the serial is unknown
    // here, so the inquiry clears the flag and sets SMART up.
    setPfaFlag(0, 0, 3, 1);
    {
        DeviceInquiry first(0, 0, 3);
        EXPECT_FALSE(first.getPfaError());
    }
    EXPECT_EQ(disk.smartSenses, 1);
    EXPECT_EQ(getPfaFlag(0, 0, 3), 0u);
    // Header cleared, PS cleared, DEXCPT cleared with EWASC kept, MRIE 6 with the high bits kept.
    std::vector<uint8_t> expected(24, 0);
    expected[12] = 0x1C;
    expected[13] = 0x0A;
    expected[14] = 0x10;
    expected[15] = 0xF6;
    EXPECT_EQ(disk.smartSelect, expected);

    setPfaFlag(0, 0, 3, 1);  // the event log saw a SMART trip
    // The serial matches the stored one, so set-up is skipped, which leaves the flag to be
    // reported.
    DeviceInquiry again(0, 0, 3);
    EXPECT_EQ(disk.smartSenses, 1);
    EXPECT_TRUE(again.getPfaError());

    // Another serial at the same address means another drive, so set-up runs again and the old
    // trip is dropped.
    std::memcpy(&disk.inquiry[36], "SER00002", 8);
    DeviceInquiry replaced(0, 0, 3);
    EXPECT_EQ(disk.smartSenses, 2);
    EXPECT_FALSE(replaced.getPfaError());
    EXPECT_EQ(getKnownSerial(0, 0, 3), "SER00002");
}

TEST_F(DeviceInquiryTest, BusyTapeDriveKeepsItsType) {
    disk.inquiry = Disk::inquiryData(0x01, 0x00, "TAPECO  ", "DAT72", "0001", "");
    {
        DeviceInquiry first(0, 0, 5);
        EXPECT_EQ(first.getDeviceType(), 1);
        EXPECT_EQ(first.getVendor(), "TAPECO  ");
        EXPECT_EQ(first.getBusWidth(), 8);
        EXPECT_FALSE(first.isValid());
        EXPECT_EQ(first.getDeviceState(), 8);
        EXPECT_EQ(controller.scsiRequests.size(), 1u);  // a tape drive gets INQUIRY only
    }
    // A BUSY INQUIRY brings no type, so it comes from the table entry the first object left. The
    // texts and the width are not remembered: the width reads 32 instead of 8.
    disk.inquiryStatus = 0x08;
    DeviceInquiry busy(0, 0, 5);
    EXPECT_EQ(busy.getDeviceType(), 1);
    EXPECT_EQ(busy.getVendor(), "");
    EXPECT_EQ(busy.getProduct(), "");
    EXPECT_EQ(busy.getBusWidth(), 32);

    // No entry exists for target 6 and the table answers 0, the same number as a disk; validity
    // and state have to tell the difference.
    DeviceInquiry neverSeen(0, 0, 6);
    EXPECT_EQ(neverSeen.getDeviceType(), 0);
    EXPECT_FALSE(neverSeen.isValid());
    EXPECT_EQ(neverSeen.getDeviceState(), 8);
}

TEST_F(DeviceInquiryTest, RaidDiskStatesAndSkippedChecks) {
    struct Case {
        uint8_t hotSparePool;
        uint8_t state;
        int checkConditions;
        int deviceState;
    };
    // With hot spare pool 0, states 0 and 4 give 137 and state 1 gives 8. In a pool, state 0 gives
    // 133 and state 3 gives 4. A drive that stays in CHECK CONDITION ends at 8 or, as a spare, at
    // 4.
    for (const Case& c : {Case{0, 0, 0, 137}, Case{0, 4, 0, 137}, Case{0, 1, 0, 8}, Case{1, 0, 0, 133},
                          Case{1, 3, 0, 4}, Case{1, 0, 100, 4}, Case{0, 0, 100, 8}}) {
        controller.physDisks = {{3, 0, 7}};
        controller.diskPages[7] = kelpra::test::physDiskPage(7, 3, 0, c.hotSparePool, c.state, 2);
        controller.scsiRequests.clear();
        disk.checkConditions = c.checkConditions;
        DeviceInquiry device(0, 0, 3);
        EXPECT_EQ(device.getDeviceState(), c.deviceState) << int(c.hotSparePool) << "/" << int(c.state);
        EXPECT_EQ(device.getPhysDiskNum(), 7u);
        EXPECT_TRUE(device.getPfaError());  // SmartCount 2
        for (const ScsiRequest& r : controller.scsiRequests) {
            EXPECT_EQ(r.function, 0x16);  // no sector read, no SMART set-up
            EXPECT_EQ(r.target, 7);
        }
    }
    EXPECT_EQ(getKnownSerial(0, 0, 3), "");
}

TEST_F(DeviceInquiryTest, ConstructionAndDestructionLines) {
    debugMask = TraceBit::kConstruct | TraceBit::kDestruct;
    kelpra::test::captureStderr();
    { DeviceInquiry device(1, 0, 3); }
    const std::string out = kelpra::test::capturedStderr();
    const size_t base = out.find(
        "Constructing Win32MPICommand command\n"
        "Constructing DirectCDB command, adapterID=1, bus=0, scsiID=3\n");
    const size_t derived = out.find("Constructing DeviceInquiry command, adapterID=1, bus=0, scsiID=3\n");
    ASSERT_NE(base, std::string::npos);
    ASSERT_NE(derived, std::string::npos);
    EXPECT_LT(base, derived);
    const std::string destruction =
        "Destructing DeviceInquiry command\nDestructing DirectCDB command\n"
        "Destructing Win32MPICommand command\nDestructing Win32Command\n";
    EXPECT_EQ(out.rfind(destruction), out.size() - destruction.size());
}

TEST_F(DeviceInquiryTest, EachCommandIsJudgedOnceInTheTrace) {
    debugMask = TraceBit::kReply;
    kelpra::test::captureStderr();
    DeviceInquiry device(0, 0, 3);
    const std::string out = kelpra::test::capturedStderr();
    size_t judged = 0;
    for (size_t at = out.find("Command is OK\n"); at != std::string::npos; at = out.find("Command is OK\n", at + 1))
        ++judged;
    // INQUIRY, READ CAPACITY, two MODE SENSE, sector 0, and the SMART MODE SENSE and MODE SELECT.
    EXPECT_EQ(controller.scsiRequests.size(), 7u);
    EXPECT_EQ(judged, controller.scsiRequests.size());
}

TEST_F(DeviceInquiryTest, SmartSetUpTraces) {
    debugMask = TraceBit::kRequest | TraceBit::kReply;
    kelpra::test::captureStderr();
    DeviceInquiry device(0, 0, 3);
    const std::string out = kelpra::test::capturedStderr();
    EXPECT_NE(out.find("pSmartPage->PageCode = 1c\npSmartPage->PageLength = a\npSmartPage->DExcpt = 1\n"
                       "pSmartPage->EWasc = 1\npSmartPage->MRIE = 9\nOutput buffer:\nBuffer[0] - 0000001c\n"),
              std::string::npos);
    EXPECT_NE(out.find("pSmartPagetmp->PageCode = 1c\npSmartPagetmp->PageLength = a\npSmartPagetmp->DExcpt = 0\n"
                       "pSmartPagetmp->EWasc = 1\npSmartPagetmp->MRIE = 6\n"),
              std::string::npos);
    EXPECT_NE(out.find("ret.iReturnCode = 0 \nret.iAPIReturnCode = 0 \nret.iIOCTLReturnCode = 0 \n"
                       "ret.iIOCStatus = 0 \nret.ulIOCLogInfo = 0 \nret.iSCSIState = 0 \nret.iSCSIStatus = 0 \n"
                       "ret.iSenseDataErrorCode = 0 \nret.iSenseKey = 0 \nret.iSenseCode = 0 \n"),
              std::string::npos);
}

}  // namespace
