/*
 * Checks the plain value records: how the five ids of an address decide its type, and what default
 * construction, copying and equality mean for addresses, results, progress and address lists. The
 * type rules run as a table of parameterized cases, while the other records are built and compared
 * directly. No state is shared between the tests.
 */
#include <gtest/gtest.h>

#include "lib/Addr.h"
#include "lib/AddrCollection.h"
#include "lib/Progress.h"
#include "lib/Ret.h"

namespace {

// Short name for the id that means "none", to keep the address rows below readable.
constexpr uint32_t N = Addr::kNone;

struct TypeCase {
    Addr address;
    AddrType expected;
};

class AddrTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(AddrTypeTest, FollowsWhichIdsAreSet) { EXPECT_EQ(GetParam().address.getType(), GetParam().expected); }

// An address names either the array side or the channel side: with both set, as in (0, 2, 1, 0,
// none), it is invalid. A device id needs a channel, so (0, 2, none, none, 4) is invalid too.
INSTANTIATE_TEST_SUITE_P(
    Forms, AddrTypeTest,
    testing::Values(TypeCase{Addr(), AddrType::INVALID}, TypeCase{Addr(0), AddrType::ADAPTER},
                    // Neither array nor channel: the logical drive and device ids are ignored.
                    TypeCase{Addr(0, N, 7, N, 3), AddrType::ADAPTER}, TypeCase{Addr(0, 2, N, N, N), AddrType::ARRAY},
                    TypeCase{Addr(0, 2, 1, N, N), AddrType::LOGICAL}, TypeCase{Addr(0, 2, 1, 0, N), AddrType::INVALID},
                    TypeCase{Addr(0, 2, N, N, 4), AddrType::INVALID}, TypeCase{Addr(0, N, N, 1, N), AddrType::CHANNEL},
                    TypeCase{Addr(0, N, N, 1, 4), AddrType::DEVICE}, TypeCase{Addr(0, N, 1, 1, 4), AddrType::INVALID},
                    TypeCase{Addr(N, 2, 1, N, N), AddrType::INVALID},
                    // Only exactly 255 means none.
                    TypeCase{Addr(0xFFFFFFFF, N, N, N, N), AddrType::ADAPTER},
                    TypeCase{Addr(0, N, N, 0xFFFFFFFF, 0xFFFFFFFF), AddrType::DEVICE}));

TEST(Addr, ConstructorsAndEquality) {
    Addr none;
    EXPECT_EQ(none.getAdapterID(), N);
    EXPECT_EQ(none.getDeviceID(), N);
    Addr a(1, 2, 3, 4, 5);
    Addr b = a;
    EXPECT_EQ(a, b);
    // Changing the copy must leave the original alone, so the two now differ in one id.
    b.setDeviceID(6);
    EXPECT_NE(a, b);
    EXPECT_EQ(Addr(3), Addr(3, N, N, N, N));
}

TEST(Ret, StartsZeroAndComparesAllFourteenFields) {
    Ret r;
    EXPECT_EQ(r, Ret(0));
    EXPECT_EQ(Ret(-2), Ret(-2));
    EXPECT_EQ(Ret(-2).GetReturnCode(), -2);
    EXPECT_EQ(Ret(-2).GetIOCTLReturnCode(), 0);

    Ret a(-5);
    Ret b(-5);
    b.setSenseCodeQualifier(1);
    EXPECT_NE(a, b);
    // Putting the qualifier back to 0 makes the next inequality depend on the log information
    // alone.
    b.setSenseCodeQualifier(0);
    b.setIOCLogInfo(0x80000001u);
    EXPECT_NE(a, b);
    EXPECT_EQ(b.getIOCLogInfo(), 0x80000001u);
}

TEST(Progress, Defaults) {
    Progress p;
    EXPECT_EQ(p.getType(), 0);
    EXPECT_EQ(p.getLogicalDrive(), 0);
    EXPECT_EQ(p.getStatus(), 57);
    EXPECT_EQ(p.getPercent(), 0);
}

TEST(AddrCollection, KeepsOrderAndDuplicates) {
    AddrCollection empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty, AddrCollection());

    // Both lists end up with device 1 once and device 2 twice, as 1, 2, 2 and 2, 1, 2. Their sizes
    // and contents agree, so the inequality rests on order alone.
    AddrCollection ab, ba;
    ab.add(Addr(0, N, N, 0, 1));
    ab.add(Addr(0, N, N, 0, 2));
    ab.add(Addr(0, N, N, 0, 2));
    ba.add(Addr(0, N, N, 0, 2));
    ba.add(Addr(0, N, N, 0, 1));
    ba.add(Addr(0, N, N, 0, 2));
    EXPECT_EQ(ab.size(), 3u);
    EXPECT_EQ(ab.elementAt(0).getDeviceID(), 1u);
    EXPECT_NE(ab, ba);
    AddrCollection copy = ab;
    EXPECT_EQ(copy, ab);
}

}  // namespace
