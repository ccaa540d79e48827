// The IR classes over a fixture controller that serves hand-made pages: counts that claim
// more entries than a page carries, sizes at the edge of 32 bits, and the progress rules.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ir/IRAdapter.h"
#include "ir/IRBasicArray.h"
#include "ir/IRBasicLogicalDrive.h"
#include "ir/IRConfig.h"
#include "ir/IRSCSIChannel.h"
#include "ir/VolumeBuilder.h"
#include "lib/Progress.h"
#include "lib/Trace.h"
#include "model/Array.h"
#include "model/Chunk.h"
#include "model/PhysicalDevice.h"
#include "model/TapeDrive.h"
#include "mpi/IOCPage4.h"
#include "mpi/PortTable.h"
#include "lib/DeviceTables.h"
#include "tests/support/MpiFixtures.h"
#include "tests/support/CapturedOutput.h"

using namespace kelpra::test;

namespace {

constexpr uint8_t kFunctionConfig = 0x04;
constexpr uint8_t kFunctionRaidAction = 0x15;
constexpr uint8_t kTypeIOC = 0x01;
constexpr uint8_t kTypeRaidVolume = 0x08;
constexpr uint8_t kTypeRaidPhysDisk = 0x0A;

// A controller that serves configuration pages by (type, number), answers RAID actions
// with a progress indicator, and answers every other request with success and no data.
struct PageController {
    // Keyed by page type, then page number. The page address is not part of the key, so one served
    // page answers for whichever volume or disk is asked about.
    std::map<std::pair<uint8_t, uint8_t>, PageServer> pages;
    // Two 64-bit counts as 32-bit words, low half first: words 0 and 1 hold the total, words 2 and
    // 3 what remains.
    uint32_t indicator[4] = {};

    // Serving the same type and number again replaces the earlier page, so one test can step
    // through several pages.
    void serve(uint8_t type, uint8_t number, std::vector<uint8_t> page, int words = -1) {
        PageServer& server = pages[{type, number}];
        server.page = std::move(page);
        server.pageLengthWords = words;
    }

    // Returns the transport result, which is 0 for whatever this function answers itself. A
    // missing page is reported through the status in the reply, so callers see a request that went
    // through and was refused.
    uint32_t operator()(unsigned port, uint8_t* buffer, uint32_t size) {
        const uint8_t* frame = buffer + wire::kFrame;
        if (frame[3] == kFunctionConfig) {
            auto it = pages.find({frame[23], frame[22]});
            if (it != pages.end())
                return it->second(port, buffer, size);
            answerStatus(buffer, 0x0022);  // no such page
            return 0;
        }
        // Read before answerStatus writes, because the request frame lies in the same buffer as
        // the reply.
        const bool raidAction = frame[3] == kFunctionRaidAction;
        answerStatus(buffer, 0);
        if (raidAction) {
            // The four words fill bytes 24 to 39 of the reply. They go in after answerStatus, so
            // nothing it writes can replace them.
            for (int i = 0; i < 4; ++i) put32At(buffer + wire::kReply + 24 + 4 * i, indicator[i]);
        }
        return 0;
    }
};

// Gives each test clean process-wide tables, a machine that routes every request to the page
// controller, and an adapter to hang objects on. Members are destroyed in reverse order, so the
// adapter goes first, while the machine scope and the controller it may still reach exist.
class FixtureController : public testing::Test {
public:
    void SetUp() override {
        resetDeviceTables();
        clearPortTable();
        machine->handler = [this](unsigned port, uint8_t* buffer, uint32_t size) {
            return controller(port, buffer, size);
        };
    }
    void TearDown() override {
        // Tests attach their configurations and channels with new and never delete them; this
        // releases them while the fixture machine is still installed.
        adapter.deleteChildren();
        resetDeviceTables();
    }

