// The durations `kelpra lab clock advance` takes.
#include <gtest/gtest.h>

#include "tools/lab/LabCommands.h"

namespace kelpra::tool::lab {
namespace {

TEST(LabDuration, UnitsAddUpAndNonsenseIsRefused) {
    const struct {
        const char* text;
        long long ms;
    } good[] = {{"90", 90000},         {"90s", 90000},       {"10m", 600000},  {"2h30m", 9000000},
                {"1d", 86400000},      {"500ms", 500},       {"1h0m1s", 3601000}};
    for (const auto& g : good) {
        long long ms = -1;
        EXPECT_TRUE(parseDuration(g.text, ms)) << g.text;
        EXPECT_EQ(ms, g.ms) << g.text;
    }
    // No number, an unknown unit, a bare number after a unit, a sign, past a century (the
    // lab's clock keeps no more), a number that would overflow once scaled.
    for (const char* bad : {"", "h", "5w", "1h30", "-5s", "1.5h", "36601d", "3000000000000d", "99999999999999999999"}) {
        long long ms = -1;
        EXPECT_FALSE(parseDuration(bad, ms)) << bad;
    }
}

}  // namespace
}  // namespace kelpra::tool::lab
