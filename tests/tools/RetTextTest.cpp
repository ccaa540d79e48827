// The one-line meaning of every return code, and the JSON form of the record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/view/RetText.h"

namespace kelpra::tool {
namespace {

// Checks what three functions make of a Ret record: the sentence from describeFailure, the verdict
// from succeeded and the JSON from retToJson. Most records come from make, which sets the return
// code and lets a lambda fill in further fields, so a case names only the fields it depends on.
// The failure sentences run as a parameterised table, while the verdicts and the JSON are checked
// directly.
Ret make(int32_t code, auto&& fill) {
    Ret ret(code);
    fill(ret);
    return ret;
}

// One row of the table. The creating flag matters for return code -2: with API code 7 the text
// names the refused check, but with API code 0 it falls back to the general -2 sentence.
struct FailureText {
    Ret ret;
    bool creating;
    const char* text;
};

class FailureTexts : public ::testing::TestWithParam<FailureText> {};

// The whole sentence is compared, so any change of wording, digit width or punctuation in
// describeFailure has to be made in the table too.
TEST_P(FailureTexts, NameTheCodeAndItsDetail) {
    EXPECT_EQ(describeFailure(GetParam().ret, GetParam().creating), GetParam().text);
}

// googletest numbers the cases by position, from Codes/FailureTexts.NameTheCodeAndItsDetail/0 on,
// so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Codes, FailureTexts,
    ::testing::Values(
        FailureText{Ret(-1), false, "not supported for this object (return code -1)"},
        FailureText{Ret(-2), false, "no such object, an object of the wrong kind, or a bad value (return code -2)"},
        FailureText{make(-2, [](Ret& r) { r.SetAPIReturnCode(7); }), true,
                    "logical drive refused, check 7: a member is too small for its share of the size (return code -2)"},
        FailureText{make(-2, [](Ret& r) { r.SetAPIReturnCode(42); }), true,
                    "logical drive refused, check 42 (return code -2)"},
        // A creation that passed its checks and then failed at the controller keeps API code 0.
        FailureText{Ret(-2), true, "no such object, an object of the wrong kind, or a bad value (return code -2)"},
        FailureText{Ret(-3), false, "out of memory (return code -3)"},
        FailureText{make(-4, [](Ret& r) { r.SetIOCTLReturnCode(1117); }), false,
                    "the driver request failed with Windows error 1117 (ERROR_IO_DEVICE: the request could not be performed because of an I/O device error) (return code -4)"},
        // The log information is unsigned: its top bit must not turn into a sign.
        FailureText{make(-5,
                         [](Ret& r) {
                             r.setIOCStatus(0x8022);
                             r.setIOCLogInfo(0xF0000123u);
                         }),
                    false, "the controller answered IOCStatus 0x8022 with log info 0xf0000123 (return code -5)"},
        FailureText{make(-5,
                         [](Ret& r) {
                             // Status 0x0045 with return code 0 counts as success in RetSuccess
                             // below; here the -5 makes it a failure.
                             r.setIOCStatus(0x0045);
                             r.setSCSIStatus(2);
                             r.setSenseKey(5);
                             // The qualifier is left unset, which is why the text ends in
                             // 0x24/0x00.
                             r.setSenseCode(0x24);
                         }),
                    false,
                    "the controller answered IOCStatus 0x0045 with log info 0x00000000; the device answered illegal "
                    "request, invalid field in CDB (SCSI status 0x02 check condition, sense key 0x5, ASC/ASCQ "
                    "0x24/0x00) (return code -5)"},
        // Return code 0 whose other fields say the device refused: what the library answers
        // for a MODE SELECT the drive turned down.
        FailureText{make(0,
                         [](Ret& r) {
                             // A nonzero SCSI state is added to the sentence; the busy case below
                             // leaves it at 0 and its text has no state.
                             r.setSCSIState(1);
                             r.setSCSIStatus(2);
                             r.setSenseDataError(0x70);
                             r.setSenseKey(5);
                             r.setSenseCode(0x26);
                         }),
                    false,
                    "the device refused the command: illegal request, invalid field in parameter list (SCSI status "
                    "0x02 check condition, sense key 0x5, ASC/ASCQ 0x26/0x00, SCSI state 0x01; return code 0)"},
        FailureText{make(0, [](Ret& r) { r.setSCSIStatus(8); }), false,
                    "the device refused the command: busy (SCSI status 0x08 busy; return code 0)"},
        FailureText{make(0, [](Ret& r) { r.setSCSIState(0x0C); }), false,
                    "the device command did not complete: good, no SCSI status, terminated (SCSI status 0x00 good, "
                    "SCSI state 0x0c; return code 0)"},
        FailureText{make(0, [](Ret& r) { r.setIOCStatus(0x0048); }), false,
                    "the controller answered IOCStatus 0x0048 with log info 0x00000000 (return code 0)"},
        FailureText{Ret(-9), false, "nothing was done (return code -9)"},
        FailureText{Ret(-7), false, "failed (return code -7)"}));

// The whole record decides, as the library decides for a device command.
TEST(RetSuccess, EveryFieldThatCanSayFailureIsRead) {
    EXPECT_TRUE(succeeded(Ret()));
    EXPECT_TRUE(succeeded(make(0, [](Ret& r) { r.setIOCStatus(0x45); })));  // data underrun
    EXPECT_TRUE(succeeded(make(0, [](Ret& r) { r.setSCSIState(0x20); })));  // queue tag rejected
    // Status 0x10 passes but 0x18 below fails, so the status has to be compared as a whole value,
    // not by testing that bit.
    EXPECT_TRUE(succeeded(make(0, [](Ret& r) { r.setSCSIStatus(0x10); })));
    EXPECT_TRUE(succeeded(make(0, [](Ret& r) { r.SetSignedReturnValue(4); })));
    EXPECT_FALSE(succeeded(Ret(-2)));
    EXPECT_FALSE(succeeded(make(0, [](Ret& r) { r.SetIOCTLReturnCode(31); })));
    // The low 15 bits are zero here, so masking off the top bit before the comparison would turn
    // this failure into a success.
    EXPECT_FALSE(succeeded(make(0, [](Ret& r) { r.setIOCStatus(0x8000); })));
    // State 0x20 alone passes above; the added bit 0x01 makes this one fail.
    EXPECT_FALSE(succeeded(make(0, [](Ret& r) { r.setSCSIState(0x21); })));
    EXPECT_FALSE(succeeded(make(0, [](Ret& r) { r.setSCSIStatus(2); })));
    EXPECT_FALSE(succeeded(make(0, [](Ret& r) { r.setSCSIStatus(0x18); })));
}

TEST(RetJson, FourteenFieldsInRecordOrder) {
    Ret ret(-5);
    // All 32 bits set must come out as 4294967295; a signed conversion would give -1.
    ret.setIOCLogInfo(0xFFFFFFFFu);
    ret.setSenseCodeQualifier(3);
    // ordered_json keeps insertion order, which the first and last key checks rely on; plain json
    // would sort the keys.
    const nlohmann::ordered_json json = retToJson(ret);
    // ASSERT stops the test here on a wrong size, since begin().key() and --end() need a non-empty
    // object.
    ASSERT_EQ(json.size(), 14u);
    EXPECT_EQ(json.begin().key(), "iReturnCode");
    EXPECT_EQ((--json.end()).key(), "iSenseCodeQualifier");
    EXPECT_EQ(json["iReturnCode"], -5);
    EXPECT_EQ(json["lIOCLogInfo"], 4294967295u);
    EXPECT_EQ(json["iSenseCodeQualifier"], 3);
}

}  // namespace
}  // namespace kelpra::tool