    PageController controller;
    std::shared_ptr<FixtureMachine> machine = std::make_shared<FixtureMachine>();
    MachineScope scope{machine};
    IRAdapter adapter{48, 0, 0, "", "", "", 255, true, 2, 2, 0, 1, 15, 6, 4, 6, 0, "0123456789abcdef"};
};

// IOC page 4: ActiveSEP, MaxSEP and (target, bus) entries.
std::vector<uint8_t> sepPage(uint8_t active, uint8_t max, const std::vector<std::pair<uint8_t, uint8_t>>& seps) {
    // Eight bytes of header and four per entry; the length in byte 1 counts 32-bit words, so one
    // entry gives 12 bytes and a length of 3. The two counts are stored as passed, whatever the
    // number of entries, which lets a test claim more than the page holds.
    std::vector<uint8_t> page(8 + 4 * seps.size(), 0);
    page[0] = 0;
    page[1] = static_cast<uint8_t>(page.size() / 4);
    page[2] = 4;
    page[3] = kTypeIOC;
    page[4] = active;
    page[5] = max;
    for (size_t i = 0; i < seps.size(); ++i) {
        page[8 + 4 * i] = seps[i].first;
        page[9 + 4 * i] = seps[i].second;
    }
    return page;
}

// Builds the device for a target on a temporary channel and returns its class name, or "none" if
// nothing was built. The name is copied into a static buffer before the device is deleted, so the
// result holds only until the next call: compare it at once, as the tests do.
const char* kindAt(FixtureController& test, int target, const IOCPage4& seps) {
    IRSCSIChannel channel(&test.adapter, 0, 7, -1);
    static char kind[32];
    PhysicalDevice* device = buildDevice(target, &channel, &test.adapter, &seps);
    std::snprintf(kind, sizeof kind, "%s", device != nullptr ? device->getClassName() : "none");
    delete device;
    return kind;
}

TEST_F(FixtureController, EnclosureListIsReadOnlyAsFarAsThePageGoes) {
    // ActiveSEP claims three processors, the page carries one (target 8): target 0 must not be
    // taken for an enclosure from the zeros past the page.
    controller.serve(kTypeIOC, 4, sepPage(3, 3, {{8, 0}}));
    const IOCPage4 claimsMore(0);
    ASSERT_TRUE(claimsMore.isOK());
    EXPECT_STREQ(kindAt(*this, 0, claimsMore), "IRHardDrive");
    EXPECT_STREQ(kindAt(*this, 8, claimsMore), "IREnclosure");

    // Of ActiveSEP 2 and MaxSEP 1 the smaller counts.
    controller.serve(kTypeIOC, 4, sepPage(2, 1, {{8, 0}, {9, 0}}));
    const IOCPage4 smallerMax(0);
    // Both targets are in the page, but min(2, 1) = 1 entry counts: target 8 is found, and target
    // 9 falls back to a hard drive.
    EXPECT_STREQ(kindAt(*this, 8, smallerMax), "IREnclosure");
    EXPECT_STREQ(kindAt(*this, 9, smallerMax), "IRHardDrive");

    // An enclosure on another bus is not this target.
    controller.serve(kTypeIOC, 4, sepPage(1, 1, {{8, 1}}));
    const IOCPage4 otherBus(0);
    EXPECT_STREQ(kindAt(*this, 8, otherBus), "IRHardDrive");
}

// RAID volume page 0 with `members` entries of (map, num) and a NumPhysDisks of `claimed`.
std::vector<uint8_t> volumePage(uint8_t type, uint32_t maxLBA, uint8_t claimed,
                                const std::vector<std::pair<uint8_t, uint8_t>>& members) {
    // Member k starts at byte 40 + 4k, with its map at offset 2 and its number at offset 3. Two
    // members make 48 bytes, or 12 words. The claimed count in byte 36 is independent of that
    // length.
    std::vector<uint8_t> page(40 + 4 * members.size(), 0);
    page[1] = static_cast<uint8_t>(page.size() / 4);
    page[3] = kTypeRaidVolume;
    page[7] = type;
    page[8] = 0x01;  // enabled
    put32At(&page[16], maxLBA);
    page[36] = claimed;
    for (size_t k = 0; k < members.size(); ++k) {
        page[42 + 4 * k] = members[k].first;
        page[43 + 4 * k] = members[k].second;
    }
    return page;
}

std::vector<uint8_t> physDiskPage(uint8_t id) {
    std::vector<uint8_t> page(120, 0);
    page[1] = 30;
    page[3] = kTypeRaidPhysDisk;
    page[4] = id;
    return page;
}

// A size of -1 means that no array was built, which no expected size can be confused with. The two
// vectors run in parallel, one element per chunk.
struct BuiltVolume {
    int32_t size = -1;
    std::vector<int32_t> chunkSectors;
    std::vector<int32_t> chunkReserved;
};

// Runs buildVolume on a fresh configuration and copies out the figures the tests compare. The
// adapter takes the configuration as a child, so it lives until TearDown. The walk goes from
// configuration to array, to the array's first child, to the chunks below it.
BuiltVolume build(FixtureController& test) {
    auto* config = new IRConfig(0);
    test.adapter.addChild(config);
    const uint8_t entry[8] = {0, 0, 0, 0, 2, 0, 0, 0};  // target 0, bus 0, mirroring, active
    buildVolume(&test.adapter, config, entry, 0);
    BuiltVolume built;
    if (config->getChildCount() == 0)
        return built;
    auto* array = static_cast<Array*>(config->getChild(0));
    built.size = array->getSize();
    for (RaidObject* child : array->getChild(0)->getChildren()) {
        built.chunkSectors.push_back(static_cast<Chunk*>(child)->getNumSectors());
        built.chunkReserved.push_back(static_cast<Chunk*>(child)->getReserved());
    }
    return built;
}

TEST_F(FixtureController, VolumeChunksStopAtTheEndOfThePage) {
    controller.serve(kTypeRaidPhysDisk, 0, physDiskPage(3));
    // NumPhysDisks 4, two member entries in the page.
    controller.serve(kTypeRaidVolume, 0, volumePage(2, 2047, 4, {{1, 0}, {2, 1}}));
    const BuiltVolume claimsMore = build(*this);
    // MaxLBA is the last block, so 2047 means 2048 sectors of 512 bytes, which is 1 MB.
    EXPECT_EQ(claimsMore.size, 1);
    EXPECT_EQ(claimsMore.chunkSectors, (std::vector<int32_t>{2048, 2048}));
    // The reserved values are the members' map bytes, 1 and 2. Entries three and four would start
    // at byte 48, just past the page, and must not add chunks.
    EXPECT_EQ(claimsMore.chunkReserved, (std::vector<int32_t>{1, 2}));
}

TEST_F(FixtureController, VolumeWithoutMembersHasNoChunks) {
    controller.serve(kTypeRaidPhysDisk, 0, physDiskPage(3));
    controller.serve(kTypeRaidVolume, 0, volumePage(2, 2047, 0, {}));
    const BuiltVolume empty = build(*this);
    // The size comes from MaxLBA alone, so it stays 1 MB without any member.
    EXPECT_EQ(empty.size, 1);
    EXPECT_TRUE(empty.chunkSectors.empty());
}

TEST_F(FixtureController, LargestVolumeKeepsItsSize) {
    // MaxLBA 0xFFFFFFFF: 2^32 sectors, 2097152 MB; a 32-bit MaxLBA + 1 would make it 0.
    controller.serve(kTypeRaidPhysDisk, 0, physDiskPage(3));
    controller.serve(kTypeRaidVolume, 0, volumePage(2, 0xFFFFFFFFu, 2, {{1, 0}, {2, 1}}));
    const BuiltVolume largest = build(*this);
    EXPECT_EQ(largest.size, 2097152);
    // 2^32 sectors do not fit 32 bits. The count is held at 0xFFFFFFFF, which reads as -1 in a
    // signed field, where wrapping would give 0.
    EXPECT_EQ(largest.chunkSectors, (std::vector<int32_t>{-1, -1})) << "the 32-bit field saturates";
}

// IOC page 2 with the given (flags, type) volume entries.
std::vector<uint8_t> iocPage2(const std::vector<std::pair<uint8_t, uint8_t>>& volumes) {
    // Twelve bytes of header and eight per volume. The pairs are given as (flags, type), but in
    // the entry the type comes first, at byte 4, and the flags follow at byte 5. The volume's ID
    // is its index in the list.
    std::vector<uint8_t> page(12 + 8 * volumes.size(), 0);
    page[1] = static_cast<uint8_t>(page.size() / 4);
    page[2] = 2;
    page[3] = kTypeIOC;
    page[8] = static_cast<uint8_t>(volumes.size());
    page[9] = 2;
    for (size_t i = 0; i < volumes.size(); ++i) {
        page[12 + 8 * i] = static_cast<uint8_t>(i);  // VolumeID
        page[12 + 8 * i + 4] = volumes[i].second;
        page[12 + 8 * i + 5] = volumes[i].first;
    }
    return page;
}

struct ProgressCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    uint8_t volumeType;
    uint32_t maxLBA;
    uint64_t total;
    uint64_t remaining;
    uint8_t volumeFlags;  // 0x04 resync in progress
    uint8_t volumeState;  // 1 degraded
    int32_t percent;
    int32_t type;
    int32_t status;
};

