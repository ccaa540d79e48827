#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ops/RaidLib.h"
#include "lib/Trace.h"
#include "model/Adapter.h"
#include "model/System.h"
#include "ops/SupportedMethods.h"
#include "tests/support/CapturedOutput.h"

namespace {

// The smallest library: it only says which tree it holds.
class PlainLib : public RaidLib {
public:
    // The library owns the tree that a test hangs on it. Children are released before their root,
    // and a test that builds no tree leaves the pointer null.
    ~PlainLib() override {
        if (system != nullptr) {
            system->deleteChildren();
            delete system;
        }
    }
    System* getSystem() const override { return system; }

    // Public so that a test can attach a tree directly, without a buildChildren override.
    System* system = nullptr;
};

class RaidLibTest : public testing::Test {
protected:
    void TearDown() override { debugMask = 0; }
    PlainLib lib;
};

// Wrapping each call with its arguments in one callable lets operations of different signatures
// share a single test body.
struct SlotCase {
    const char* name;
    std::function<Ret(RaidLib&)> call;
};

class DefaultSlotTest : public testing::TestWithParam<SlotCase> {};

TEST_P(DefaultSlotTest, AnswersNotSupportedWithEveryOtherFieldZero) {
    PlainLib lib;
    // The whole Ret is compared, not just GetReturnCode(), so the default answer is checked beyond
    // its code.
    EXPECT_EQ(GetParam().call(lib), Ret(RetCode::kNotSupported));
}

// Which controller is named does not matter here, because the library under test holds no tree to
// look it up in.
const Addr kAny(0);

// The table is kept by hand: a new operation in RaidLib is not covered until it gets a row. The
// name becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    EverySlot, DefaultSlotTest,
    testing::Values(
        SlotCase{"getControllerConfig",
                 [](RaidLib& l) {
                     // A null buffer is enough because the call is expected to be refused, which
                     // leaves nothing to free.
                     char* buffer = nullptr;
                     return l.getControllerConfig(kAny, &buffer);
                 }},
        SlotCase{"getControllerProgress",
                 [](RaidLib& l) {
                     Progress progress;
                     return l.getControllerProgress(kAny, progress);
                 }},
        SlotCase{"getDeviceDriverVersion",
                 [](RaidLib& l) {
                     char* version = nullptr;
                     return l.getDeviceDriverVersion(kAny, &version);
                 }},
        SlotCase{"setPhysicalDeviceState", [](RaidLib& l) { return l.setPhysicalDeviceState(kAny, 8); }},
        SlotCase{"createLogicalDrive",
                 [](RaidLib& l) { return l.createLogicalDrive(kAny, 1, AddrCollection(), 100, 0); }},
        SlotCase{"createAssignedHotSpare", [](RaidLib& l) { return l.createAssignedHotSpare(kAny); }},
        SlotCase{"identifyPhysicalDrive", [](RaidLib& l) { return l.identifyPhysicalDrive(kAny, 1); }},
        SlotCase{"deleteArray", [](RaidLib& l) { return l.deleteArray(kAny); }},
        SlotCase{"deleteLogicalDrive", [](RaidLib& l) { return l.deleteLogicalDrive(kAny); }},
        SlotCase{"resetAdapterRaidConfig", [](RaidLib& l) { return l.resetAdapterRaidConfig(kAny); }},
        SlotCase{"initializeLogicalDrive", [](RaidLib& l) { return l.initializeLogicalDrive(kAny); }},
        SlotCase{"synchronizeArray", [](RaidLib& l) { return l.synchronizeArray(kAny); }},
        SlotCase{"synchronizeLogicalDrive", [](RaidLib& l) { return l.synchronizeLogicalDrive(kAny); }},
        SlotCase{"setAdapterChannelInitID", [](RaidLib& l) { return l.setAdapterChannelInitID(kAny, 6); }},
        SlotCase{"setDeviceTransferSpeed", [](RaidLib& l) { return l.setDeviceTransferSpeed(kAny, 80); }},
        SlotCase{"setHardDriveWriteCacheEnable", [](RaidLib& l) { return l.setHardDriveWriteCacheEnable(kAny, true); }},
        SlotCase{"getHardDriveWriteCacheEnable", [](RaidLib& l) { return l.getHardDriveWriteCacheEnable(kAny); }},
        SlotCase{"setAdapterDefective", [](RaidLib& l) { return l.setAdapterDefective(kAny); }},
        SlotCase{"setAttendanceMode", [](RaidLib& l) { return l.setAttendanceMode(kAny, true); }},
        SlotCase{"deleteAllArrays", [](RaidLib& l) { return l.deleteAllArrays(kAny); }},
        SlotCase{"getEvents",
                 [](RaidLib& l) {
                     std::string events;
                     return l.getEvents(kAny, events);
                 }},
        SlotCase{"unblockLogicalDrive", [](RaidLib& l) { return l.unblockLogicalDrive(kAny); }},
        SlotCase{"enableBatteryBackupCache", [](RaidLib& l) { return l.enableBatteryBackupCache(kAny, true); }},
        SlotCase{"setHostConfigID", [](RaidLib& l) { return l.setHostConfigID(kAny, "host"); }},
        SlotCase{"setMergeGroupID", [](RaidLib& l) { return l.setMergeGroupID(kAny, 3, true); }},
        SlotCase{"setWritePolicy", [](RaidLib& l) { return l.setWritePolicy(kAny, 1); }},
        SlotCase{"setPartnerConfigID", [](RaidLib& l) { return l.setPartnerConfigID(kAny, "partner"); }},
        SlotCase{"setDataScrub", [](RaidLib& l) { return l.setDataScrub(kAny, true); }},
        SlotCase{"hotSwapRebuild", [](RaidLib& l) { return l.hotSwapRebuild(kAny, true); }},
        SlotCase{"scanForDrives", [](RaidLib& l) { return l.scanForDrives(kAny, true); }},
        SlotCase{"clearAdapterRaidConfig", [](RaidLib& l) { return l.clearAdapterRaidConfig(kAny); }},
        SlotCase{"importConfiguration", [](RaidLib& l) { return l.importConfiguration(kAny); }},
        SlotCase{"setStripeSize", [](RaidLib& l) { return l.setStripeSize(kAny, 64); }},
        SlotCase{"clearEventLog", [](RaidLib& l) { return l.clearEventLog(kAny, 0); }}),
    [](const testing::TestParamInfo<SlotCase>& param) { return param.param.name; });

