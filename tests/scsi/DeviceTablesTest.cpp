/*
 * Checks the global tables that remember tagged queuing, device type, serial and PFA flag per
 * device. Device types are found by a row number of controller plus bus, while serials and PFA
 * flags are kept for bus 0 only. Writes outside the tables are dropped and such reads answer 0 or
 * an empty string. The tables outlive a test, so the fixture resets them on both sides.
 */
#include <gtest/gtest.h>

#include <climits>

#include "lib/DeviceTables.h"

namespace {

class DeviceTablesTest : public ::testing::Test {
protected:
    void SetUp() override { resetDeviceTables(); }
    void TearDown() override { resetDeviceTables(); }
};

TEST_F(DeviceTablesTest, RowTablesIndexByControllerPlusBus) {
    // 2 + 1 and 3 + 0 are both row 3, so the two addresses share an entry; 2 + 0 is row 2.
    setLastDeviceType(2, 1, 15, 1);
    EXPECT_EQ(getLastDeviceType(3, 0, 15), 1);  // the same row
    EXPECT_EQ(getLastDeviceType(2, 0, 15), 0);
    setTaggedQueuing(31, 0, 0, 1);
    EXPECT_EQ(getTaggedQueuing(31, 0, 0), 1);
}

struct OutOfRange {
    int controller;
    unsigned bus;
    unsigned target;
};

class DeviceTablesRangeTest : public DeviceTablesTest, public ::testing::WithParamInterface<OutOfRange> {};

TEST_P(DeviceTablesRangeTest, WritesOutsideAreIgnoredAndReadsAnswerZero) {
    const OutOfRange& c = GetParam();
    setTaggedQueuing(c.controller, c.bus, c.target, 1);
    setLastDeviceType(c.controller, c.bus, c.target, 1);
    setKnownSerial(c.controller, c.bus, c.target, "SER");
    setPfaFlag(c.controller, c.bus, c.target, 1);
    EXPECT_EQ(getTaggedQueuing(c.controller, c.bus, c.target), 0);
    EXPECT_EQ(getLastDeviceType(c.controller, c.bus, c.target), 0);
    EXPECT_EQ(getKnownSerial(c.controller, c.bus, c.target), "");
    EXPECT_EQ(getPfaFlag(c.controller, c.bus, c.target), 0u);
    // Nothing landed anywhere in range either.
    for (int controller = 0; controller < 32; ++controller)
        for (unsigned target = 0; target < 16; ++target) ASSERT_EQ(getLastDeviceType(controller, 0, target), 0);
}

// Rows run from 0 to 31 and targets from 0 to 15, so 31 + 1 is already outside. The INT_MIN and
// INT_MAX cases have sums that do not fit in an int or wrap when unsigned.
INSTANTIATE_TEST_SUITE_P(Ranges, DeviceTablesRangeTest,
                         ::testing::Values(OutOfRange{0, 0, 16}, OutOfRange{32, 0, 0}, OutOfRange{31, 1, 0},
                                           OutOfRange{-1, 0, 0}, OutOfRange{-1, 0, 17},
                                           OutOfRange{INT_MIN, UINT_MAX, 0}, OutOfRange{0, 32, 3},
                                           OutOfRange{INT_MAX, 1, 0}));

TEST_F(DeviceTablesTest, SerialAndPfaKeepBusZeroOnly) {
    setKnownSerial(4, 0, 3, "ABC     ");
    setPfaFlag(4, 0, 3, 1);
    setKnownSerial(4, 1, 3, "OTHER");
    // Bus 1 is refused, not folded onto bus 0, so controller 3 on bus 0 still reads 0.
    setPfaFlag(3, 1, 3, 1);
    EXPECT_EQ(getKnownSerial(4, 0, 3), "ABC     ");
    EXPECT_EQ(getPfaFlag(4, 0, 3), 1u);
    EXPECT_EQ(getKnownSerial(4, 1, 3), "");
    EXPECT_EQ(getPfaFlag(3, 0, 3), 0u);
    resetDeviceTables();
    EXPECT_EQ(getKnownSerial(4, 0, 3), "");
    EXPECT_EQ(getPfaFlag(4, 0, 3), 0u);
}

}  // namespace