// The fixture derives from plain testing::Test, so the parameter support is added through
// WithParamInterface.
class ProgressRules : public FixtureController, public testing::WithParamInterface<ProgressCase> {};

// The percentage is the share already done. The type is 15 while blocks remain and 0 once none do.
// Unfinished work has status 48 with the resync flag and 57 without it; finished work has 0, or 57
// if the volume is degraded.
TEST_P(ProgressRules, PercentTypeAndStatus) {
    const ProgressCase& c = GetParam();
    controller.serve(kTypeIOC, 2, iocPage2({{0x08, 2}, {0, c.volumeType}}));  // the first is inactive
    std::vector<uint8_t> volume = volumePage(c.volumeType, c.maxLBA, 0, {});
    volume[8] = static_cast<uint8_t>(0x01 | c.volumeFlags);
    volume[9] = c.volumeState;
    controller.serve(kTypeRaidVolume, 0, volume);
    controller.indicator[0] = static_cast<uint32_t>(c.total);
    controller.indicator[1] = static_cast<uint32_t>(c.total >> 32);
    controller.indicator[2] = static_cast<uint32_t>(c.remaining);
    controller.indicator[3] = static_cast<uint32_t>(c.remaining >> 32);

    Progress progress;
    ASSERT_EQ(adapter.getProgress(progress).GetReturnCode(), 0);
    // The inactive volume 0 must be skipped, which leaves the second entry, with ID 1.
    EXPECT_EQ(progress.getLogicalDrive(), 1);
    EXPECT_EQ(progress.getPercent(), c.percent);
    EXPECT_EQ(progress.getType(), c.type);
    EXPECT_EQ(progress.getStatus(), c.status);
}

