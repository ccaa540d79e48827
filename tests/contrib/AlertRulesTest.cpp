// The shipped Prometheus alerting rules: checked by promtool, and unit-tested by promtool on
// series that the built tool writes from lab scenarios rehearsed here with `kelpra lab`, a
// minute of the lab's clock between two runs of the timer's command (kelpra.rules.test.yml
// holds what each scenario must fire).
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/contrib/RunProgram.h"

namespace kelpra::contrib::testing {
namespace {

const std::string kRules = std::string(KELPRA_CONTRIB_DIR) + "/prometheus/kelpra.rules.yml";

TEST(AlertRules, PassPromtoolCheck) {
    if (std::string(KELPRA_PROMTOOL).empty())
        GTEST_SKIP() << "promtool was not found when the build was configured";
    const ProgramRun run = runProgram({KELPRA_PROMTOOL, "check", "rules", kRules});
    EXPECT_EQ(run.status, 0) << run.both();
    EXPECT_NE(run.out.find("SUCCESS: 11 rules found"), std::string::npos) << run.both();
}

// One step of a scenario: a tool command on the lab (none for a step that only waits), then
// `samples` minutes, each one run of the timer's command and the lab's clock a minute on.
// Without `written` the timer's command does not run: node_exporter serves the file as it is.
struct Step {
    std::vector<std::string> command;
    int samples = 0;
    bool written = true;
};

// A lab made with `lab init --from` the topology, and what happens to it.
struct Scenario {
    std::string name;
    std::string topology;
    std::vector<Step> steps;
};

// One controller: a volume of `type` on targets 0 and 1, and `others`.
std::string oneController(const std::string& type, const std::string& controllerKeys, const std::string& others,
                          const std::string& volumeKeys = "") {
    return R"({ "ports": [ { "port": 0, "driver": "hbampi", "controller": { )" + controllerKeys +
           R"( "devices": [
             { "target": 0, "serial": "S0", "sizeMB": 2048 },
             { "target": 1, "serial": "S1", "sizeMB": 2048 } )" +
           others + R"( ],
           "volumes": [ { "target": 0, "type": ")" +
           type + R"(", "members": [0, 1] )" + volumeKeys + R"( } ] } } ] })";
}

const std::string kThirdDisk = R"(, { "target": 2, "serial": "S2", "sizeMB": 2048 })";
// A resync with about 70% of the mirror's 2048 MB to go.
const std::string kResync = R"(, "state": "degraded", "resync": { "total": 4194304, "remaining": 3000000 })";

constexpr const char* kTwoControllers = R"({ "ports": [
      { "port": 0, "driver": "hbampi", "controller": { "devices": [ { "target": 0 } ] } },
      { "port": 1, "driver": "hbampi", "controller": { "devices": [ { "target": 0 } ] } } ] })";

