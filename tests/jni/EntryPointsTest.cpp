// The native methods' argument and output rules, seen through the real library over a fresh
// copy of the emulated lab: what each method hands on shows in the machine's state, its
// request log or the answer's codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "emulator/Emulator.h"
#include "emulator/wire/Mpi.h"
#include "jni/NativeMethods.h"
#include "ops/RaidLib.h"
#include "lib/Trace.h"
#include "mpi/Event.h"
#include "mpi/PortTable.h"
#include "lib/DeviceTables.h"
#include "tests/jni/JavaVM.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/LibraryState.h"
#include "tests/support/LoggedLab.h"
#include "tests/support/CapturedOutput.h"

namespace {

namespace emu = kelpra::emu;
using kelpra::test::JavaTest;
using kelpra::test::MachineScope;
using kelpra::test::resetProcessTables;

#define NATIVE(name) Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_##name

// The SCSI port of the lab's first controller (adapter 0), which has the enclosure.
constexpr unsigned kPort0 = 1;
constexpr uint32_t kSlotIdentify = 0x00020000;
constexpr uint8_t kFunctionRaidAction = 0x15;

class EntryPointTest : public JavaTest {
protected:
    void SetUp() override {
        JavaTest::SetUp();
        resetProcessTables();
        ASSERT_EQ(codeOf(NATIVE(constructDLL)(env, nullptr)), 0);
        ASSERT_NE(raidLib, nullptr);
        self = newObject("TextFields");
        ASSERT_EQ(codeOf(NATIVE(getControllerConfig)(env, self, nullptr)), 0);
    }
    void TearDown() override {
        if (env != nullptr)
            NATIVE(destructDLL)(env, nullptr);
        resetProcessTables();
        JavaTest::TearDown();
    }

    // The result's return code; the result's local reference is released.
    int32_t codeOf(jobject result) {
        EXPECT_NE(result, nullptr) << "no result object";
        if (result == nullptr)
            return INT32_MIN;
        const int32_t code = getInt(result, "iReturnCode");
        env->DeleteLocalRef(result);
        return code;
    }

    jobject drive(int32_t device) { return newAddr(0, 255, 255, 0, device); }
    jobject controller() { return newAddr(0, 255, 255, 255, 255); }

    // A TAddrCollection of the first controller's devices, in the order given.
    jobject members(std::initializer_list<int32_t> devices) {
        jobject collection = newObject("com/vexa/sysmgt/arraydesk/dataproc/jni/TAddrCollection");
        jclass type = env->GetObjectClass(collection);
        jmethodID add = env->GetMethodID(type, "add",
                                         "(Lcom/vexa/sysmgt/arraydesk/dataproc/jni/TAddr;)"
                                         "Lcom/vexa/sysmgt/arraydesk/dataproc/jni/TAddrCollection;");
        env->DeleteLocalRef(type);
        EXPECT_NE(add, nullptr);
        for (int32_t device : devices) {
            jobject address = drive(device);
            jobject same = env->CallObjectMethod(collection, add, address);
            EXPECT_FALSE(env->ExceptionCheck());
            env->DeleteLocalRef(same);
            env->DeleteLocalRef(address);
        }
        return collection;
    }

    bool identified(int target) { return (machine->slotStatus(kPort0, target) & kSlotIdentify) != 0; }