// Type 2 counts against MaxLBA: (4000 - 999) / 4000 gives 75. Type 1 uses the indicator's total:
// (1000 - 250) / 1000 is also 75. More remaining than the total yields 50. Equal indicator counts
// mean 0 percent even for a mirror whose MaxLBA, 999, is below the 1000 remaining, so that case
// has to be decided before MaxLBA comes in. In largeCounts both low words are 0, so only the high
// words, 256 and 64, carry the 75 percent.
INSTANTIATE_TEST_SUITE_P(Adapter, ProgressRules,
                         testing::Values(ProgressCase{"finished", 2, 999, 1000, 0, 0, 0, 100, 0, 0},
                                         ProgressCase{"finishedDegraded", 2, 999, 1000, 0, 0, 1, 100, 0, 57},
                                         ProgressCase{"notAdvancedResyncing", 2, 999, 1000, 1000, 0x04, 1, 0, 15, 48},
                                         ProgressCase{"notAdvancedIdle", 1, 999, 1000, 1000, 0, 0, 0, 15, 57},
                                         ProgressCase{"enhancedMirrorUsesTotalBlocks", 1, 5000, 1000, 250, 0x04, 1, 75,
                                                      15, 48},
                                         ProgressCase{"mirrorUsesMaxLBA", 2, 4000, 1000, 1000 - 1, 0x04, 1, 75, 15, 48},
                                         ProgressCase{"remainingPastTotal", 1, 999, 1000, 2000, 0x04, 1, 50, 15, 48},
                                         ProgressCase{"largeCounts", 0, 0, 1ull << 40, 1ull << 38, 0, 0, 75, 15, 57},
                                         // A mirror counts against MaxLBA even when it is 0: half done.
                                         ProgressCase{"mirrorWithoutMaxLBA", 2, 0, 1000, 250, 0x04, 1, 50, 15, 48},
                                         ProgressCase{"noTotalAtAll", 1, 0, 0, 5, 0, 0, 50, 15, 57}),
                         [](const testing::TestParamInfo<ProgressCase>& p) { return std::string(p.param.name); });