std::vector<Scenario> scenarios() {
    return {
        {"healthy", oneController("RAID1", R"("hotSpares": [2],)", kThirdDisk), {{{}, 81}}},
        {"member-failed", oneController("RAID1", "", kThirdDisk), {{{}, 2}, {{"lab", "fail", "0:0:1"}, 10}}},
        {"volume-failed", oneController("RAID0", "", ""), {{{"lab", "fail", "0:0:1"}, 3}}},
        {"smart-trip", oneController("RAID1", "", kThirdDisk), {{{"lab", "smart-trip", "0:0:2"}, 3}}},
        // The firmware reports the trips of a mirror member and of a hot spare itself.
        {"smart-trip-raid-disks",
         oneController("RAID1", R"("hotSpares": [2],)", kThirdDisk),
         {{{"lab", "smart-trip", "0:0:0"}, 2}, {{"lab", "smart-trip", "0:0:2"}, 2}}},
        // Every MPI request fails: the configuration cannot be read, for a minute, then for good.
        {"read-failed",
         oneController("RAID1", "", ""),
         {{{}, 2},
          {{"lab", "fault", "add", "kind=driverError", "controlCode=0x806D7069", "every=true"}, 1},
          {{"lab", "fault", "clear"}, 3},
          {{"lab", "fault", "add", "kind=driverError", "controlCode=0x806D7069", "every=true"}, 7}}},
        {"controller-silent", kTwoControllers, {{{"lab", "silence", "1"}, 8}}},
        // Every MPI request to controller 0 fails for good from minute 2 on; controller 1 is read.
        {"controller-read-failed",
         kTwoControllers,
         {{{}, 2}, {{"lab", "fault", "add", "kind=driverError", "controlCode=0x806D7069", "every=true", "port=0"}, 8}}},
        {"controller-transient",
         kTwoControllers,
         {{{}, 3}, {{"lab", "silence", "1"}, 2}, {{"lab", "answer", "1"}, 6}}},
        // The controller's resync rate is 0: its clock moves, the resync does not.
        {"resync-stalled", oneController("RAID1", R"("resyncRate": 0,)", "", kResync), {{{}, 81}}},
        // Two mirrors of one controller resync, neither moves: each reports its own ratio.
        {"two-resyncs-stalled",
         R"({ "ports": [ { "port": 0, "driver": "hbampi", "controller": { "resyncRate": 0, "devices": [
             { "target": 0, "sizeMB": 2048 }, { "target": 1, "sizeMB": 2048 },
             { "target": 2, "sizeMB": 2048 }, { "target": 3, "sizeMB": 2048 } ],
           "volumes": [ { "target": 0, "members": [0, 1] )" + kResync + R"( },
                        { "target": 2, "members": [2, 3], "state": "degraded",
                          "resync": { "total": 4194304, "remaining": 2097152 } } ] } } ] })",
         {{{}, 81}}},
        // 500 blocks a second: about 1% of the mirror every minute and a half.
        {"resync-moving", oneController("RAID1", R"("resyncRate": 500,)", "", kResync), {{{}, 81}}},
        // The first run sees one event; three spare changes make six more, of which the queue
        // keeps four.
        {"events-lost",
         oneController("RAID1", R"("eventCapacity": 4,)", kThirdDisk),
         {{{"--yes", "set-state", "0:0:2", "hotspare"}, 3},
          {{"--yes", "set-state", "0:0:2", "release"}, 0},
          {{"--yes", "set-state", "0:0:2", "hotspare"}, 0},
          {{"--yes", "set-state", "0:0:2", "release"}, 0},
          {{"--yes", "set-state", "0:0:2", "hotspare"}, 0},
          {{"--yes", "set-state", "0:0:2", "release"}, 0},
          {{"--yes", "set-state", "0:0:2", "hotspare"}, 23}}},
        // The timer stops after ten minutes; the file stays as it was.
        {"metrics-stale", oneController("RAID1", "", ""), {{{}, 10}, {{}, 20, false}}},
    };
}

// A series as promtool's input takes it: the exposition's name and labels, and the labels a
// node_exporter scrape adds.
std::string seriesName(const std::string& sample) {
    const size_t brace = sample.find('{');
    if (brace == std::string::npos)
        return sample + R"({instance="lab",job="node"})";
    return sample.substr(0, sample.size() - 1) + R"(,instance="lab",job="node"})";
}

std::string yamlQuoted(const std::string& text) { return "'" + replaced(text, "'", "''") + "'"; }

// The file's modification time as node_exporter's textfile collector gives it.
const std::string kMtimeSeries =
    R"(node_textfile_mtime_seconds{file="/var/lib/prometheus/node-exporter/kelpra.prom",instance="lab",job="node"})";

