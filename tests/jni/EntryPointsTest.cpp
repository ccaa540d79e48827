// The native methods' argument and output rules, seen at the library interface: a RaidLib of
// the test's own stands in as the library object and records what each method hands it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "jni/NativeMethods.h"
#include "lib/RaidLib.h"
#include "tests/jni/JavaVM.h"

namespace {

using kelpra::test::JavaTest;

#define NATIVE(name) Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_##name

// A controller family whose operations record their arguments and answer what they are set to.
class RecordingLib final : public RaidLib {
public:
    System* getSystem() const override { return nullptr; }

    Ret getControllerCount(int&) override { return Ret(0); }  // leaves the count alone
    Ret getControllerConfig(Addr address, char** buffer) override {
        seen = address;
        if (replaceBuffer) {
            std::free(*buffer);
            *buffer = replacement != nullptr ? strdup(replacement) : nullptr;
        }
        return answer;
    }
    Ret getDeviceDriverVersion(Addr address, char** version) override { return getControllerConfig(address, version); }
    Ret identifyPhysicalDrive(Addr address, int m) override {
        seen = address;
        mode = m;
        return answer;
    }
    Ret setHardDriveWriteCacheEnable(Addr, bool enable) override {
        flag = enable;
        return answer;
    }
    Ret setAttendanceMode(Addr, bool unattended) override {
        flag = unattended;
        return answer;
    }
    Ret createLogicalDrive(Addr address, uint32_t l, AddrCollection d, uint32_t s, int f) override {
        seen = address;
        level = l;
        devices = d;
        size = s;
        lastArgument = f;
        return answer;
    }
    Ret getEvents(Addr, std::string& events) override {
        events = eventText;
        return answer;
    }

    Ret answer;
    Addr seen;
    int mode = 0;
    bool flag = false;
    uint32_t level = 0, size = 0;
    int lastArgument = -1;
    AddrCollection devices;
    bool replaceBuffer = false;
    const char* replacement = nullptr;
    std::string eventText;
};

class EntryPointTest : public JavaTest {
protected:
    void SetUp() override {
        JavaTest::SetUp();
        raidLib = &lib;
    }
    void TearDown() override {
        raidLib = nullptr;
        JavaTest::TearDown();
    }