// Having no active volume is a success, not an error: the stale 33 percent is overwritten and the
// drive number becomes 255. No volume page is served, so the answer must not depend on one.
TEST_F(FixtureController, ProgressWithoutActiveVolume) {
    controller.serve(kTypeIOC, 2, iocPage2({{0x08, 2}}));
    Progress progress;
    progress.setPercent(33);
    ASSERT_EQ(adapter.getProgress(progress).GetReturnCode(), 0);
    EXPECT_EQ(progress.getLogicalDrive(), 255);
    EXPECT_EQ(progress.getPercent(), 0);
    EXPECT_EQ(progress.getType(), 0);
    EXPECT_EQ(progress.getStatus(), 57);
}

TEST_F(FixtureController, ProgressReleasesEachCommandAfterItsLine) {
    controller.serve(kTypeIOC, 2, iocPage2({{0, 2}}));
    controller.serve(kTypeRaidVolume, 0, volumePage(2, 999, 0, {}));
    debugMask = TraceBit::kNew | TraceBit::kDelete | TraceBit::kDestruct;
    kelpra::test::captureStderr();
    Progress progress;
    const Ret answer = adapter.getProgress(progress);
    const std::string lines = kelpra::test::capturedStderr();
    // The mask is global, so it is cleared before the first assertion; a failing ASSERT leaves the
    // test at once and would otherwise keep tracing on for later tests.
    debugMask = 0;
    ASSERT_EQ(answer.GetReturnCode(), 0);
    // Searching for both lines as one string also checks that the destructor's line directly
    // follows the delete line.
    const auto action = lines.find("delete RaidAction\nDestructing RaidAction command\n");
    const auto volume = lines.find("delete RaidVolumePage0\nDestructing RaidVolumePage0 command\n");
    ASSERT_NE(action, std::string::npos) << lines;
    ASSERT_NE(volume, std::string::npos) << lines;
    EXPECT_LT(lines.find("new RaidAction\n"), lines.find("new RaidVolumePage0\n"));
    EXPECT_LT(action, volume);
}

// Output is written only when the whole read succeeds: after a failure at either page the caller's
// 33 percent is still there.
TEST_F(FixtureController, ProgressWithoutPagesLeavesProgressAlone) {
    Progress progress;
    progress.setPercent(33);
    EXPECT_EQ(adapter.getProgress(progress).GetReturnCode(), -5);  // no IOC page 2
    controller.serve(kTypeIOC, 2, iocPage2({{0, 2}}));
    EXPECT_EQ(adapter.getProgress(progress).GetReturnCode(), -5);  // no volume page
    EXPECT_EQ(progress.getPercent(), 33);
}

TEST_F(FixtureController, LogicalDriveIdentifiesOnlyHardDrivesItsChunksName) {
    // The chunk names target 5, where a tape drive now sits: nothing to identify.
    auto* channel = new IRSCSIChannel(&adapter, 0, 7, -1);
    adapter.addChild(channel);
    channel->addChild(new TapeDrive(&adapter, channel, 5, "VEXA", "VXT-400", "", "2.10", ""));
    auto* config = new IRConfig(0);
    adapter.addChild(config);
    auto* array = new IRBasicArray(&adapter, 0, 1, 0, 0, 5);
    config->addChild(array);
    auto* drive = new IRBasicLogicalDrive(&adapter, array, 0, 3, 1, 1, 1, false, 0, true);
    array->addChild(drive);
    drive->addChild(new Chunk(0, 5, 0, 2048, 1));
    drive->addChild(new Chunk(0, 6, 0, 2048, 2));  // and target 6 holds nothing

    EXPECT_EQ(drive->identify(true).GetReturnCode(), -9);
    // The request list is not cleared before identify, so this also shows that building the tree
    // sent nothing.
    EXPECT_TRUE(machine->requests.empty());
}

}  // namespace