// The scenario's series, one value a minute ("_" where a run did not write the series), as
// a YAML flow sequence; with them the file's modification time, in the unit tests' clock (the
// seconds since their start) at the minute the file was last written.
std::string runScenario(const Scenario& scenario, std::string& failure) {
    ScratchDir dir;
    const std::string machine = dir.file("lab.json").string();
    const std::string output = dir.file("kelpra.prom").string();
    const auto kelpra = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {KELPRA_TOOL_PATH, "--machine", machine});
        const ProgramRun run = runProgram(args);
        // metrics exits 1, saying why on standard error, when it wrote kelpra_up 0.
        const bool unread = args[3] == "metrics" && run.status == 1 && !run.err.empty();
        if (!unread && (run.status != 0 || !run.err.empty()))
            failure += scenario.name + ": " + args[3] + " " + args[4] + " answered " + std::to_string(run.status) +
                       ": " + run.both();
        return run;
    };
    kelpra({"lab", "init", machine, "--from", dir.write("topology.json", scenario.topology).string()});
    std::map<std::string, std::map<int, std::string>> series;
    int minute = 0;
    int written = -1;
    for (const Step& step : scenario.steps) {
        if (!step.command.empty())
            kelpra(step.command);
        for (int i = 0; i < step.samples; ++i, ++minute) {
            if (step.written) {
                kelpra({"metrics", "--output", output});
                written = minute;
            }
            if (written >= 0)
                series[kMtimeSeries][minute] = std::to_string(written * 60);
            std::stringstream lines(readWhole(output));
            for (std::string line; std::getline(lines, line);) {
                if (line.empty() || line[0] == '#')
                    continue;
                const size_t space = line.rfind(' ');
                series[seriesName(line.substr(0, space))][minute] = line.substr(space + 1);
            }
            kelpra({"lab", "clock", "advance", "1m"});
        }
    }
    std::string yaml = "[";
    for (const auto& [name, values] : series) {
        std::string text;
        for (int m = 0; m < minute; ++m) {
            const auto value = values.find(m);
            text += (m ? " " : "") + (value == values.end() ? std::string("_") : value->second);
        }
        yaml += (yaml.size() > 1 ? ", " : "") + std::string("{series: ") + yamlQuoted(name) + ", values: '" + text + "'}";
    }
    return yaml + "]";
}

// The unit tests of one scenario: the file's head and the group of tests whose input is the
// scenario's series (groups are apart by blank lines). Empty when no group names it.
std::string testsOf(const std::string& name) {
    const std::string text = readWhole(std::string(KELPRA_TESTS_DIR) + "/kelpra.rules.test.yml");
    const size_t tests = text.find("\ntests:\n");
    if (tests == std::string::npos)
        return "";
    const std::string head = text.substr(0, tests + 8);
    const std::string groups = "\n" + text.substr(tests + 8);
    const size_t at = groups.find("@" + name + "@");
    if (at == std::string::npos)
        return "";
    const size_t begin = groups.rfind("\n\n", at);
    const size_t end = groups.find("\n\n", at);
    const size_t from = begin == std::string::npos ? 1 : begin + 2;
    return replaced(head, "@RULES@", kRules) +
           groups.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
}

class AlertRulesOn : public ::testing::TestWithParam<Scenario> {};

TEST_P(AlertRulesOn, FireAsTheirUnitTestsSayOnSeriesFromTheLab) {
    if (std::string(KELPRA_PROMTOOL).empty())
        GTEST_SKIP() << "promtool was not found when the build was configured";
    const Scenario& scenario = GetParam();
    std::string tests = testsOf(scenario.name);
    ASSERT_NE(tests, "") << "kelpra.rules.test.yml has no tests on @" << scenario.name << "@";
    std::string failure;
    tests = replaced(tests, "@" + scenario.name + "@", runScenario(scenario, failure));
    EXPECT_EQ(failure, "");
    ScratchDir dir;
    const ProgramRun run = runProgram({KELPRA_PROMTOOL, "test", "rules", dir.write("tests.yml", tests).string()});
    EXPECT_EQ(run.status, 0) << run.both();
    EXPECT_NE(run.out.find("SUCCESS"), std::string::npos) << run.both();
}

INSTANTIATE_TEST_SUITE_P(Lab, AlertRulesOn, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& param) {
                             std::string name = param.param.name;
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

// Every group of unit tests is fed by a scenario made here.
TEST(AlertRules, EveryUnitTestGroupHasItsScenario) {
    const std::string text = readWhole(std::string(KELPRA_TESTS_DIR) + "/kelpra.rules.test.yml");
    std::set<std::string> named;
    const std::regex placeholder("input_series: @([a-z-]+)@");
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) named.insert((*it)[1]);
    std::set<std::string> made;
    for (const Scenario& scenario : scenarios()) made.insert(scenario.name);
    EXPECT_EQ(named, made);
}

}  // namespace
}  // namespace kelpra::contrib::testing
