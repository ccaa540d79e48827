// The check's states, their order, and the status line with its performance data.
#include <gtest/gtest.h>

#include "tools/monitor/CheckStatus.h"

namespace kelpra::tool {
namespace {

// Pins down how findings become an exit status and one line of text. Each finding carries a state;
// overallState takes the worst of them, and statusLine writes that state, the findings or else the
// summary, and then the performance data. The numbers are the exit codes monitoring systems read,
// so they must not be renumbered.
TEST(CheckStatus, ExitStatusesAndNamesAreThoseOfTheMonitoringPlugins) {
    EXPECT_EQ(static_cast<int>(CheckState::kOk), 0);
    EXPECT_EQ(static_cast<int>(CheckState::kWarning), 1);
    EXPECT_EQ(static_cast<int>(CheckState::kCritical), 2);
    EXPECT_EQ(static_cast<int>(CheckState::kUnknown), 3);
    EXPECT_STREQ(checkStateName(CheckState::kCritical), "CRITICAL");
    EXPECT_EQ(checkStateByName("warning"), CheckState::kWarning);
    EXPECT_EQ(checkStateByName("Warning"), CheckState::kWarning);
    EXPECT_EQ(checkStateByName("CRITICAL"), CheckState::kCritical);
    EXPECT_EQ(checkStateByName("warn"), std::nullopt);
    EXPECT_EQ(checkStateByName(""), std::nullopt);
}

// The ranking is not the numeric order: UNKNOWN is 3 and WARNING is 1, yet WARNING wins, so taking
// the larger number would be wrong.
TEST(CheckStatus, CriticalOutranksWarningWhichOutranksUnknown) {
    EXPECT_EQ(worseState(CheckState::kUnknown, CheckState::kWarning), CheckState::kWarning);
    EXPECT_EQ(worseState(CheckState::kCritical, CheckState::kUnknown), CheckState::kCritical);
    EXPECT_EQ(worseState(CheckState::kOk, CheckState::kUnknown), CheckState::kUnknown);
    EXPECT_EQ(worseState(CheckState::kOk, CheckState::kOk), CheckState::kOk);
}

TEST(CheckStatus, LineListsFindingsWorstFirstThenThePerformanceData) {
    CheckReport report;
    report.summary = "all well";
    report.findings = {{CheckState::kWarning, "disk 1:0:4 predicts a failure"},
                       {CheckState::kCritical, "volume 0/0 degraded"},
                       {CheckState::kOk, "volume 1/0 resyncing"},  // a condition set to ok is not said
                       {CheckState::kUnknown, "controller 2 did not answer"}};
    // The fields are label, value, unit, minimum and maximum. The two empty places after the value
    // are the warning and critical ranges; a missing maximum is dropped from the end, giving
    // 2;;;0. A label with a space is quoted.
    report.perf = {{"volumes", 2, "", 0, std::nullopt}, {"resync 1/0", 25, "%", 0, 100}};
    EXPECT_EQ(overallState(report), CheckState::kCritical);
    EXPECT_EQ(statusLine(report),
              "KELPRA CRITICAL - volume 0/0 degraded; disk 1:0:4 predicts a failure; controller 2 did not answer"
              " | volumes=2;;;0 'resync 1/0'=25%;;;0;100");
}

TEST(CheckStatus, WithoutFindingsTheSummaryIsSaid) {
    CheckReport report;
    report.summary = "2 controllers, 2 volumes optimal";
    report.findings = {{CheckState::kOk, "volume 1/0 resyncing"}};
    EXPECT_EQ(overallState(report), CheckState::kOk);
    EXPECT_EQ(statusLine(report), "KELPRA OK - 2 controllers, 2 volumes optimal");
}

// A bar would start the performance data early and a newline would end the status line, so both
// become spaces. An apostrophe in a label is doubled inside the quotes.
TEST(CheckStatus, TextFromTheMachineCannotBreakTheLine) {
    CheckReport report;
    report.findings = {{CheckState::kWarning, "disk model A|B\nC"}};
    report.perf = {{"it's", 1, "", std::nullopt, std::nullopt}};
    EXPECT_EQ(statusLine(report), "KELPRA WARNING - disk model A B C | 'it''s'=1");
}

}  // namespace
}  // namespace kelpra::tool
