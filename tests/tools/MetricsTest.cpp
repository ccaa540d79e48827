// The lost-events counter across runs, and the history it reads back from the previous file.
#include <gtest/gtest.h>

#include "tools/monitor/Metrics.h"

namespace kelpra::tool {
namespace {

std::string exposition(const std::vector<EventQueueReading>& queues, const EventHistory& history) {
    MonitorReading reading;
    reading.view.registryCount = 0;
    reading.events = queues;
    return renderMetrics(reading, history);
}

// Matches a whole line, newline to newline, so a sample of 5 is not found in one of 50; a sample
// on the very first line would be missed.
bool has(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
}

EventHistory seen(uint32_t last, double lost) {
    EventHistory history;
    history.lastContext[0] = last;
    history.lost[0] = lost;
    return history;
}

struct LostCase {
    const char* name;
    EventQueueReading queue;
    std::string lost;
    std::string last;  // the kelpra_event_last_context sample, "" when absent
};

class LostEvents : public ::testing::TestWithParam<LostCase> {};

// The previous run saw up to context 5 and had counted 2 lost events.
TEST_P(LostEvents, CountOnlyWhatLeftTheQueueUnseen) {
    // What is added is the gap between the last context seen and the oldest one still queued. With
    // 5 seen, a queue starting at 9 has lost 6, 7 and 8, and 2 + 3 gives 5.
    const std::string text = exposition({GetParam().queue}, seen(5, 2));
    EXPECT_TRUE(has(text, "kelpra_events_lost_total{controller=\"0\"} " + GetParam().lost)) << text;
    EXPECT_TRUE(has(text, "kelpra_event_last_context{controller=\"0\"} " + GetParam().last)) << text;
}

// Each case is built by a call rather than as a braced aggregate: GCC 12 at -O2 and above takes
// the vectors of braced temporaries for uninitialized (-Wmaybe-uninitialized, a false report).
LostCase lostCase(const char* name, bool read, std::vector<uint32_t> contexts, std::string lost, std::string last) {
    LostCase c{name, {}, std::move(lost), std::move(last)};
    c.queue.read = read;
    c.queue.contexts = std::move(contexts);
    return c;
}

std::vector<LostCase> lostCases() {
    std::vector<LostCase> cases;
    cases.push_back(lostCase("still_queued", true, {4, 5, 6}, "2", "6"));
    cases.push_back(lostCase("next_one_first", true, {6, 7}, "2", "7"));
    cases.push_back(lostCase("three_dropped", true, {9, 10}, "5", "10"));
    cases.push_back(lostCase("empty_queue", true, {}, "2", "5"));
    // With no reading to compare, both values come from the history unchanged, so one failed read
    // does not restart the counter.
    cases.push_back(lostCase("queue_not_read", false, {}, "2", "5"));
    // Contexts that went back: the controller started afresh; nothing to compare.
    cases.push_back(lostCase("controller_reset", true, {1, 2}, "2", "2"));
    // 4294967294 - 5 - 1 is 4294967288, and with the 2 counted before, 4294967290. The last
    // context is the largest a uint32_t holds; adding 1 to it in 32 bits would wrap to 0.
    cases.push_back(lostCase("top_of_the_range", true, {4294967294u, 4294967295u}, "4294967290", "4294967295"));
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Queues, LostEvents, ::testing::ValuesIn(lostCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(LostEvents, FirstRunCountsNone) {
    const std::string text = exposition({{0, true, {40, 41}}}, EventHistory());
    EXPECT_TRUE(has(text, "kelpra_events_lost_total{controller=\"0\"} 0"));
    EXPECT_TRUE(has(text, "kelpra_event_last_context{controller=\"0\"} 41"));
}

// An empty queue stands for context 0, as the library's own overrun test takes it; a queue
// that was not read tells nothing.
TEST(LostEvents, AnEmptyFirstReadCountsFromContextZero) {
    const std::string empty = exposition({{0, true, {}}, {1, false, {}}}, EventHistory());
    EXPECT_TRUE(has(empty, "kelpra_event_last_context{controller=\"0\"} 0")) << empty;
    EXPECT_EQ(empty.find("kelpra_event_last_context{controller=\"1\"}"), std::string::npos) << empty;
    // The 0 has to survive being written and read back as a known context, not an absent one: 11 -
    // 0 - 1 gives 10 lost, where a missing entry would count none, as on a first run.
    const std::string later = exposition({{0, true, {11, 60}}}, parseEventHistory(empty));
    EXPECT_TRUE(has(later, "kelpra_events_lost_total{controller=\"0\"} 10")) << later;
}

TEST(EventHistory, ReadsBackWhatARunWrote) {
    // Controller 3 has no history and starts at 0. The maps below are compared whole, so an extra
    // controller fails too.
    const std::string text = exposition({{0, true, {9, 10}}, {3, true, {7}}}, seen(5, 2));
    const EventHistory history = parseEventHistory(text);
    EXPECT_EQ(history.lastContext, (std::map<int32_t, uint32_t>{{0, 10}, {3, 7}}));
    EXPECT_EQ(history.lost, (std::map<int32_t, double>{{0, 5}, {3, 0}}));
}

TEST(EventHistory, IgnoresLinesThatAreNotOurs) {
    // Each line breaks one rule: a negative count, a controller that is not a number, an extra
    // label, a context one above the 32-bit range, text after the value, and a comment line. Every
    // one has its own controller, so none hides another.
    const EventHistory history = parseEventHistory(
        "kelpra_events_lost_total{controller=\"0\"} -4\n"
        "kelpra_events_lost_total{controller=\"x\"} 4\n"
        "kelpra_events_lost_total{controller=\"1\",other=\"a\"} 4\n"
        "kelpra_event_last_context{controller=\"2\"} 4294967296\n"
        "kelpra_event_last_context{controller=\"3\"} 12 extra\n"
        "# kelpra_events_lost_total{controller=\"4\"} 4\n");
    EXPECT_TRUE(history.lost.empty());
    EXPECT_TRUE(history.lastContext.empty());
}

TEST(ReadFailure, IsKelpraUpZeroWithTheHistoryCarriedOn) {
    EXPECT_EQ(renderReadFailure(EventHistory()),
              "# HELP kelpra_up 1 when kelpra read the configuration, whole or of some controllers (the per-controller read series says which), 0 when it could read nothing.\n"
              "# TYPE kelpra_up gauge\n"
              "kelpra_up 0\n");

    // A raw line break in the reason would end the HELP line early and leave its rest as a
    // malformed line, so it is written as a backslash and an n.
    EXPECT_EQ(renderReadFailure(EventHistory(), "controller 0 (SCSI port 1): INQUIRY of device 0:0:4 failed\nagain"),
              "# HELP kelpra_up 1 when kelpra read the configuration, whole or of some controllers (the per-controller read series says which), 0 when it could read nothing. This run: controller 0 "
              "(SCSI port 1): INQUIRY of device 0:0:4 failed\\nagain\n"
              "# TYPE kelpra_up gauge\n"
              "kelpra_up 0\n");

    // A failed run still hands on 5 and 2; otherwise the next good run would look like a first run
    // and the counter would fall back to 0.
    const std::string text = renderReadFailure(seen(5, 2));
    EXPECT_TRUE(has(text, "kelpra_up 0"));
    const EventHistory carried = parseEventHistory(text);
    EXPECT_EQ(carried.lastContext, (std::map<int32_t, uint32_t>{{0, 5}}));
    EXPECT_EQ(carried.lost, (std::map<int32_t, double>{{0, 2}}));
}

}  // namespace
}  // namespace kelpra::tool
