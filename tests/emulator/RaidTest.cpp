// RAID actions and the state they leave: pages, registry, resync on the test clock, events.
#include <gtest/gtest.h>

#include "tests/emulator/Requests.h"

namespace kelpra::emu::test {
namespace {

namespace cfg = mpi::config;
namespace vol = mpi::volume0;
namespace raid = mpi::raid;

Request action(EmulatedMachine& machine, unsigned port, Request request) {
    EXPECT_EQ(send(machine, port, request), 0u);
    return request;
}

int createPhysDisk(EmulatedMachine& machine, unsigned port, uint8_t target, uint8_t pool = 0) {
    Request r = Request::passThrough(mpi::kFunctionRaidAction, 5, true, mpi::physdisk0::kSize);
    r.frame()[raid::kAction] = raid::kCreatePhysDisk;
    uint8_t* image = r.dataOut();
    image[cfg::kHdrLength] = 30;
    image[cfg::kHdrType] = cfg::kTypeRaidPhysDisk;
    image[mpi::physdisk0::kPhysDiskId] = target;
    image[mpi::physdisk0::kHotSparePool] = pool;
    EXPECT_EQ(send(machine, port, r), 0u);
    return r.iocStatus() == 0 ? r.reply()[raid::kReplyActionData] : -static_cast<int>(r.iocStatus());
}

Request createVolume(EmulatedMachine& machine, unsigned port, uint8_t target, uint8_t type,
                     const std::vector<uint8_t>& members, uint32_t maxLba, uint32_t word = 0) {
    const uint32_t length = vol::kFixedSize + 4 * static_cast<uint32_t>(members.size());
    Request r = Request::passThrough(mpi::kFunctionRaidAction, 5, true, length);
    r.frame()[raid::kAction] = raid::kCreateVolume;
    r.frame()[raid::kVolumeId] = target;
    wire::putLe32(r.frame() + raid::kActionDataWord, word);
    uint8_t* image = r.dataOut();
    image[cfg::kHdrVersion] = 1;
    image[cfg::kHdrLength] = static_cast<uint8_t>(members.size() + 10);
    image[cfg::kHdrType] = cfg::kTypeRaidVolume;
    image[vol::kVolumeId] = target;
    image[vol::kVolumeType] = type;
    wire::putLe16(image + vol::kSettings, 0x000C);
    image[vol::kHotSparePool] = 0xFF;
    wire::putLe32(image + vol::kMaxLba, maxLba);
    image[vol::kNumPhysDisks] = static_cast<uint8_t>(members.size());
    for (size_t k = 0; k < members.size(); ++k) {
        image[vol::kMembers + 4 * k + vol::kMemberMap] =
            type == vol::kTypeMirroring ? static_cast<uint8_t>(k + 1) : static_cast<uint8_t>(k);
        image[vol::kMembers + 4 * k + vol::kMemberNum] = members[k];
    }
    EXPECT_EQ(send(machine, port, r), 0u);
    return r;
}

struct Indicator {
    uint64_t total;
    uint64_t remaining;
};

Indicator indicator(EmulatedMachine& machine, unsigned port, uint8_t target) {
    Request r = action(machine, port, Request::raidAction(raid::kIndicatorStruct, target));
    EXPECT_EQ(r.iocStatus(), 0);
    return {wire::getLe32(r.reply() + 24) | static_cast<uint64_t>(wire::getLe32(r.reply() + 28)) << 32,
            wire::getLe32(r.reply() + 32) | static_cast<uint64_t>(wire::getLe32(r.reply() + 36)) << 32};
}

uint32_t volumeStatus(EmulatedMachine& machine, unsigned port, uint8_t target) {
    Request r = action(machine, port, Request::raidAction(raid::kStatus, target));
    EXPECT_EQ(r.iocStatus(), 0);
    return wire::getLe32(r.reply() + raid::kReplyVolumeStatus);
}

TEST(Raid, NewMirrorResyncsOnTheClockAndKeepsThePrimaryData) {
    auto machine = lab();
    const int first = createPhysDisk(*machine, kPortA, 3);
    const int second = createPhysDisk(*machine, kPortA, 4);
    ASSERT_EQ(first, 3);  // the lowest numbers not in use
    ASSERT_EQ(second, 4);
    const uint32_t maxLba = 1000 * 2048 - 1;
    Request created = createVolume(*machine, kPortA, 3, vol::kTypeMirroring, {3, 4}, maxLba);
    ASSERT_EQ(created.iocStatus(), 0);

    const auto ioc2 = readPage(*machine, kPortA, cfg::kTypeIoc, 2);
    EXPECT_EQ(ioc2[mpi::ioc2::kNumActiveVolumes], 2);
    EXPECT_EQ(ioc2[mpi::ioc2::kVolumes + 8 + mpi::ioc2::kVolId], 3);
    EXPECT_TRUE(machine->openKey("HARDWARE\\DEVICEMAP\\SCSI\\Scsi Port 1\\Scsi Bus 0\\Target Id 3"));
    EXPECT_FALSE(machine->openKey("HARDWARE\\DEVICEMAP\\SCSI\\Scsi Port 1\\Scsi Bus 0\\Target Id 4"));
    EXPECT_EQ(machine->sector(kPortA, 3, 0)[450], 0x07);  // the volume shows the primary's partition

    EXPECT_EQ(volumeStatus(*machine, kPortA, 3),
              (vol::kFlagEnabled | vol::kFlagResyncInProgress) | (vol::kStateDegraded << 8));
    Indicator start = indicator(*machine, kPortA, 3);
    EXPECT_EQ(start.total, maxLba + 1u);
    EXPECT_EQ(start.remaining, start.total);
    machine->advanceClock(1000);
    EXPECT_EQ(indicator(*machine, kPortA, 3).remaining, start.total - 250000);

    const size_t events = machine->controller(kPortA)->events.size();
    machine->advanceClock(60000);
    EXPECT_EQ(indicator(*machine, kPortA, 3).remaining, 0u);
    EXPECT_EQ(volumeStatus(*machine, kPortA, 3), vol::kFlagEnabled);
    const EventRecord& done = machine->controller(kPortA)->events.back();
    EXPECT_EQ(machine->controller(kPortA)->events.size(), events + 1);
    EXPECT_EQ(done.code, mpi::event::kIntegratedRaid);
    EXPECT_EQ(done.data[0], 3);
    EXPECT_EQ(done.data[2], mpi::event::kRaidVolumeStatusChanged);
    const auto disk = readPage(*machine, kPortA, cfg::kTypeRaidPhysDisk, 0, 4);
    EXPECT_EQ(disk[mpi::physdisk0::kStatusFlags] & mpi::physdisk0::kFlagOutOfSync, 0);
}

TEST(Raid, FailedMemberIsReplacedByTheHotSpare) {
    auto machine = lab();
    ASSERT_EQ(action(*machine, kPortA, Request::raidAction(raid::kFailPhysDisk, 0, 1)).iocStatus(), 0);
    const auto volume = readPage(*machine, kPortA, cfg::kTypeRaidVolume, 0, 0);
    EXPECT_EQ(volume[vol::kStatusState], vol::kStateDegraded);
    EXPECT_EQ(volume[vol::kStatusFlags], vol::kFlagEnabled | vol::kFlagResyncInProgress);
    EXPECT_EQ(volume[vol::kMembers + 4 + vol::kMemberNum], 2);  // the spare took the failed disk's place
    const auto failed = readPage(*machine, kPortA, cfg::kTypeRaidPhysDisk, 0, 1);
    EXPECT_EQ(failed[mpi::physdisk0::kStatusState], mpi::physdisk0::kStateFailed);
    EXPECT_EQ(readPage(*machine, kPortA, cfg::kTypeRaidPhysDisk, 0, 2)[mpi::physdisk0::kHotSparePool], 0);

    std::vector<uint8_t> reasons;
    for (const EventRecord& e : machine->controller(kPortA)->events) reasons.push_back(e.data[2]);
    EXPECT_EQ(reasons,
              (std::vector<uint8_t>{mpi::event::kRaidPhysDiskStatusChanged, mpi::event::kRaidVolumeStatusChanged,
                                    mpi::event::kRaidVolumePhysDiskChanged, mpi::event::kRaidVolumeStatusChanged}));

    // The failed disk belongs to no volume now and can be removed from the configuration.
    ASSERT_EQ(action(*machine, kPortA, Request::raidAction(raid::kDeletePhysDisk, 0, 1)).iocStatus(), 0);
    EXPECT_TRUE(machine->openKey("HARDWARE\\DEVICEMAP\\SCSI\\Scsi Port 1\\Scsi Bus 0\\Target Id 1"));
}

TEST(Raid, MirrorWithoutSpareDegradesAndRebuildsWhenTheDiskComesBack) {
    auto machine = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "devices": [{"target": 0, "blocks": 4096}, {"target": 1, "blocks": 4096}],
        "volumes": [{"target": 0, "type": "RAID1", "members": [0, 1]}]}}]})");
    ASSERT_EQ(action(*machine, 0, Request::raidAction(raid::kFailPhysDisk, 0, 1)).iocStatus(), 0);
    EXPECT_EQ(volumeStatus(*machine, 0, 0), vol::kFlagEnabled | (vol::kStateDegraded << 8));
    ASSERT_EQ(action(*machine, 0, Request::raidAction(raid::kPhysDiskOnline, 0, 1)).iocStatus(), 0);
    EXPECT_EQ(volumeStatus(*machine, 0, 0),
              vol::kFlagEnabled | vol::kFlagResyncInProgress | (vol::kStateDegraded << 8));
    machine->advanceClock(1000);
    EXPECT_EQ(volumeStatus(*machine, 0, 0), vol::kFlagEnabled);
    ASSERT_EQ(action(*machine, 0, Request::raidAction(raid::kFailPhysDisk, 0, 0)).iocStatus(), 0);
    ASSERT_EQ(action(*machine, 0, Request::raidAction(raid::kFailPhysDisk, 0, 1)).iocStatus(), 0);
    EXPECT_EQ(volumeStatus(*machine, 0, 0) >> 8, vol::kStateFailed);
}

