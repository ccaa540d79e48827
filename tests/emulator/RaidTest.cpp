// RAID actions and the state they leave: pages, registry, resync on the test clock, events.
// Offsets and codes are those of the formats: the RAID Action request (Requests.h), its reply
// (ActionStatus 12, VolumeStatus 20: flags then state, ActionData 24; the progress indicator
// 24-39), the RAID volume page 0 image (type 7, settings 12, pool 14, MaxLBA 16, NumPhysDisks
// 36, members of 4 bytes from 40: map 2, number 3) and the RAID physical disk page 0 image
// (120 bytes: target 4, pool 10, status flags 100 and state 101). Volume states 0 optimal,
// 1 degraded, 2 failed; flags 0x01 enabled, 0x04 resync in progress. Actions 0x00 status,
// 0x01 indicator, 0x02 create volume, 0x03 delete volume, 0x0B online, 0x0D create physical
// disk, 0x0E delete physical disk, 0x0F fail physical disk.
#include <gtest/gtest.h>

#include "tests/emulator/Requests.h"

namespace kelpra::emu::test {
namespace {

// The request is taken by value and handed back answered. The check covers the control call alone:
// a refused action still returns 0 and carries its refusal in IOCStatus, which the caller must
// look at.
Request action(EmulatedMachine& machine, unsigned port, Request request) {
    EXPECT_EQ(send(machine, port, request), 0u);
    return request;
}

// Folds two results into one int: the new disk number from reply byte 24 on success, otherwise the
// negated IOCStatus, so 0x0006 comes back as -6. Zero is a valid disk number, not a failure.
int createPhysDisk(EmulatedMachine& machine, unsigned port, uint8_t target, uint8_t pool = 0) {
    Request r = Request::passThrough(0x15, 5, true, 120);
    r.putFrame({{0, {0x0D}}});
    // The five-word frame ends at buffer byte 36 + 20 = 56, and the image must start right there.
    // Its header length of 30 counts 4-byte words and has to agree with the 120 data bytes named
    // above.
    r.put(36 + 4 * 5, {{0, {0, 30, 0, 0x0A, target}}, {10, {pool}}});  // the page image, header first
    EXPECT_EQ(send(machine, port, r), 0u);
    return r.iocStatus() == 0 ? r.reply()[24] : -static_cast<int>(r.iocStatus());
}

Request createVolume(EmulatedMachine& machine, unsigned port, uint8_t target, uint8_t type,
                     const std::vector<uint8_t>& members, uint32_t maxLba, uint32_t word = 0) {
    const uint32_t length = 40 + 4 * static_cast<uint32_t>(members.size());
    Request r = Request::passThrough(0x15, 5, true, length);
    r.putFrame({{0, {0x02}}, {4, {target}}, {16, Request::le32(word)}});
    const uint32_t image = 36 + 4 * 5;  // the volume page image, after the 5-word frame
    // The page length, members + 10 in 4-byte words, must agree with the byte length above: two
    // members give 12 words and 40 + 8 = 48 bytes.
    r.put(image, {{0, {1, static_cast<uint8_t>(members.size() + 10), 0, 0x08, target, 0, 0, type}},
                  {12, {0x0C, 0x00, 0xFF}},
                  {16, Request::le32(maxLba)},
                  {36, {static_cast<uint8_t>(members.size())}}});
    for (size_t k = 0; k < members.size(); ++k) {
        const uint8_t map = type == 2 ? static_cast<uint8_t>(k + 1) : static_cast<uint8_t>(k);  // a mirror maps 1, 2
        // For the mirror {3, 4} the second entry starts at 56 + 40 + 4 = 100, so its map value 2
        // lands in buffer byte 102 and its disk number 4 in byte 103.
        r.put(image + 40 + 4 * static_cast<uint32_t>(k), {{2, {map, members[k]}}});
    }
    EXPECT_EQ(send(machine, port, r), 0u);
    return r;
}

struct Indicator {
    uint64_t total;
    uint64_t remaining;
};

Indicator indicator(EmulatedMachine& machine, unsigned port, uint8_t target) {
    Request r = action(machine, port, Request::raidAction(0x01, target));
    EXPECT_EQ(r.iocStatus(), 0);
    // Each count comes as two little-endian words, low one first. The high word is widened before
    // the shift, because shifting a 32-bit value by 32 is undefined.
    return {wire::getLe32(r.reply() + 24) | static_cast<uint64_t>(wire::getLe32(r.reply() + 28)) << 32,
            wire::getLe32(r.reply() + 32) | static_cast<uint64_t>(wire::getLe32(r.reply() + 36)) << 32};
}

// Gives flags and state as one word: 0x0105 is enabled and resyncing in the low byte, degraded in
// the next. Callers shift right by 8 to compare the state alone.
uint32_t volumeStatus(EmulatedMachine& machine, unsigned port, uint8_t target) {
    Request r = action(machine, port, Request::raidAction(0x00, target));
    EXPECT_EQ(r.iocStatus(), 0);
    return wire::getLe32(r.reply() + 20);
}

TEST(Raid, NewMirrorResyncsOnTheClockAndKeepsThePrimaryData) {
    auto machine = lab();
    const int first = createPhysDisk(*machine, kPortA, 3);
    const int second = createPhysDisk(*machine, kPortA, 4);
    ASSERT_EQ(first, 3);  // the lowest numbers not in use
    ASSERT_EQ(second, 4);
    const uint32_t maxLba = 1000 * 2048 - 1;
    Request created = createVolume(*machine, kPortA, 3, 2, {3, 4}, maxLba);
    ASSERT_EQ(created.iocStatus(), 0);

    // Byte 8 is the volume count; entries of 8 bytes follow from byte 12, so 12 + 8 is the second
    // volume, and its first byte is the target it answers at.
    const auto ioc2 = readPage(*machine, kPortA, 0x01, 2);
    EXPECT_EQ(ioc2[8], 2);
    EXPECT_EQ(ioc2[12 + 8 + 0], 3);
    EXPECT_TRUE(machine->openKey("HARDWARE\\DEVICEMAP\\SCSI\\Scsi Port 1\\Scsi Bus 0\\Target Id 3"));
    EXPECT_FALSE(machine->openKey("HARDWARE\\DEVICEMAP\\SCSI\\Scsi Port 1\\Scsi Bus 0\\Target Id 4"));
    EXPECT_EQ(machine->sector(kPortA, 3, 0)[450], 0x07);  // the volume shows the primary's partition

    EXPECT_EQ(volumeStatus(*machine, kPortA, 3), (0x01 | 0x04) | (1 << 8));
    Indicator start = indicator(*machine, kPortA, 3);
    EXPECT_EQ(start.total, maxLba + 1u);
    EXPECT_EQ(start.remaining, start.total);
    // A step of 1000 moves 250000 blocks, so at that rate all 2048000 take 8192. The later step of
    // 60000 overshoots and shows that the remainder stops at 0 instead of wrapping.
    machine->advanceClock(1000);
    EXPECT_EQ(indicator(*machine, kPortA, 3).remaining, start.total - 250000);

    const size_t events = machine->controller(kPortA)->events.size();
    machine->advanceClock(60000);
    EXPECT_EQ(indicator(*machine, kPortA, 3).remaining, 0u);
    EXPECT_EQ(volumeStatus(*machine, kPortA, 3), 0x01);
    const EventRecord& done = machine->controller(kPortA)->events.back();
    EXPECT_EQ(machine->controller(kPortA)->events.size(), events + 1);
    EXPECT_EQ(done.code, 0x0Bu);
    EXPECT_EQ(done.data[0], 3);
    EXPECT_EQ(done.data[2], 0x03);
    const auto disk = readPage(*machine, kPortA, 0x0A, 0, 4);
    EXPECT_EQ(disk[100] & 0x01, 0);
}

TEST(Raid, FailedMemberIsReplacedByTheHotSpare) {
    auto machine = lab();
    ASSERT_EQ(action(*machine, kPortA, Request::raidAction(0x0F, 0, 1)).iocStatus(), 0);
    // With a spare at hand the volume is degraded but already resyncing right after the failure;
    // without one, as in the next test, the resync flag stays clear until the disk returns.
    const auto volume = readPage(*machine, kPortA, 0x08, 0, 0);
    EXPECT_EQ(volume[9], 1);
    EXPECT_EQ(volume[8], 0x01 | 0x04);
    EXPECT_EQ(volume[40 + 4 + 3], 2);  // the spare took the failed disk's place
    const auto failed = readPage(*machine, kPortA, 0x0A, 0, 1);
    EXPECT_EQ(failed[101], 3);
    EXPECT_EQ(readPage(*machine, kPortA, 0x0A, 0, 2)[10], 0);

    // Takes the log from the machine's start, not just the tail, and compares it in order, so one
    // extra, missing or swapped event fails the test.
    std::vector<uint8_t> reasons;
    for (const EventRecord& e : machine->controller(kPortA)->events) reasons.push_back(e.data[2]);
    EXPECT_EQ(reasons, (std::vector<uint8_t>{0x08, 0x03, 0x04, 0x03}));

    // The failed disk belongs to no volume now and can be removed from the configuration.
    ASSERT_EQ(action(*machine, kPortA, Request::raidAction(0x0E, 0, 1)).iocStatus(), 0);
    EXPECT_TRUE(machine->openKey("HARDWARE\\DEVICEMAP\\SCSI\\Scsi Port 1\\Scsi Bus 0\\Target Id 1"));
}

TEST(Raid, MirrorWithoutSpareDegradesAndRebuildsWhenTheDiskComesBack) {
    auto machine = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "devices": [{"target": 0, "blocks": 4096}, {"target": 1, "blocks": 4096}],
        "volumes": [{"target": 0, "type": "RAID1", "members": [0, 1]}]}}]})");
    ASSERT_EQ(action(*machine, 0, Request::raidAction(0x0F, 0, 1)).iocStatus(), 0);
    EXPECT_EQ(volumeStatus(*machine, 0, 0), 0x01 | (1 << 8));
    ASSERT_EQ(action(*machine, 0, Request::raidAction(0x0B, 0, 1)).iocStatus(), 0);
    EXPECT_EQ(volumeStatus(*machine, 0, 0), 0x01 | 0x04 | (1 << 8));
    // At the rate seen in the first test, 1000 covers 250000 blocks, far more than the 4096 of
    // these disks, so one step ends the rebuild.
    machine->advanceClock(1000);
    EXPECT_EQ(volumeStatus(*machine, 0, 0), 0x01);
    ASSERT_EQ(action(*machine, 0, Request::raidAction(0x0F, 0, 0)).iocStatus(), 0);
    ASSERT_EQ(action(*machine, 0, Request::raidAction(0x0F, 0, 1)).iocStatus(), 0);
    EXPECT_EQ(volumeStatus(*machine, 0, 0) >> 8, 2);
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
    // No spare is configured, so a failed disk stays lost. The action must succeed even on a
    // failed volume: in case Three, disks 0 and 1 bring it down and disk 2 is still accepted.
    for (uint8_t num : GetParam().failed)
        ASSERT_EQ(action(*machine, 0, Request::raidAction(0x0F, 0, num)).iocStatus(), 0);
    EXPECT_EQ(volumeStatus(*machine, 0, 0) >> 8, GetParam().state);
}