    std::shared_ptr<emu::EmulatedMachine> machine = kelpra::test::loggedLab();
    MachineScope scope{machine};
    jobject self = nullptr;
};

// The short is sign-extended and kept whole: -1 is not mode 1 (off for a drive), and 0x0103
// is not mode 3 (off for a logical drive).
TEST_F(EntryPointTest, TheShortModeReachesTheLibraryWhole) {
    EXPECT_EQ(codeOf(NATIVE(identifyPhysicalDrive)(env, self, drive(3), jshort{-1})), 0);
    EXPECT_TRUE(identified(3));
    EXPECT_EQ(codeOf(NATIVE(identifyPhysicalDrive)(env, self, drive(3), jshort{1})), 0);
    EXPECT_FALSE(identified(3));

    jobject logicalDrive = newAddr(0, 0, 0, 255, 255);
    EXPECT_EQ(codeOf(NATIVE(identifyPhysicalDrive)(env, self, logicalDrive, jshort{0x0103})), 0);
    EXPECT_TRUE(identified(0) && identified(1));
    EXPECT_EQ(codeOf(NATIVE(identifyPhysicalDrive)(env, self, logicalDrive, jshort{3})), 0);
    EXPECT_FALSE(identified(0) || identified(1));

    EXPECT_EQ(codeOf(NATIVE(identifyPhysicalDrive)(env, self, nullptr, jshort{0})), -2) << "a null address is none";
}

TEST_F(EntryPointTest, AnyBooleanByteButZeroIsTrue) {
    const struct {
        jboolean byte;
        bool expected;
    } cases[] = {{0, false}, {1, true}, {2, true}, {255, true}};
    emu::Controller* first = machine->controller(kPort0);
    ASSERT_NE(first, nullptr);
    for (const auto& c : cases) {
        // Disk 3's caching mode page carries the switch.
        machine->device(kPort0, 3)->writeCache = !c.expected;
        EXPECT_EQ(codeOf(NATIVE(setHardDriveWriteCacheEnable)(env, self, drive(3), c.byte)), 0) << int(c.byte);
        EXPECT_EQ(machine->device(kPort0, 3)->writeCache, c.expected) << int(c.byte);

        // Unattended means the controller does not pause on errors.
        constexpr uint32_t kPause = emu::wire::mpi::iounit2::kFlagPauseOnError;
        first->ioUnit2Current = c.expected ? kPause : 0;
        EXPECT_EQ(codeOf(NATIVE(setAttendanceMode)(env, self, controller(), c.byte)), 0) << int(c.byte);
        EXPECT_EQ((first->ioUnit2Current & kPause) == 0, c.expected) << int(c.byte);
    }
}

// The ints are handed on bit for bit as the library's unsigned level and size, in that order;
// the library's refusal codes tell which argument it saw.
TEST_F(EntryPointTest, CreateLogicalDrivePassesItsIntsBitForBit) {
    const struct {
        jint level;
        jint sizeMB;
        int32_t apiCode;
    } refused[] = {
        {-1, 1000, 2},      // level 0xFFFFFFFF
        {1, -1, 1},         // 0xFFFFFFFF megabytes: past the 32-bit sector count
        {1, INT32_MIN, 1},  // 0x80000000 megabytes
        {1000, 1, 2},       // level and size not swapped
    };
    for (const auto& c : refused) {
        jobject result = NATIVE(createLogicalDrive)(env, self, controller(), c.level, members({3, 4}), c.sizeMB);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(getInt(result, "iReturnCode"), -2) << c.level << " " << c.sizeMB;
        EXPECT_EQ(getInt(result, "iAPIReturnCode"), c.apiCode) << c.level << " " << c.sizeMB;
        env->DeleteLocalRef(result);
    }
    EXPECT_TRUE(machine->volume(kPort0, 3) == nullptr && machine->volume(kPort0, 4) == nullptr);

    // The members keep their order: the volume sits at the first one's target.
    EXPECT_EQ(codeOf(NATIVE(createLogicalDrive)(env, self, controller(), jint{1}, members({4, 3}), jint{1000})), 0);
    const emu::Volume* volume = machine->volume(kPort0, 4);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->maxLba, 1000u * 2048 - 1);
}

TEST_F(EntryPointTest, AnEmptyCollectionIsHandedOnAndAnUnreadableOneIsNot) {
    // The library itself refuses a mirror of no disks: it was handed the empty collection.
    jobject empty = NATIVE(createLogicalDrive)(env, self, controller(), jint{1}, members({}), jint{1000});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(getInt(empty, "iReturnCode"), -2);
    EXPECT_EQ(getInt(empty, "iAPIReturnCode"), 3);

    // getAddr answers null: nothing reaches the library, which would have named a cause.
    jobject unreadable = newObject("RecordingAddrCollection");
    setLong(unreadable, "count", 2);
    machine->clearRequestLog();
    jobject result = NATIVE(createLogicalDrive)(env, self, controller(), jint{1}, unreadable, jint{1000});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(getInt(result, "iReturnCode"), -2);
    EXPECT_EQ(getInt(result, "iAPIReturnCode"), 0);
    EXPECT_TRUE(machine->requestLog().empty());
}

TEST_F(EntryPointTest, TheCountIsWrittenEvenWithoutControllers) {
    jobject holder = newObject("com/vexa/sysmgt/arraydesk/dataproc/jni/TIntHolder");
    setInt(holder, "value", 5);
    EXPECT_EQ(codeOf(NATIVE(getControllerCount)(env, self, holder)), 0);
    EXPECT_EQ(getInt(holder, "value"), 2);

    MachineScope noControllers(nullptr);
    setInt(holder, "value", 5);
    EXPECT_EQ(codeOf(NATIVE(getControllerCount)(env, self, holder)), 0);
    EXPECT_EQ(getInt(holder, "value"), 0);
}

// Texts are written whatever the result: a failed call stores the untouched buffer's "" in
// place of the earlier text.
TEST_F(EntryPointTest, TextOutputsAreWrittenWhateverTheResult) {
    EXPECT_NE(getText(self, "xmlConfigBuffer").find("<Controller "), std::string::npos);

    EXPECT_EQ(codeOf(NATIVE(getDeviceDriverVersion)(env, self, controller())), 0);
    EXPECT_EQ(getText(self, "devicedriverversion"), "1.09.05");
    EXPECT_EQ(codeOf(NATIVE(getDeviceDriverVersion)(env, self, newAddr(200, 255, 255, 255, 255))), -2);
    EXPECT_EQ(getText(self, "devicedriverversion"), "");

    setText(self, "eventsBuffer", nullptr);
    EXPECT_EQ(codeOf(NATIVE(getEvents)(env, self, newAddr(200, 255, 255, 255, 255))), -2);
    EXPECT_EQ(getText(self, "eventsBuffer"), "") << "an empty text is not null";
    EXPECT_EQ(codeOf(NATIVE(getEvents)(env, self, controller())), 0);
    EXPECT_EQ(getText(self, "eventsBuffer").rfind("<EventLog QueueOverrun=", 0), 0u);
}

