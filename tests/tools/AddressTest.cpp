// The address forms the tool takes, and what it refuses.
#include <gtest/gtest.h>

#include "tools/console/Address.h"
#include "tools/console/Numbers.h"
#include "tools/console/Size.h"

namespace kelpra::tool {
namespace {

// Runs the console tool's text parsers over tables of accepted and refused input: addresses,
// strict 32-bit numbers and sizes. Each parser answers with an empty optional when it refuses, and
// those for addresses and sizes also take an error string to fill. The tests share no state, so a
// row can be added to a table by itself. N shortens the "none" id for the parts an address leaves
// out.
constexpr uint32_t N = Addr::kNone;

// The ids go in as adapter, array, logical drive, channel, device, so "0:0:3" is Addr(0, N, N, 0,
// 3).
struct GoodAddress {
    const char* text;
    Addr address;
};

class AddressForms : public ::testing::TestWithParam<GoodAddress> {};

TEST_P(AddressForms, ParseToTheLibraryIdsAndBack) {
    std::string error;
    const std::optional<Addr> address = parseAddress(GetParam().text, error);
    ASSERT_TRUE(address) << error;
    EXPECT_EQ(*address, GetParam().address);
    // Formatting must give back the very text that was parsed, so a row can only hold the spelling
    // formatAddress writes.
    EXPECT_EQ(formatAddress(*address), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Ids, AddressForms,
                         ::testing::Values(GoodAddress{"0", Addr(0)}, GoodAddress{"3:0", Addr(3, N, N, 0, N)},
                                           GoodAddress{"0:0:3", Addr(0, N, N, 0, 3)},
                                           GoodAddress{"0/1", Addr(0, 1, N, N, N)},
                                           GoodAddress{"0/1/1", Addr(0, 1, 1, N, N)},
                                           GoodAddress{"254:254:254", Addr(254, N, N, 254, 254)}));

class BadAddresses : public ::testing::TestWithParam<const char*> {};

TEST_P(BadAddresses, AreRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(parseAddress(GetParam(), error));
    // The message has to quote the refused text unchanged, even a trailing newline; for the empty
    // text that is ''.
    EXPECT_NE(error.find(std::string("'") + GetParam() + "'"), std::string::npos) << error;
}

// 255 is "none" and cannot be written; anything but plain decimal digits is refused.
INSTANTIATE_TEST_SUITE_P(Texts, BadAddresses,
                         ::testing::Values("", "255", "0:255", "1000", "0:0:0:0", "0/1/2/3", "0:", ":0", "0//1",
                                           "0:1/2", " 0", "0 ", "+1", "-1", "0x1", "1.5", "a", "0:0:3\n"));

TEST(AddressForms, CommandsTakeOnlyTheFormsTheyName) {
    std::string error;
    EXPECT_TRUE(parseAddress("0/1/1", kDeviceForm | kLogicalForm | kAdapterForm, error));
    // 0/1 is a well-formed array address, but the mask holds no array form, so it is refused here
    // although the unrestricted call takes it.
    EXPECT_FALSE(parseAddress("0/1", kDeviceForm | kLogicalForm | kAdapterForm, error));
    EXPECT_EQ(error,
              "'0/1' is not an adapter (adapter), a device (adapter:channel:device) or a logical drive "
              "(adapter/array/logicalDrive)");
    EXPECT_FALSE(parseAddress("0:0", kAdapterForm, error));
    EXPECT_EQ(error, "'0:0' is not an adapter (adapter)");
}

// The second argument of parseUnsigned32 allows hexadecimal with a 0x prefix.
TEST(Numbers, StrictThirtyTwoBitValues) {
    EXPECT_EQ(parseUnsigned32("0x0F00", true), 0x0F00u);
    EXPECT_EQ(parseUnsigned32("4294967295", true), 0xFFFFFFFFu);
    EXPECT_EQ(parseUnsigned32("0xFFFFFFFF", true), 0xFFFFFFFFu);
    // Overflow is refused, not wrapped: 4294967296 is one past the maximum and would otherwise
    // become 0.
    for (const char* bad : {"", "0x", "0x1FFFFFFFF", "4294967296", "-1", "+1", " 1", "1 ", "0x-1", "12a"})
        EXPECT_FALSE(parseUnsigned32(bad, true)) << bad;
    EXPECT_FALSE(parseUnsigned32("0x10", false));

    EXPECT_EQ(parseSigned32("-1"), -1);
    EXPECT_EQ(parseSigned32("137"), 137);
    for (const char* bad : {"", "+1", "2147483648", "1e3", "0x10"}) EXPECT_FALSE(parseSigned32(bad)) << bad;
}

// Sizes in MiB, as the library takes them, from what a person writes.
TEST(Sizes, UnitsBecomeWholeMiB) {
    // Decimal units are converted and rounded down: 1000MB is 1,000,000,000 bytes, which divided
    // by 1,048,576 is 953.67, so 953.
    const std::vector<std::pair<std::string, uint64_t>> good{
        {"1000", 1000}, {"1000MiB", 1000}, {"1000MB", 953}, {"1 GB", 953}, {"1.5GiB", 1536}, {"2tib", 2097152},
        {"0.5GB", 476}, {"36.7gB", 34999}};
    for (const auto& [text, mib] : good) {
        std::string error;
        const std::optional<SizeRequest> size = parseSize(text, error);
        ASSERT_TRUE(size) << text << ": " << error;
        EXPECT_FALSE(size->max);
        EXPECT_EQ(size->mib, mib) << text;
    }
    std::string error;
    EXPECT_TRUE(parseSize("MAX", error)->max);
    // 2097153 is one MiB above 2 TiB, the largest size in the good table. 0.1MB is less than one
    // MiB, and 0 is refused as well. A fraction needs a unit: 1.5GiB passes, a bare 1.5 does not.
    for (const char* bad : {"", "MB", "-5", "1.5", "1,5GB", "5 XB", "1e3", "2097153", "3TB", "0", "0.1MB",
                            "99999999999999999999999GB"})
        EXPECT_FALSE(parseSize(bad, error)) << bad;
}

}  // namespace
}  // namespace kelpra::tool