    RecordingLib lib;
};

TEST_F(EntryPointTest, TheShortModeIsSignExtended) {
    jobject result = NATIVE(identifyPhysicalDrive)(env, nullptr, newAddr(0, 255, 255, 0, 2), jshort{-1});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(lib.mode, -1);
    EXPECT_EQ(lib.seen, Addr(0, 255, 255, 0, 2));
    NATIVE(identifyPhysicalDrive)(env, nullptr, nullptr, jshort{3});
    EXPECT_EQ(lib.mode, 3);
    EXPECT_EQ(lib.seen, Addr()) << "a null address is no address";
}

TEST_F(EntryPointTest, AnyBooleanByteButZeroIsTrue) {
    const struct {
        jboolean byte;
        bool expected;
    } cases[] = {{0, false}, {1, true}, {2, true}, {255, true}};
    for (const auto& c : cases) {
        lib.flag = !c.expected;
        NATIVE(setHardDriveWriteCacheEnable)(env, nullptr, newAddr(0, 255, 255, 0, 2), c.byte);
        EXPECT_EQ(lib.flag, c.expected) << int(c.byte);
        lib.flag = !c.expected;
        NATIVE(setAttendanceMode)(env, nullptr, newAddr(0, 255, 255, 255, 255), c.byte);
        EXPECT_EQ(lib.flag, c.expected) << int(c.byte);
    }
}

TEST_F(EntryPointTest, CreateLogicalDrivePassesItsIntsBitForBitAndZeroLast) {
    jobject collection = newObject("RecordingAddrCollection");
    setLong(collection, "count", 2);
    env->SetObjectField(collection, field(collection, "answer", "Lcom/vexa/sysmgt/arraydesk/dataproc/jni/TAddr;"),
                        newAddr(0, 255, 255, 0, 5));
    jobject result =
        NATIVE(createLogicalDrive)(env, nullptr, newAddr(0, 255, 255, 255, 255), jint{-1}, collection, jint{INT32_MIN});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(lib.seen, Addr(0));
    EXPECT_EQ(lib.level, 0xFFFFFFFFu);
    EXPECT_EQ(lib.size, 0x80000000u);
    EXPECT_EQ(lib.lastArgument, 0);
    EXPECT_EQ(lib.devices.size(), 2u);

    lib.lastArgument = -1;
    setLong(collection, "count", -5);
    NATIVE(createLogicalDrive)(env, nullptr, newAddr(0, 255, 255, 255, 255), jint{1}, collection, jint{100});
    EXPECT_EQ(lib.devices, AddrCollection()) << "an empty collection is handed on";
    EXPECT_EQ(lib.lastArgument, 0);
}

TEST_F(EntryPointTest, ACollectionThatCannotBeReadIsNeverActedOn) {
    jobject collection = newObject("RecordingAddrCollection");
    setLong(collection, "count", 2);  // getAddr answers null
    jobject result = NATIVE(createLogicalDrive)(env, nullptr, newAddr(0, 255, 255, 255, 255), 1, collection, 100);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(getInt(result, "iReturnCode"), -2);
    EXPECT_EQ(lib.lastArgument, -1) << "the library was called";
}

TEST_F(EntryPointTest, TheCountIsZeroWhenTheLibraryDoesNotSetIt) {
    jobject holder = newObject("com/vexa/sysmgt/arraydesk/dataproc/jni/TIntHolder");
    setInt(holder, "value", 5);
    jobject result = NATIVE(getControllerCount)(env, nullptr, holder);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(getInt(result, "iReturnCode"), 0);
    EXPECT_EQ(getInt(holder, "value"), 0);
}

// Texts are written whatever the result: the buffer as the library left it, or "".
TEST_F(EntryPointTest, TextOutputsFollowTheBufferAsTheLibraryLeftIt) {
    jobject self = newObject("TextFields");
    lib.answer = Ret(-5);
    NATIVE(getControllerConfig)(env, self, nullptr);
    EXPECT_EQ(lib.seen, Addr()) << "the whole configuration is asked for";
    EXPECT_EQ(getText(self, "xmlConfigBuffer"), "");

    lib.replaceBuffer = true;
    lib.replacement = "<System/>";
    jobject result = NATIVE(getControllerConfig)(env, self, self);
    EXPECT_EQ(getInt(result, "iReturnCode"), -5);
    EXPECT_EQ(getText(self, "xmlConfigBuffer"), "<System/>");

    lib.replacement = "1.03.05";
    NATIVE(getDeviceDriverVersion)(env, self, newAddr(0, 255, 255, 255, 255));
    EXPECT_EQ(getText(self, "devicedriverversion"), "1.03.05");
    // A library that released the buffer without a replacement leaves the empty string.
    lib.replacement = nullptr;
    NATIVE(getDeviceDriverVersion)(env, self, newAddr(0, 255, 255, 255, 255));
    EXPECT_EQ(getText(self, "devicedriverversion"), "");

    lib.eventText = "";
    setText(self, "eventsBuffer", nullptr);
    NATIVE(getEvents)(env, self, newAddr(0, 255, 255, 255, 255));
    EXPECT_EQ(getText(self, "eventsBuffer"), "") << "an empty text is not null";
}

TEST_F(EntryPointTest, DestructDLLReleasesTheObjectAndAnswersAllZero) {
    raidLib = new RecordingLib();
    jobject result = NATIVE(destructDLL)(env, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(raidLib, nullptr);
    EXPECT_EQ(getInt(result, "iReturnCode"), 0);
    EXPECT_EQ(getInt(result, "iSenseCodeQualifier"), 0);
}

TEST_F(EntryPointTest, TheResultCarriesTheLibrarysRet) {
    lib.answer = Ret(-4);
    lib.answer.SetIOCTLReturnCode(31);
    lib.answer.setIOCLogInfo(0x80000001u);
    jobject result = NATIVE(identifyPhysicalDrive)(env, nullptr, newAddr(0, 255, 255, 0, 2), jshort{0});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(getInt(result, "iReturnCode"), -4);
    EXPECT_EQ(getInt(result, "iIOCTLReturnCode"), 31);
    EXPECT_EQ(getLong(result, "lIOCLogInfo"), 2147483649LL);
}

}  // namespace