TEST_F(EntryPointTest, TheResultCarriesTheLibrarysRet) {
    emu::Fault refused;
    refused.kind = emu::Fault::Kind::IocStatus;
    refused.function = kFunctionRaidAction;
    refused.iocStatus = 0x0007;
    refused.logInfo = 0x80000001u;
    machine->addFault(refused);
    jobject result = NATIVE(deleteLogicalDrive)(env, self, newAddr(0, 0, 0, 255, 255));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(getInt(result, "iReturnCode"), -5);
    EXPECT_EQ(getInt(result, "iIOCStatus"), 0x0007);
    EXPECT_EQ(getLong(result, "lIOCLogInfo"), 2147483649LL);
    EXPECT_NE(machine->volume(kPort0, 0), nullptr);
}

TEST_F(EntryPointTest, DestructDLLReleasesTheObjectAndAnswersAllZero) {
    for (int round = 0; round < 2; ++round) {
        jobject result = NATIVE(destructDLL)(env, nullptr);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(raidLib, nullptr);
        for (const char* name :
             {"iReturnCode", "iAPIReturnCode", "iIOCTLReturnCode", "iRetryNumber", "iunSignedReturnValue",
              "iSignedReturnValue", "iIOCStatus", "iSCSIState", "iSCSIStatus", "iSenseDataErrorCode", "iSenseKey",
              "iSenseCode", "iSenseCodeQualifier"})
            EXPECT_EQ(getInt(result, name), 0) << name << " in round " << round;
        EXPECT_EQ(getLong(result, "lIOCLogInfo"), 0);
        env->DeleteLocalRef(result);
    }
}

// A second constructDLL makes a fresh object, starting with the debug mask at 0, and keeps
// the first alive for whoever still holds its pointer; destructDLL destroys both.
TEST_F(EntryPointTest, ASecondConstructDLLKeepsTheFirstObjectAlive) {
    RaidLib* first = raidLib;
    debugMask = TraceBit::kDestruct;
    kelpra::test::captureStderr();
    const int32_t code = codeOf(NATIVE(constructDLL)(env, nullptr));
    const std::string trace = kelpra::test::capturedStderr();
    const uint32_t maskAfter = debugMask;
    debugMask = 0;
    EXPECT_EQ(code, 0);
    EXPECT_NE(raidLib, nullptr);
    EXPECT_NE(raidLib, first);
    EXPECT_EQ(trace.find("Destructing RaidLib\n"), std::string::npos) << trace;
    EXPECT_EQ(maskAfter, 0u);

    // The first object still has the configuration it read; the fresh one has none.
    int count = -1;
    EXPECT_EQ(first->getControllerCount(count).GetReturnCode(), 0);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(first->objectExists(Addr(0)));
    EXPECT_FALSE(raidLib->objectExists(Addr(0)));

    debugMask = TraceBit::kDestruct;
    kelpra::test::captureStderr();
    const int32_t destructed = codeOf(NATIVE(destructDLL)(env, nullptr));
    const std::string released = kelpra::test::capturedStderr();
    debugMask = 0;
    EXPECT_EQ(destructed, 0);
    EXPECT_EQ(raidLib, nullptr);
    std::size_t objects = 0;
    for (std::size_t at = released.find("Destructing RaidLib\n"); at != std::string::npos;
         at = released.find("Destructing RaidLib\n", at + 1))
        ++objects;
    EXPECT_EQ(objects, 2u) << released;
}

// A collection claiming 2^31 - 1 entries is refused with the creation's member-count answer
// before a single address is asked for, and nothing reaches the controller.
TEST_F(EntryPointTest, AnOverlongCollectionIsRefusedUnread) {
    jobject huge = newObject("RecordingAddrCollection");
    setLong(huge, "count", INT32_MAX);
    env->SetObjectField(huge, field(huge, "answer", "Lcom/vexa/sysmgt/arraydesk/dataproc/jni/TAddr;"), drive(3));
    machine->clearRequestLog();
    jobject result = NATIVE(createLogicalDrive)(env, self, controller(), jint{11}, huge, jint{1000});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(getInt(result, "iReturnCode"), -2);
    EXPECT_EQ(getInt(result, "iAPIReturnCode"), 3);
    EXPECT_EQ(getInt(huge, "asked"), 0);
    EXPECT_TRUE(machine->requestLog().empty());

    // The most a creation takes is read whole and handed on: the library names the next check.
    setLong(huge, "count", 6);
    result = NATIVE(createLogicalDrive)(env, self, controller(), jint{11}, huge, jint{0});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(getInt(result, "iAPIReturnCode"), 1) << "no size";
    EXPECT_EQ(getInt(huge, "asked"), 6);
}

}  // namespace
