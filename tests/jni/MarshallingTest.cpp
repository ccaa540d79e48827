// The conversions between records and Java objects, inside a real Java virtual machine.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "jni/Marshalling.h"
#include "tests/jni/JavaVM.h"

namespace {

using kelpra::jni::CollectionRead;
using kelpra::jni::newIRRet;
using kelpra::jni::storeProgress;
using kelpra::jni::storeString;
using kelpra::jni::toAddr;
using kelpra::jni::toAddrCollection;
using kelpra::test::JavaTest;

class IRRetTest : public JavaTest {};

// Apart from the API code and the unsigned value, which both arrive as -2, the inputs arrive as
// different numbers, so a value stored in the wrong field shows up as a mismatch.
TEST_F(IRRetTest, CopiesThirteenFieldsAndLeavesTheQualifierToTheConstructor) {
    Ret ret(-5);
    ret.SetAPIReturnCode(-2);
    ret.SetIOCTLReturnCode(1117);
    ret.SetRetryNumber(3);
    // 0xFFFFFFFE is 4294967294, too large for a Java int; read as signed 32 bits it is 4294967294
    // - 4294967296 = -2, which is what the field must hold.
    ret.SetUnsignedReturnValue(0xFFFFFFFEu);
    ret.SetSignedReturnValue(-7);
    // 0x8045 lies above 0x7FFF, so a conversion through a signed 16-bit type would turn it
    // negative and fail the comparison below.
    ret.setIOCStatus(0x8045);
    ret.setIOCLogInfo(0x31120101u);
    ret.setSCSIState(0x0C);
    ret.setSCSIStatus(2);
    ret.setSenseDataError(0x70);
    ret.setSenseKey(5);
    ret.setSenseCode(0x24);
    // The qualifier is set to a nonzero value on purpose: the 0 expected at the end then proves
    // that the field was left alone, not that a zero was copied.
    ret.setSenseCodeQualifier(9);

    jobject result = newIRRet(env, ret);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(getInt(result, "iReturnCode"), -5);
    EXPECT_EQ(getInt(result, "iAPIReturnCode"), -2);
    EXPECT_EQ(getInt(result, "iIOCTLReturnCode"), 1117);
    EXPECT_EQ(getInt(result, "iRetryNumber"), 3);
    EXPECT_EQ(getInt(result, "iunSignedReturnValue"), -2);  // the same 32 bits
    EXPECT_EQ(getInt(result, "iSignedReturnValue"), -7);
    EXPECT_EQ(getInt(result, "iIOCStatus"), 0x8045);
    // This field is a Java long, so it is read through the "J" signature; looking it up as an int
    // would find no such field.
    EXPECT_EQ(getLong(result, "lIOCLogInfo"), 0x31120101);
    EXPECT_EQ(getInt(result, "iSCSIState"), 0x0C);
    EXPECT_EQ(getInt(result, "iSCSIStatus"), 2);
    EXPECT_EQ(getInt(result, "iSenseDataErrorCode"), 0x70);
    EXPECT_EQ(getInt(result, "iSenseKey"), 5);
    EXPECT_EQ(getInt(result, "iSenseCode"), 0x24);
    EXPECT_EQ(getInt(result, "iSenseCodeQualifier"), 0) << "never copied from the Ret";
}

TEST_F(IRRetTest, AFailureCodeAloneLeavesTheOtherFieldsZero) {
    jobject result = newIRRet(env, Ret(-2));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(getInt(result, "iReturnCode"), -2);
    // These are the int fields a bare return code leaves at zero. The log information is checked
    // apart from them because its Java type is long.
    for (const char* name :
         {"iAPIReturnCode", "iIOCTLReturnCode", "iRetryNumber", "iunSignedReturnValue", "iSignedReturnValue",
          "iIOCStatus", "iSCSIState", "iSCSIStatus", "iSenseDataErrorCode", "iSenseKey", "iSenseCode"})
        EXPECT_EQ(getInt(result, name), 0) << name;
    EXPECT_EQ(getLong(result, "lIOCLogInfo"), 0);
}

class LogInfoTest : public JavaTest, public ::testing::WithParamInterface<uint32_t> {};

// The log information is unsigned: its top bit never makes the Java long negative.
TEST_P(LogInfoTest, IsZeroExtendedToTheJavaLong) {
    // The return code keeps its default here, so the parameter is the sole input that varies
    // between runs.
    Ret ret;
    ret.setIOCLogInfo(GetParam());
    jobject result = newIRRet(env, ret);
    ASSERT_NE(result, nullptr);
    // Converting uint32_t straight to int64_t keeps the value: 0x80000001 becomes 2147483649. A
    // detour through int32_t would give -2147483647 instead.
    EXPECT_EQ(getLong(result, "lIOCLogInfo"), static_cast<int64_t>(GetParam()));
}

// The values sit on both sides of the sign bit: up to 0x7FFFFFFF sign extension and zero extension
// agree, and from 0x80000000 on they differ.
INSTANTIATE_TEST_SUITE_P(Values, LogInfoTest,
                         ::testing::Values(0u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu));

class AddrTest : public JavaTest {};

TEST_F(AddrTest, TakesTheFiveIdsBitForBit) {
    struct Case {
        int32_t fields[5];
        Addr expected;
        AddrType type;
    };
    // The third row shows that -1 is kept as 0xFFFFFFFF and is not taken for "none", which is 255;
    // the address therefore still names an adapter. The last row, with 255 in all five places,
    // equals a default Addr and is invalid.
    const Case cases[] = {
        {{1, 255, 255, 0, 3}, Addr(1, 255, 255, 0, 3), AddrType::DEVICE},
        {{0, 2, 1, 255, 255}, Addr(0, 2, 1, 255, 255), AddrType::LOGICAL},
        {{-1, 255, 255, 255, 255}, Addr(0xFFFFFFFFu, 255, 255, 255, 255), AddrType::ADAPTER},
        {{255, 255, 255, 255, 255}, Addr(), AddrType::INVALID},
    };
    for (const Case& c : cases) {
        const int32_t* f = c.fields;
        // Each round makes a new Java object whose local reference stays in the frame pushed by
        // SetUp until TearDown pops it.
        Addr converted = toAddr(env, newAddr(f[0], f[1], f[2], f[3], f[4]));
        EXPECT_EQ(converted, c.expected) << f[0] << "," << f[1] << "," << f[2] << "," << f[3] << "," << f[4];
        EXPECT_EQ(converted.getType(), c.type);
    }
}

// A failed field lookup raises a Java exception, so toAddr has to clear it itself; otherwise the
// check in TearDown would fail this test.
TEST_F(AddrTest, AnAbsentObjectOrMissingFieldsReadAsNone) {
    EXPECT_EQ(toAddr(env, nullptr), Addr());
    // java.lang.Object has none of the fields: every lookup fails and nothing stays pending.
    EXPECT_EQ(toAddr(env, newObject("java/lang/Object")), Addr());
}

class AddrCollectionTest : public JavaTest {
protected:
    // Far above the counts used with it, so in those tests the limit does not decide the outcome.
    static constexpr std::size_t kLimit = 100;