TEST_F(RaidLibTest, OtherDefaults) {
    // Starting from 7 shows that the default writes a zero count even though it reports the call
    // as not supported.
    int count = 7;
    EXPECT_EQ(lib.getControllerCount(count), Ret(RetCode::kNotSupported));
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(lib.getName(), "RaidLib");
    EXPECT_FALSE(lib.supportsMethod("getEvents"));
    // The base claims no method at all, not even the query that is being called.
    EXPECT_FALSE(lib.supportsMethod("supportsMethod"));
    // The default builds nothing, so the tree pointer is still null afterwards.
    lib.buildChildren();
    EXPECT_EQ(lib.getSystem(), nullptr);
}

TEST_F(RaidLibTest, ConstructionClearsTheMaskAndSetDebugMaskReplacesIt) {
    // The fixture's own library was constructed before this line, so only the second construction
    // can clear the mask. Creating a library therefore drops a mask set earlier through another
    // one.
    debugMask = 0x0730;
    PlainLib another;
    EXPECT_EQ(debugMask, 0u);
    another.setDebugMask(0x0020);
    EXPECT_EQ(debugMask, 0x0020u);
    // Replacing, not merging: after 0x0020 and then 0x0800 the mask is 0x0800, where adding bits
    // would give 0x0820.
    another.setDebugMask(0x0800);
    EXPECT_EQ(debugMask, 0x0800u);
}

TEST_F(RaidLibTest, DestructionPrintsNothingOfItsOwn) {
    auto* another = new PlainLib();
    debugMask = 0xFFFFFFFF;
    kelpra::test::captureStderr();
    delete another;
    EXPECT_EQ(kelpra::test::capturedStderr(), "");
}

TEST_F(RaidLibTest, ObjectExistsLooksInTheCachedTree) {
    // With no tree yet the answer is false, so callers may ask before anything has been built.
    EXPECT_FALSE(lib.objectExists(Addr(0)));
    // Ownership passes to the library, whose destructor frees the tree when the fixture goes.
    lib.system = new System();
    lib.system->addChild(new Adapter(48, 0, 0, "b", "f", "d", 255, true, 2, 2, 0, 1, 15, 2, 4));
    EXPECT_TRUE(lib.objectExists(Addr(0)));
    EXPECT_FALSE(lib.objectExists(Addr(1)));
    EXPECT_FALSE(lib.objectExists(Addr()));
    EXPECT_FALSE(lib.objectExists(Addr(0, 2, 1, 0, 255)));  // INVALID
}

// These names are a fixed vocabulary and do not always match the method names:
// getHardDriveWriteCache is claimed, while the slot called getHardDriveWriteCacheEnable is not.
TEST(IRSupportsMethodTest, KnowsExactlyTheIRNames) {
    for (const char* name : {"createLogicalDrive",     "deleteAllArrays",
                             "deleteLogicalDrive",     "getControllerConfig",
                             "getControllerCount",     "getControllerProgress",
                             "getDeviceDriverVersion", "getEvents",
                             "getHardDriveWriteCache", "getSystem",
                             "identifyPhysicalDrive",  "initializeLogicalDrive",
                             "resetAdapterRaidConfig", "setAdapterChannelInitID",
                             "setAdapterDefective",    "setAttendanceMode",
                             "setDeviceTransferSpeed", "setHardDriveWriteCacheEnable",
                             "setPhysicalDeviceState", "supportsMethod",
                             "synchronizeLogicalDrive"})
        EXPECT_TRUE(irSupportsMethod(name)) << name;
    // Matching is exact: a different case, a trailing blank, a missing last letter and an empty
    // name are all refused, as are operations that exist in RaidLib but are not claimed here.
    for (const char* name : {"GetEvents", "deleteArray", "getHardDriveWriteCacheEnable", "", "getEvents ", "getEvent",
                             "synchronizeArray", "unblockLogicalDrive"})
        EXPECT_FALSE(irSupportsMethod(name)) << name;
    // Null is a legal argument and counts as an unknown name.
    EXPECT_FALSE(irSupportsMethod(nullptr));
}

// Holds only while no test run earlier in the same process leaves a library in the global.
TEST(RaidLibGlobalTest, NoLibraryObjectAtLoad) { EXPECT_EQ(raidLib, nullptr); }

}  // namespace
