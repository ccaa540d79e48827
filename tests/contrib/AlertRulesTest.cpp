// The shipped Prometheus alerting rules: checked by promtool, and unit-tested by promtool on
// series that the built tool writes from lab scenarios made here (kelpra.rules.test.yml
// holds what each scenario must fire).
#include <gtest/gtest.h>

#include <map>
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
    EXPECT_NE(run.out.find("SUCCESS: 9 rules found"), std::string::npos) << run.both();
}

// One step of a scenario: a tool command on the lab (none for a step that only waits), then
// `samples` runs of the timer's command, one a minute.
struct Step {
    std::vector<std::string> command;
    int samples = 0;
    std::string machine = "lab.json";  // the topology the step runs on
};

struct Scenario {
    std::string name;
    std::map<std::string, std::string> topologies;  // file name -> text
    std::vector<Step> steps;
};

// One controller: a mirror of targets 0 and 1 (or a volume of `type`), and `others`.
std::string oneController(const std::string& type, const std::string& controllerKeys, const std::string& others,
                          const std::string& volumeKeys = "", const std::string& topKeys = "") {
    return R"({ )" + topKeys + R"( "ports": [ { "port": 0, "driver": "hbampi", "controller": { )" + controllerKeys +
           R"( "devices": [
             { "target": 0, "serial": "S0", "sizeMB": 2048 },
             { "target": 1, "serial": "S1", "sizeMB": 2048 } )" +
           others + R"( ],
           "volumes": [ { "target": 0, "type": ")" +
           type + R"(", "members": [0, 1] )" + volumeKeys + R"( } ] } } ] })";
}

const std::string kStateFile = R"("stateFile": "lab.state.json",)";
const std::string kSpare = R"(, { "target": 2, "serial": "S2", "sizeMB": 2048 })";

// Two controllers; with `silent` the port of the second cannot be opened.
std::string twoControllers(bool silent) {
    return R"({ "ports": [
      { "port": 0, "driver": "hbampi", "controller": { "devices": [ { "target": 0 } ] } },
      { "port": 1, "driver": "hbampi", "controller": { "devices": [ { "target": 0 } ] } } ])" +
           std::string(silent ? R"(, "faults": [ { "kind": "openError", "port": 1, "every": true } ])" : "") + " }";
}

std::vector<Scenario> scenarios() {
    const std::vector<std::string> failMember{"set-state", "0:0:1", "fail"};
    return {
        {"healthy", {{"lab.json", oneController("RAID1", R"("hotSpares": [2],)", kSpare, "", kStateFile)}}, {{{}, 81}}},
        {"member-failed",
         {{"lab.json", oneController("RAID1", "", kSpare, "", kStateFile)}},
         {{{}, 2}, {failMember, 10}}},
        {"volume-failed", {{"lab.json", oneController("RAID0", "", "", "", kStateFile)}}, {{failMember, 3}}},
        {"smart-trip",
         {{"lab.json", oneController("RAID1", "", R"(, { "target": 2, "serial": "S2", "smartTrip": true })")}},
         {{{}, 3}}},
        {"controller-silent", {{"lab.json", twoControllers(true)}}, {{{}, 8}}},
        {"controller-transient",
         {{"lab.json", twoControllers(false)}, {"silent.json", twoControllers(true)}},
         {{{}, 3}, {{}, 2, "silent.json"}, {{}, 6}}},
        {"resync-stalled",
         {{"lab.json", oneController("RAID1", R"("resyncRate": 0,)", "",
                                     R"(, "state": "degraded", "resync": { "total": 4194304, "remaining": 3000000 })")}},
         {{{}, 81}}},
        // The first run sees one event; three spare changes make six more, of which the queue
        // keeps four.
        {"events-lost",
         {{"lab.json", oneController("RAID1", R"("eventCapacity": 4,)", kSpare, "", kStateFile)}},
         {{{"set-state", "0:0:2", "hotspare"}, 3},
          {{"set-state", "0:0:2", "release"}, 0},
          {{"set-state", "0:0:2", "hotspare"}, 0},
          {{"set-state", "0:0:2", "release"}, 0},
          {{"set-state", "0:0:2", "hotspare"}, 0},
          {{"set-state", "0:0:2", "release"}, 0},
          {{"set-state", "0:0:2", "hotspare"}, 23}}},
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

// The scenario's series, one value a minute ("_" where a run did not write the series), as
// a YAML flow sequence.
std::string runScenario(const Scenario& scenario, std::string& failure) {
    ScratchDir dir;
    for (const auto& [name, text] : scenario.topologies) dir.write(name, text);
    const std::string output = dir.file("kelpra.prom").string();
    std::map<std::string, std::map<int, std::string>> series;
    int minute = 0;
    for (const Step& step : scenario.steps) {
        const std::string machine = dir.file(step.machine).string();
        if (!step.command.empty()) {
            std::vector<std::string> argv{KELPRA_TOOL_PATH, "--machine", machine, "--yes"};
            argv.insert(argv.end(), step.command.begin(), step.command.end());
            const ProgramRun run = runProgram(argv);
            if (run.status != 0)
                failure += scenario.name + ": " + step.command.front() + " failed: " + run.both();
        }
        for (int i = 0; i < step.samples; ++i, ++minute) {
            const ProgramRun run = runProgram({KELPRA_TOOL_PATH, "--machine", machine, "metrics", "--output", output});
            if (run.status != 0 || !run.out.empty())
                failure += scenario.name + ": metrics answered " + std::to_string(run.status) + ": " + run.both();
            std::stringstream lines(readWhole(output));
            for (std::string line; std::getline(lines, line);) {
                if (line.empty() || line[0] == '#')
                    continue;
                const size_t space = line.rfind(' ');
                series[seriesName(line.substr(0, space))][minute] = line.substr(space + 1);
            }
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

TEST(AlertRules, FireAsTheirUnitTestsSayOnSeriesFromTheLab) {
    if (std::string(KELPRA_PROMTOOL).empty())
        GTEST_SKIP() << "promtool was not found when the build was configured";
    std::string tests = readWhole(std::string(KELPRA_TESTS_DIR) + "/kelpra.rules.test.yml");
    tests = replaced(tests, "@RULES@", kRules);
    for (const Scenario& scenario : scenarios()) {
        const std::string placeholder = "@" + scenario.name + "@";
        ASSERT_NE(tests.find(placeholder), std::string::npos) << placeholder;
        std::string failure;
        tests = replaced(tests, placeholder, runScenario(scenario, failure));
        EXPECT_EQ(failure, "");
    }
    ASSERT_EQ(tests.find(": @"), std::string::npos) << "a scenario the tests name is not made here";
    ScratchDir dir;
    const ProgramRun run = runProgram({KELPRA_PROMTOOL, "test", "rules", dir.write("tests.yml", tests).string()});
    EXPECT_EQ(run.status, 0) << run.both();
    EXPECT_NE(run.out.find("SUCCESS"), std::string::npos) << run.both();
}

}  // namespace
}  // namespace kelpra::contrib::testing