    // Builds the Java fixture that stands in for a collection: it reports the given count, answers
    // getAddr with the given object or throws, and counts the requests in its "asked" field. The
    // count is a Java long, which lets tests claim sizes far beyond what could be stored.
    jobject recording(int64_t count, jobject answer, bool throwing = false) {
        jobject collection = newObject("RecordingAddrCollection");
        setLong(collection, "count", count);
        env->SetObjectField(collection, field(collection, "answer", "Lcom/vexa/sysmgt/arraydesk/dataproc/jni/TAddr;"),
                            answer);
        env->SetBooleanField(collection, field(collection, "throwing", "Z"), throwing ? JNI_TRUE : JNI_FALSE);
        return collection;
    }
};

TEST_F(AddrCollectionTest, KeepsTheIndexOrder) {
    jobject collection = newObject("com/vexa/sysmgt/arraydesk/dataproc/jni/TAddrCollection");
    // A JNI method lookup matches the whole descriptor, return type included, so the
    // TAddrCollection that add returns has to be spelt out although the result is ignored.
    jmethodID add = env->GetMethodID(env->GetObjectClass(collection), "add",
                                     "(Lcom/vexa/sysmgt/arraydesk/dataproc/jni/TAddr;)"
                                     "Lcom/vexa/sysmgt/arraydesk/dataproc/jni/TAddrCollection;");
    ASSERT_NE(add, nullptr);
    // The ids are neither sorted nor unique, so a conversion that sorted them or dropped the
    // second 4 would fail the comparison.
    for (int32_t device : {4, 1, 4}) {
        env->CallObjectMethod(collection, add, newAddr(0, 255, 255, 0, device));
        // Most JNI functions must not be called while an exception is pending, so a failing add
        // ends the test here instead of disturbing the next round.
        ASSERT_FALSE(env->ExceptionCheck());
    }

    AddrCollection devices;
    ASSERT_EQ(toAddrCollection(env, collection, kLimit, devices), CollectionRead::kRead);
    AddrCollection expected;
    expected.add(Addr(0, 255, 255, 0, 4));
    expected.add(Addr(0, 255, 255, 0, 1));
    expected.add(Addr(0, 255, 255, 0, 4));
    EXPECT_EQ(devices, expected);
}

TEST_F(AddrCollectionTest, ACountOfZeroOrBelowAsksForNoAddress) {
    // The negative counts catch careless conversions: -5 taken as unsigned would be a huge number
    // and come back as too long, and INT64_MIN cut to its low 32 bits would be 0.
    for (int64_t count : {int64_t{0}, int64_t{-5}, INT64_MIN}) {
        // The answer is a usable address, so a mistaken request would show both in the size of the
        // result and in "asked".
        jobject collection = recording(count, newAddr(0, 255, 255, 0, 1));
        AddrCollection devices;
        ASSERT_EQ(toAddrCollection(env, collection, kLimit, devices), CollectionRead::kRead) << count;
        EXPECT_EQ(devices.size(), 0u) << count;
        EXPECT_EQ(getInt(collection, "asked"), 0) << count;
    }
    // A null collection counts as an empty one and is not an error.
    AddrCollection none;
    ASSERT_EQ(toAddrCollection(env, nullptr, kLimit, none), CollectionRead::kRead);
    EXPECT_EQ(none.size(), 0u);
}

TEST_F(AddrCollectionTest, ACollectionThatCannotBeReadWholeIsUnreadable) {
    AddrCollection devices;
    // Three addresses are promised but the first answer is null. Reading stops there, which is why
    // "asked" is 1 and not 3.
    jobject nulls = recording(3, nullptr);
    EXPECT_EQ(toAddrCollection(env, nulls, kLimit, devices), CollectionRead::kUnreadable) << "getAddr answered null";
    EXPECT_EQ(getInt(nulls, "asked"), 1);

    EXPECT_EQ(toAddrCollection(env, recording(2, newAddr(0, 255, 255, 0, 1), true), kLimit, devices),
              CollectionRead::kUnreadable)
        << "getAddr threw";
    // The exception thrown by getAddr must have been cleared by the conversion, since the JNI
    // calls that follow need a clean state.
    EXPECT_FALSE(env->ExceptionCheck());

    EXPECT_EQ(toAddrCollection(env, newObject("java/lang/Object"), kLimit, devices), CollectionRead::kUnreadable)
        << "no such methods";
}

// A count past the limit is refused before getAddr is asked even once, however large the
// count and however large the limit: an index past the Java int range cannot be asked for.
TEST_F(AddrCollectionTest, ACountPastTheLimitAsksForNoAddress) {
    // The first two rows fix the boundary: a count equal to the limit is read, one more is
    // refused. INT64_MAX cut to 32 bits would be -1 and pass for an empty collection. The last
    // count is 2^31 + 1 = 2147483649; with SIZE_MAX as the limit, just the Java int range is left
    // to refuse it.
    const struct {
        int64_t count;
        std::size_t limit;
        CollectionRead expected;
    } cases[] = {
        {6, 6, CollectionRead::kRead},
        {7, 6, CollectionRead::kTooLong},
        {INT32_MAX, 6, CollectionRead::kTooLong},
        {INT64_MAX, 6, CollectionRead::kTooLong},
        {int64_t{1} << 31 | 1, SIZE_MAX, CollectionRead::kTooLong},
    };
    for (const auto& c : cases) {
        jobject collection = recording(c.count, newAddr(0, 255, 255, 0, 1));
        AddrCollection devices;
        EXPECT_EQ(toAddrCollection(env, collection, c.limit, devices), c.expected) << c.count << " of " << c.limit;
        // A collection that is read costs one request per element, so 6 of 6 gives 6; a refused
        // one must cost none.
        const int32_t asked = c.expected == CollectionRead::kRead ? static_cast<int32_t>(c.count) : 0;
        EXPECT_EQ(getInt(collection, "asked"), asked) << c.count << " of " << c.limit;
    }
}

class OutputTest : public JavaTest {};

TEST_F(OutputTest, AnUnfilledProgressWritesItsDefaults) {
    jobject progress = newObject("com/vexa/sysmgt/arraydesk/dataproc/jni/TProgress");
    // Filling the fields with 99 first makes sure that the zeros found afterwards were written by
    // storeProgress and were not simply there from construction.
    for (const char* name : {"type", "logicalDrive", "status", "percent"}) setInt(progress, name, 99);
    storeProgress(env, progress, Progress());
    EXPECT_EQ(getInt(progress, "type"), 0);
    EXPECT_EQ(getInt(progress, "logicalDrive"), 0);
    EXPECT_EQ(getInt(progress, "status"), 57);
    EXPECT_EQ(getInt(progress, "percent"), 0);
}

// Text from the driver or a device may hold any byte: well-formed UTF-8 arrives whole,
// characters beyond U+FFFF as their surrogate pairs; every byte that starts no well-formed
// sequence arrives as '?', and a sequence cut short by the terminating zero never reads past
// it.
TEST_F(OutputTest, TextsArriveAsUtf8WithEachStrayByteAsAQuestionMark) {
    struct Case {
        const char* stored;
        std::u16string expected;
    };
    // A hex escape in a literal runs on for as long as hex digits follow. The plain x after \x98
    // or \x80 ends it, but a letter from a to f or a digit in that place would be swallowed, so
    // split the literal when adding such a case.
    const Case cases[] = {
        {"", u""},
        {"v1.03.05.00", u"v1.03.05.00"},
        {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},
        {"\xF0\x9F\x98\x80 ok", u"\U0001F600 ok"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xEF\xBF\xBF", u"\uFFFF"},     // no XML character, but a Java one
        {"\xC0\x80", u"??"},               // overlong, though the VM's own form of U+0000
        {"\xED\xA0\x80", u"???"},         // a surrogate spelt in UTF-8
        {"\xF5\x80\x80\x80", u"????"},    // past U+10FFFF
        {"disk\xFF\xFE", u"disk??"},
        {"\x80x", u"?x"},
        {"a\xE2\x82", u"a??"},
        {"\xF0\x9F\x98x", u"???x"},
    };
    // One object serves all the cases, so each store also has to replace the text left by the case
    // before.
    jobject target = newObject("TextFields");
    for (const Case& c : cases) {
        storeString(env, target, "eventsBuffer", c.stored);
        // The comparison uses UTF-16 units because the VM's modified UTF-8 spells characters
        // beyond U+FFFF differently from standard UTF-8.
        EXPECT_EQ(getChars(target, "eventsBuffer"), c.expected) << c.stored;
    }
    storeString(env, target, "eventsBuffer", nullptr);
    EXPECT_EQ(getChars(target, "eventsBuffer"), u"");
    // A target without the field is passed over quietly; TearDown confirms that the failed lookup
    // left no exception behind.
    storeString(env, newObject("java/lang/Object"), "eventsBuffer", "no such field");
}

}  // namespace