struct LossCase {
    const char* name;
    std::vector<uint8_t> failed;  // physical disk numbers of a four-member RAID 1E, in member order
    uint8_t state;
};

class EnhancedMirrorLoss : public testing::TestWithParam<LossCase> {};

// Each block lies on two neighbouring members, the last neighbouring the first.
TEST_P(EnhancedMirrorLoss, FailsOnlyWhenTwoNeighboursAreLost) {
    auto machine = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "devices": [{"target": 0, "blocks": 4096}, {"target": 1, "blocks": 4096},
                    {"target": 2, "blocks": 4096}, {"target": 3, "blocks": 4096}],
        "volumes": [{"target": 0, "type": "RAID1E", "members": [0, 1, 2, 3]}]}}]})");
    for (uint8_t num : GetParam().failed)
        ASSERT_EQ(action(*machine, 0, Request::raidAction(raid::kFailPhysDisk, 0, num)).iocStatus(), 0);
    EXPECT_EQ(volumeStatus(*machine, 0, 0) >> 8, GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnhancedMirrorLoss,
                         testing::Values(LossCase{"One", {2}, vol::kStateDegraded},
                                         LossCase{"FirstAndThird", {0, 2}, vol::kStateDegraded},
                                         LossCase{"SecondAndFourth", {1, 3}, vol::kStateDegraded},
                                         LossCase{"Neighbours", {1, 2}, vol::kStateFailed},
                                         LossCase{"LastAndFirst", {3, 0}, vol::kStateFailed},
                                         LossCase{"Three", {0, 1, 2}, vol::kStateFailed}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Raid, DeleteVolumeFreesItsDisksWithTheMirroredData) {
    auto machine = lab();
    Request write = Request::scsiIo(0, {scsi::kWrite10, 0, 0, 0, 0, 9, 0, 0, 1, 0}, 512, true);
    std::fill(write.dataOut(), write.dataOut() + 512, 0x5A);
    ASSERT_EQ(send(*machine, kPortA, write), 0u);
    ASSERT_EQ(
        action(*machine, kPortA, Request::raidAction(raid::kDeleteVolume, 0, 0, raid::kDeletePhysDisks)).iocStatus(),
        0);
    EXPECT_EQ(readPage(*machine, kPortA, cfg::kTypeIoc, 2)[mpi::ioc2::kNumActiveVolumes], 0);
    EXPECT_EQ(readPage(*machine, kPortA, cfg::kTypeIoc, 3)[mpi::ioc3::kNumPhysDisks], 1);  // the hot spare
    EXPECT_EQ(machine->sector(kPortA, 1, 9)[0], 0x5A);
}

struct CreateCase {
    const char* name;
    uint8_t type;
    std::vector<uint8_t> members;  // physical disk numbers; 3 and 4 are free, 2 is the spare
    uint32_t maxLba;
    uint16_t status;
};

class CreateRefusal : public testing::TestWithParam<CreateCase> {};

TEST_P(CreateRefusal, LeavesTheConfigurationAsItWas) {
    auto machine = lab();
    ASSERT_EQ(createPhysDisk(*machine, kPortA, 3), 3);
    ASSERT_EQ(createPhysDisk(*machine, kPortA, 4), 4);
    const CreateCase& c = GetParam();
    Request r = createVolume(*machine, kPortA, 3, c.type, c.members, c.maxLba);
    EXPECT_EQ(r.iocStatus(), c.status);
    EXPECT_EQ(readPage(*machine, kPortA, cfg::kTypeIoc, 2)[mpi::ioc2::kNumActiveVolumes], 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateRefusal,
    testing::Values(CreateCase{"MissingDisk", vol::kTypeMirroring, {3, 9}, 2047, mpi::kStatusInvalidField},
                    CreateCase{"DiskInUse", vol::kTypeMirroring, {3, 1}, 2047, mpi::kStatusInvalidField},
                    CreateCase{"HotSpare", vol::kTypeMirroring, {3, 2}, 2047, mpi::kStatusInvalidField},
                    CreateCase{"SameDiskTwice", vol::kTypeMirroring, {3, 3}, 2047, mpi::kStatusInvalidField},
                    CreateCase{"MirrorOfThree", vol::kTypeMirroring, {3, 4, 2}, 2047, mpi::kStatusInvalidField},
                    CreateCase{"EnhancedOfTwo", vol::kTypeEnhancedMirroring, {3, 4}, 2047, mpi::kStatusInvalidField},
                    CreateCase{"UnknownType", 7, {3, 4}, 2047, mpi::kStatusInvalidField},
                    CreateCase{"LargerThanTheDisks", vol::kTypeMirroring, {3, 4}, 143374744, mpi::kStatusInvalidField}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Raid, LimitsAndRefusals) {
    auto machine = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "maxVolumes": 1, "maxPhysDisks": 3, "capabilities": "0x4",
        "devices": [{"target": 0}, {"target": 1}, {"target": 2}, {"target": 3}, {"target": 5, "type": "tape"}],
        "volumes": [{"target": 0, "type": "RAID1", "members": [0, 1]}]}}]})");
    ASSERT_EQ(createPhysDisk(*machine, 0, 2), 2);
    EXPECT_EQ(createPhysDisk(*machine, 0, 3), -mpi::kStatusInsufficientResources);
    EXPECT_EQ(createPhysDisk(*machine, 0, 5), -mpi::kStatusInvalidField);  // a tape drive
    EXPECT_EQ(createPhysDisk(*machine, 0, 2), -mpi::kStatusInvalidField);  // already a physical disk
    EXPECT_EQ(createVolume(*machine, 0, 2, vol::kTypeMirroring, {2, 0}, 2047).iocStatus(),
              mpi::kStatusInsufficientResources);
    EXPECT_EQ(action(*machine, 0, Request::raidAction(raid::kDeletePhysDisk, 0, 0)).iocStatus(),
              mpi::kStatusInvalidState);
    EXPECT_EQ(action(*machine, 0, Request::raidAction(raid::kStatus, 4)).iocStatus(), mpi::kStatusInvalidField);
    Request unknown = action(*machine, 0, Request::raidAction(0x09));
    EXPECT_EQ(unknown.iocStatus(), mpi::kStatusInvalidField);
    EXPECT_EQ(wire::getLe16(unknown.reply() + raid::kReplyActionStatus), raid::kActionStatusInvalidAction);
}

TEST(Raid, DefaultLabEnhancedMirrorIsUnderWay) {
    auto machine = lab();
    const Indicator now = indicator(*machine, kPortB, 0);
    EXPECT_EQ(now.total, 35843670u * 3 / 2);
    EXPECT_EQ(now.remaining, 40000000u);
    EXPECT_EQ(indicator(*machine, kPortA, 0).remaining, 0u);
}

}  // namespace
}  // namespace kelpra::emu::test