// The neighbour pairs are 0-1, 1-2, 2-3 and 3-0. Losing 0 and 2 leaves one disk of every pair, so
// the volume is degraded; losing 3 and 0 takes both copies of the last pair.
INSTANTIATE_TEST_SUITE_P(Cases, EnhancedMirrorLoss,
                         testing::Values(LossCase{"One", {2}, 1}, LossCase{"FirstAndThird", {0, 2}, 1},
                                         LossCase{"SecondAndFourth", {1, 3}, 1}, LossCase{"Neighbours", {1, 2}, 2},
                                         LossCase{"LastAndFirst", {3, 0}, 2}, LossCase{"Three", {0, 1, 2}, 2}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Raid, DeleteVolumeFreesItsDisksWithTheMirroredData) {
    auto machine = lab();
    Request write = Request::scsiIo(0, {0x2A, 0, 0, 0, 0, 9, 0, 0, 1, 0}, 512, true);
    std::fill(write.dataOut(), write.dataOut() + 512, 0x5A);
    ASSERT_EQ(send(*machine, kPortA, write), 0u);
    ASSERT_EQ(action(*machine, kPortA, Request::raidAction(0x03, 0, 0, 0x00000001)).iocStatus(), 0);
    EXPECT_EQ(readPage(*machine, kPortA, 0x01, 2)[8], 0);
    EXPECT_EQ(readPage(*machine, kPortA, 0x01, 3)[4], 1);  // the hot spare
    // Read from target 1, the second member, although the data was written to target 0: this
    // proves both the mirroring and that the delete left the disk's content alone.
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
    // Disks 3 and 4 have to exist first; without them a case such as SameDiskTwice would be
    // refused for a missing disk and prove nothing about its own rule.
    ASSERT_EQ(createPhysDisk(*machine, kPortA, 3), 3);
    ASSERT_EQ(createPhysDisk(*machine, kPortA, 4), 4);
    const CreateCase& c = GetParam();
    Request r = createVolume(*machine, kPortA, 3, c.type, c.members, c.maxLba);
    EXPECT_EQ(r.iocStatus(), c.status);
    EXPECT_EQ(readPage(*machine, kPortA, 0x01, 2)[8], 1);
}

// A maxLba of 2047 asks for 2048 blocks, small enough that size cannot be the reason for a
// refusal. LargerThanTheDisks asks for block 143374744, one past the last block of disk 3.
INSTANTIATE_TEST_SUITE_P(Cases, CreateRefusal,
                         testing::Values(CreateCase{"MissingDisk", 2, {3, 9}, 2047, 0x0007},
                                         CreateCase{"DiskInUse", 2, {3, 1}, 2047, 0x0007},
                                         CreateCase{"HotSpare", 2, {3, 2}, 2047, 0x0007},
                                         CreateCase{"SameDiskTwice", 2, {3, 3}, 2047, 0x0007},
                                         CreateCase{"MirrorOfThree", 2, {3, 4, 2}, 2047, 0x0007},
                                         CreateCase{"EnhancedOfTwo", 1, {3, 4}, 2047, 0x0007},
                                         CreateCase{"UnknownType", 7, {3, 4}, 2047, 0x0007},
                                         CreateCase{"LargerThanTheDisks", 2, {3, 4}, 143374744, 0x0007}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Raid, LimitsAndRefusals) {
    auto machine = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "maxVolumes": 1, "maxPhysDisks": 3, "capabilities": "0x4",
        "devices": [{"target": 0}, {"target": 1}, {"target": 2}, {"target": 3}, {"target": 5, "type": "tape"}],
        "volumes": [{"target": 0, "type": "RAID1", "members": [0, 1]}]}}]})");
    ASSERT_EQ(createPhysDisk(*machine, 0, 2), 2);
    EXPECT_EQ(createPhysDisk(*machine, 0, 3), -0x0006);
    // This and the next call get 0x0007 although the disk limit is still reached: whether the
    // target can be used is judged before the count.
    EXPECT_EQ(createPhysDisk(*machine, 0, 5), -0x0007);  // a tape drive
    EXPECT_EQ(createPhysDisk(*machine, 0, 2), -0x0007);  // already a physical disk
    // Disk 0 is already a member, yet the answer is 0x0006: the volume limit is judged before the
    // member list.
    EXPECT_EQ(createVolume(*machine, 0, 2, 2, {2, 0}, 2047).iocStatus(), 0x0006);
    EXPECT_EQ(action(*machine, 0, Request::raidAction(0x0E, 0, 0)).iocStatus(), 0x0008);
    EXPECT_EQ(action(*machine, 0, Request::raidAction(0x00, 4)).iocStatus(), 0x0007);
    Request unknown = action(*machine, 0, Request::raidAction(0x09));
    EXPECT_EQ(unknown.iocStatus(), 0x0007);
    EXPECT_EQ(wire::getLe16(unknown.reply() + 12), 1);
}

TEST(Raid, DefaultLabEnhancedMirrorIsUnderWay) {
    auto machine = lab();
    const Indicator now = indicator(*machine, kPortB, 0);
    // Multiplying first matters: 35843670 * 3 / 2 is 53765505, while 3 / 2 alone would be 1 in
    // integer arithmetic.
    EXPECT_EQ(now.total, 35843670u * 3 / 2);
    // An exact value can be expected because lab() switches to the manual clock, so the resync
    // does not move unless a test advances it.
    EXPECT_EQ(now.remaining, 40000000u);
    EXPECT_EQ(indicator(*machine, kPortA, 0).remaining, 0u);
}

}  // namespace
}  // namespace kelpra::emu::test
