// kelpra check and kelpra metrics as a monitoring system runs them: on the built-in lab, on
// the example topologies and on small topologies written here, some keeping their state in a
// file so that a failure made by one run shows in the check of the next.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/tools/RunTool.h"

namespace kelpra::tool::testing {
namespace {

// Three disks on one controller, the first two in a volume of `type`, the third free; the
// state stays in a file beside the topology.
std::string smallMachine(const std::string& type, const std::string& extra = "") {
    // `extra` is JSON text placed right after the controller's opening brace, so it has to end
    // with a comma, as "resyncRate" and "eventCapacity" do below. The members are given by target,
    // so disk 0:0:1 is in the volume and 0:0:2 is the free one.
    return R"({ "stateFile": "small.state.json", "ports": [ { "port": 0, "driver": "hbampi", "controller": {)" + extra +
           R"( "devices": [
             { "target": 0, "serial": "S0", "sizeMB": 2048 },
             { "target": 1, "serial": "S1", "sizeMB": 2048 },
             { "target": 2, "serial": "S2", "sizeMB": 2048 } ],
           "volumes": [ { "target": 0, "type": ")" +
           type + R"(", "members": [0, 1] } ] } } ] })";
}

// Cuts at the performance data or at the end of the first line, whichever comes first. A search
// that finds nothing gives npos, the largest value, so std::min picks the other one, and the whole
// text is kept when neither is there.
std::string statusLine(const ToolRun& run) { return run.out.substr(0, std::min(run.out.find(" |"), run.out.find('\n'))); }

// Each test gets a directory of its own, so the state file of one machine is not seen by another
// test. Within a test the runs build on each other through that file.
class MonitoringRun : public ::testing::Test {
protected:
    ToolRun kelpra(const std::string& topology, std::vector<std::string> args) {
        // The topology is written anew on every call, but the state file beside it is left alone,
        // so a disk failed by one call is still failed in the next. --machine goes before the
        // subcommand, where the tool takes its general options.
        args.insert(args.begin(), {"--machine", dir.write("machine.json", topology).string()});
        return runTool(args);
    }

    ScratchDir dir;
};

// The match covers the whole output, so an additional finding or a changed counter fails the test
// as well. A degraded volume whose resync is running counts as a warning here, unlike one with a
// failed member, which is critical.
TEST(CheckOnTheLab, WarnsOfTheResyncTheSmartTripAndTheSilentDisk) {
    const ToolRun run = runTool({"check"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "");
    // The resync moves with the clock; everything else is fixed.
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex("KELPRA WARNING - volume 1/0 degraded, resyncing [0-9]+%; disk 1:0:4 predicts a failure "
                            "\\(SMART\\); disk 1:0:6 failed or not answering \\| controllers=2;;;0 "
                            "controllers_unreachable=0;;;0 volumes=2;;;0 volumes_degraded=1;;;0 volumes_failed=0;;;0 "
                            "disks=11;;;0 disks_failed=1;;;0 smart_trips=1;;;0 resync_1/0=[0-9]+%;;;0;100\n")))
        << run.out;
}

// Each kind of condition follows its option.
struct ThresholdCase {
    std::vector<std::string> options;
    int status;
    // A regular expression for the whole status line, so parentheses in the wording have to be
    // escaped.
    std::string line;
};

class CheckThresholdsOnTheLab : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(CheckThresholdsOnTheLab, SetTheStateOfTheirCondition) {
    std::vector<std::string> args{"check"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
    EXPECT_TRUE(std::regex_match(statusLine(run), std::regex(GetParam().line))) << run.out;
}

// The worst finding sets the state, and a kind set to ok drops out of the line; with all three set
// to ok the summary of counts takes their place. The order is by severity and not by exit status:
// with --smart critical and --disk unknown the result is 2, although UNKNOWN exits with the higher
// number 3.
INSTANTIATE_TEST_SUITE_P(
    Options, CheckThresholdsOnTheLab,
    ::testing::Values(
        ThresholdCase{
            {"--resync", "ok", "--smart", "ok", "--disk", "ok"}, 0, "KELPRA OK - 2 controllers, 2 volumes, 11 disks"},
        ThresholdCase{{"--resync", "critical"},
                      2,
                      "KELPRA CRITICAL - volume 1/0 degraded, resyncing [0-9]+%; disk 1:0:4 .*; disk 1:0:6 .*"},
        ThresholdCase{
            {"--resync", "ok", "--disk", "ok"}, 1, "KELPRA WARNING - disk 1:0:4 predicts a failure \\(SMART\\)"},
        ThresholdCase{
            {"--resync", "ok", "--smart", "critical", "--disk", "unknown"},
            2,
            "KELPRA CRITICAL - disk 1:0:4 predicts a failure \\(SMART\\); disk 1:0:6 failed or not answering"},
        ThresholdCase{{"--resync", "ok", "--smart", "ok"}, 1, "KELPRA WARNING - disk 1:0:6 failed or not answering"}));

TEST(CheckOnTheFaultExample, TheControllerThatDidNotAnswerFollowsItsOption) {
    const std::string topology = std::string(KELPRA_EXAMPLES_DIR) + "/quirks-and-faults.json";
    // By default a silent controller is UNKNOWN, which the two disk warnings outweigh, so the
    // status is 1 and the controller comes last in the line.
    const ToolRun byDefault = runTool({"--machine", topology, "check"});
    EXPECT_EQ(byDefault.status, 1);
    EXPECT_EQ(
        statusLine(byDefault),
        "KELPRA WARNING - disk 1:0:2 predicts a failure (SMART); disk 1:0:6 failed or not answering; controller 0 "
        "did not answer");
    // The controller that did not answer is counted apart, not as one of `controllers`: one
    // answered and one did not.
    EXPECT_NE(byDefault.out.find(" controllers=1;;;0 controllers_unreachable=1;;;0 "), std::string::npos);

    const ToolRun critical = runTool({"--machine", topology, "check", "--unreachable", "critical"});
    EXPECT_EQ(critical.status, 2);
    // Raised to critical, the same finding moves to the front of the line, since findings are
    // ordered by severity. The rfind at position 0 is a test for a prefix.
    EXPECT_EQ(statusLine(critical).rfind("KELPRA CRITICAL - controller 0 did not answer; ", 0), 0u) << critical.out;

    // With both disk conditions set to ok, only the default state of the silent controller is
    // left, and the status becomes 3.
    const ToolRun unknown = runTool({"--machine", topology, "check", "--smart", "ok", "--disk", "ok"});
    EXPECT_EQ(unknown.status, 3);
    EXPECT_EQ(statusLine(unknown), "KELPRA UNKNOWN - controller 0 did not answer");
}

// The default lab with every MPI request to controller 0 (port 1) failing for good: each
// reading reports controller 1 whole and names controller 0 as not read.
class OneControllerUnread : public ::testing::Test {
protected:
    ToolRun kelpra(std::vector<std::string> args) {
        nlohmann::json lab = nlohmann::json::parse(readWhole(std::string(KELPRA_EXAMPLES_DIR) + "/default-lab.json"));
        // The braces make an array holding one object: nlohmann::json turns a list of pairs that
        // each begin with a string into an object. With one brace level fewer, `faults` would be
        // that object itself and not a list of faults.
        lab["faults"] = {{{"kind", "driverError"}, {"controlCode", "0x806D7069"}, {"every", true}, {"port", 1}}};
        args.insert(args.begin(), {"--machine", dir.write("lab.json", lab.dump()).string()});
        return runTool(args);
    }

    ScratchDir dir;
    // The first 15 characters, "could not read ", are cut off with substr(15) where the tool gives
    // the reason without them. A change to that opening needs the same change in those places.
    const std::string reason =
        "could not read controller 0 (SCSI port 1): IOC page 2 header of controller 0 failed with Windows error 31 "
        "(ERROR_GEN_FAILURE: a device attached to the system is not functioning) (return code -4)";
};

TEST_F(OneControllerUnread, CheckSaysTheOtherControllersStateAndTheFailedOneUnknown) {
    const ToolRun check = kelpra({"check"});
    EXPECT_EQ(check.status, 1) << "WARNING over UNKNOWN";
    // The reason holds parentheses, which a regular expression would take for groups. The
    // replacement puts a backslash before each one, so that they match as plain characters.
    EXPECT_TRUE(std::regex_match(statusLine(check),
                                 std::regex("KELPRA WARNING - volume 1/0 degraded, resyncing [0-9]+%; disk 1:0:4 predicts "
                                            "a failure \\(SMART\\); disk 1:0:6 failed or not answering; " +
                                            std::regex_replace(reason, std::regex("[()]"), "\\$&"))))
        << check.out;
    // Setting every condition of controller 1 to ok leaves the failed read alone, and that is
    // still UNKNOWN: a controller that could not be read must not pass as healthy.
    const ToolRun quiet = kelpra({"check", "--resync", "ok", "--smart", "ok", "--disk", "ok"});
    EXPECT_EQ(quiet.status, 3);
    EXPECT_EQ(statusLine(quiet), "KELPRA UNKNOWN - " + reason);
    // Excluding controller 0 also removes its failed read. What remains are the warnings of
    // controller 1, and once those are set to ok as well the check is OK.
    EXPECT_EQ(kelpra({"check", "--exclude", "0"}).status, 1);
    EXPECT_EQ(kelpra({"check", "--exclude", "0", "--resync", "ok", "--smart", "ok", "--disk", "ok"}).status, 0);
}

TEST_F(OneControllerUnread, MetricsKeepTheOtherControllersSeries) {
    // One unread controller does not fail the run, because a non-zero status could make a
    // collector throw away the good series too. The failure shows in kelpra_controller_read_ok,
    // while kelpra_controller_up stays 1: the controller answers, but its configuration could not
    // be read.
    const ToolRun metrics = kelpra({"metrics"});
    EXPECT_EQ(metrics.status, 0) << metrics.err;
    for (const std::string line :
         {"kelpra_up 1", "kelpra_controller_read_ok{controller=\"0\"} 0", "kelpra_controller_read_ok{controller=\"1\"} 1",
          "kelpra_controller_up{controller=\"0\"} 1", "kelpra_volume_state{controller=\"1\",array=\"0\",state=\"degraded\"} 1",
          "kelpra_disk_smart_trip{controller=\"1\",channel=\"0\",device=\"4\"} 1"})
        EXPECT_NE(metrics.out.find("\n" + line + "\n"), std::string::npos) << line;
    EXPECT_NE(metrics.out.find("This run: " + reason + "."), std::string::npos) << "the reason in the HELP text";
    // Of controller 0 nothing but its answering, its failed read and its event history carried
    // on is said.
    std::istringstream lines(metrics.out);
    // Goes through every sample of controller 0, so that no volume or disk series slips out with a
    // made-up value. Comment lines and samples of other controllers are passed over.
    for (std::string line; std::getline(lines, line);) {
        if (line[0] == '#' || line.find("controller=\"0\"") == std::string::npos)
            continue;
        const std::string name = line.substr(0, line.find('{'));
        EXPECT_TRUE(name == "kelpra_controller_up" || name == "kelpra_controller_read_ok" ||
                    name == "kelpra_events_lost_total" || name == "kelpra_event_last_context")
            << line;
    }
}

TEST_F(OneControllerUnread, StatusAndShowPrintWhatWasReadAndExit1) {
    // The table still goes to standard output, with controller 0 marked as not read, while the
    // reason goes to standard error and the status is 1. A script that looks only at the status
    // can't take the partial answer for a full one.
    const ToolRun status = kelpra({"status"});
    EXPECT_EQ(status.status, 1);
    EXPECT_NE(status.out.find("\n0           1     -                not read"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("\n1/0/0   RAID 1E"), std::string::npos) << status.out;
    EXPECT_EQ(status.err, "kelpra: status: " + reason + "\n");

    const nlohmann::json json = nlohmann::json::parse(kelpra({"--json", "status"}).out);
    // The reason can be pasted into the JSON text as it is because it holds no quotation mark or
    // backslash. The number 31 is the Windows error named in it, given apart so that a program
    // needs no text search.
    EXPECT_EQ(json["data"]["unreadControllers"],
              nlohmann::json::parse(R"([{"id": 0, "error": 31, "reason": ")" + reason.substr(15) + R"("}])"));
    EXPECT_EQ(json["data"]["controllers"].size(), 1u);
    EXPECT_EQ(json["error"]["exit"], 1);

    const ToolRun show = kelpra({"show", "1:0:4"});
    EXPECT_EQ(show.status, 1);
    EXPECT_NE(show.out.find("1:0:4"), std::string::npos);
    EXPECT_EQ(show.err, "kelpra: show: " + reason + "\n");
    // An address on the unread controller is answered with the cause of the failed read, so nobody
    // takes the volume for one that does not exist.
    const ToolRun ofUnread = kelpra({"show", "0/0/0"});
    EXPECT_NE(ofUnread.status, 0);
    EXPECT_NE(ofUnread.err.find("controller 0 could not be read: controller 0 (SCSI port 1)"), std::string::npos)
        << ofUnread.err;
    // A command on the controller that was read runs; one on the other, or on the whole
    // machine, fails as before.
    EXPECT_EQ(kelpra({"events", "1"}).status, 0);
    // The first element names its type because a braced list alone gives the loop nothing to
    // deduce from; the second is then converted to the same type.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"events", "0"}, {"config"}}) {
        const ToolRun run = kelpra(args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.err, "kelpra: " + args[0] + ": reading the configuration: " + reason.substr(15) + "\n");
    }
}

TEST_F(MonitoringRun, HealthyMirrorIsOk) {
    const ToolRun run = kelpra(smallMachine("RAID1"), {"check"});
    EXPECT_EQ(run.status, 0) << run.err;
    // No resync runs on this mirror, so there is no resync_ item and the whole output can be
    // compared as fixed text.
    EXPECT_EQ(run.out,
              "KELPRA OK - 1 controller, 1 volume, 3 disks | controllers=1;;;0 controllers_unreachable=0;;;0 "
              "volumes=1;;;0 volumes_degraded=0;;;0 volumes_failed=0;;;0 disks=3;;;0 disks_failed=0;;;0 "
              "smart_trips=0;;;0\n");
}

TEST_F(MonitoringRun, FailedMirrorMemberIsCriticalAndItsRebuildAWarning) {
    // The slow rate keeps the rebuild at 0% for the length of the test, which lets the figures
    // below be compared exactly.
    const std::string topology = smallMachine("RAID1", R"( "resyncRate": 1,)");
    // Failing a disk needs --yes, whereas bringing it online further down does not. ASSERT is used
    // because the checks that follow mean nothing if the member did not fail.
    ASSERT_EQ(kelpra(topology, {"--yes", "set-state", "0:0:1", "fail"}).status, 0);
    const ToolRun failed = kelpra(topology, {"check"});
    EXPECT_EQ(failed.status, 2) << failed.out;
    // The failed member is told once, as the cause of the degraded volume, and gets no disk
    // finding of its own. The counter disks_failed still includes it.
    EXPECT_EQ(statusLine(failed), "KELPRA CRITICAL - volume 0/0 degraded (member 0:0:1 failed)");
    EXPECT_NE(failed.out.find(" volumes_degraded=1;;;0 "), std::string::npos);
    EXPECT_NE(failed.out.find(" disks_failed=1;;;0 "), std::string::npos);

    // --member sets the state for a volume with a failed member: the same machine now gives 1 in
    // place of 2.
    const ToolRun lowered = kelpra(topology, {"check", "--member", "warning"});
    EXPECT_EQ(lowered.status, 1);

    // Back online the member is stale: the mirror rebuilds, slowly at one block a second.
    ASSERT_EQ(kelpra(topology, {"set-state", "0:0:1", "online"}).status, 0);
    const ToolRun rebuilding = kelpra(topology, {"check"});
    EXPECT_EQ(rebuilding.status, 1) << rebuilding.out;
    EXPECT_EQ(statusLine(rebuilding), "KELPRA WARNING - volume 0/0 degraded, resyncing 0%");
    EXPECT_NE(rebuilding.out.find(" resync_0/0=0%;;;0;100"), std::string::npos);
}

TEST_F(MonitoringRun, FailedStripeIsCriticalWhateverTheOptions) {
    // A stripe has no redundancy, so one failed member takes the volume from optimal to failed,
    // where the mirror above was only degraded.
    const std::string topology = smallMachine("RAID0");
    ASSERT_EQ(kelpra(topology, {"--yes", "set-state", "0:0:1", "fail"}).status, 0);
    // --member ok silences a degraded volume but not a failed one, whose data can't be reached.
    // The cause is still named in the line.
    const ToolRun run = kelpra(topology, {"check", "--member", "ok", "--disk", "ok"});
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_EQ(statusLine(run), "KELPRA CRITICAL - volume 0/0 failed (member 0:0:1 failed)");
    EXPECT_NE(run.out.find(" volumes_failed=1;;;0 "), std::string::npos);
}

TEST_F(MonitoringRun, NoControllerIsUnknown) {
    // A machine with no controller has nothing wrong to report, but OK would hide a missing driver
    // or a wrong topology, so the answer is UNKNOWN.
    const ToolRun run = kelpra(R"({ "ports": [ { "port": 0, "driver": "atapi" } ] })", {"check"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(statusLine(run), "KELPRA UNKNOWN - no IR controller found");
}

// A monitoring system shows the line: a command line the check cannot take says why in it.
TEST_F(MonitoringRun, CommandLinesTheCheckCannotTakeAreUnknown) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"check", "--smart", "fatal"}, "KELPRA UNKNOWN - --smart: fatal not in {ok,warning,critical,unknown}"},
        {{"check", "extra"}, "KELPRA UNKNOWN - The following argument was not expected: extra"},
        {{"check", "--warning", "5"}, "KELPRA UNKNOWN - unknown option '--warning'"},
        {{"check", "--exclude", "0:x"}, "KELPRA UNKNOWN - --exclude: '0:x': 'x' is not an id (decimal, 0 to 254)"},
        {{"check", "--timeout", "0"}, "KELPRA UNKNOWN - --timeout: '0' is not a number of seconds above 0 and up to 86400"},
        {{"--machine", dir.file("missing.json").string(), "check"},
         "KELPRA UNKNOWN - cannot load the machine '" + dir.file("missing.json").string() +
             "' (--machine): cannot open " + dir.file("missing.json").string()},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        // The status has to be 3: other subcommands exit with 2 on a bad command line, but a
        // monitoring system reads 2 from a check as CRITICAL. The reason goes to standard output
        // for the monitoring system, without performance data, and to standard error in the tool's
        // usual form.
        EXPECT_EQ(run.status, 3) << c.line;
        EXPECT_EQ(run.out, c.line + "\n");
        EXPECT_TRUE(run.err.starts_with("kelpra: check: ")) << run.err;
    }
}

TEST_F(MonitoringRun, StateNamesInAnyCase) {
    // The 14 characters compared are "KELPRA OK - 2 ", enough to show that all three spellings
    // were taken as ok.
    EXPECT_EQ(statusLine(runTool({"check", "--resync", "OK", "--smart", "Ok", "--disk", "oK"})).substr(0, 14),
              "KELPRA OK - 2 ");
    EXPECT_EQ(runTool({"check", "--smart", "WARNING"}).status, 1);
    EXPECT_EQ(runTool({"check", "--resync", "ok", "--smart", "CRITICAL"}).status, 2);
}

TEST_F(MonitoringRun, ExcludedObjectsAreLeftOutOfTheLineAndTheCounts) {
    // These three objects are the causes of the three warnings on the lab, so leaving them out
    // gives OK. The counts drop with them: 11 disks become 9 and 2 volumes become 1, while the
    // members of the excluded volume that were not named stay counted.
    const ToolRun run = runTool({"check", "--exclude", "1:0:4", "--exclude", "1:0:6", "--exclude", "1/0/0"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(statusLine(run), "KELPRA OK - 2 controllers, 1 volume, 9 disks");
    // A controller left out takes its volumes and disks along, also when it does not answer.
    EXPECT_EQ(statusLine(runTool({"check", "--exclude", "1"})), "KELPRA OK - 1 controller, 1 volume, 5 disks");
    // Controller 0 of this example does not answer and would give UNKNOWN; excluded, it leaves no
    // finding, and the two options silence what controller 1 reports.
    const ToolRun silent = runTool({"--machine", KELPRA_EXAMPLES_DIR "/quirks-and-faults.json", "check", "--exclude",
                                    "0", "--smart", "ok", "--disk", "ok"});
    EXPECT_EQ(silent.status, 0) << silent.out;
}

TEST_F(MonitoringRun, VersionAndTimeout) {
    const ToolRun version = runTool({"check", "-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("kelpra check ") + KELPRA_PROJECT_VERSION + "\n");
    EXPECT_EQ(runTool({"check", "--version"}).out, version.out);

    // A limit that is not reached changes nothing, so this is the lab's usual warning.
    EXPECT_EQ(runTool({"check", "-t", "30"}).status, 1);
    // No read of the machine ends within a microsecond.
    const ToolRun late = runTool({"check", "-t", "0.000001"});
    // Running out of time says nothing about the health of the machine, so it is UNKNOWN. The
    // message repeats the limit in plain decimals, 0.000001 and not 1e-06.
    EXPECT_EQ(late.status, 3);
    EXPECT_EQ(statusLine(late), "KELPRA UNKNOWN - reading the machine took longer than 0.000001 seconds (--timeout)");
}

TEST_F(MonitoringRun, JsonCarriesTheStateFindingsAndPerformanceData) {
    const ToolRun run = kelpra(smallMachine("RAID1"), {"--json", "check"});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto envelope = nlohmann::json::parse(run.out);
    EXPECT_EQ(envelope["command"], "check");
    EXPECT_EQ(envelope["ok"], true);
    // On a document that is not const, operator[] would add a missing key as null and this
    // comparison would pass regardless. `envelope` is const, so the key has to be in the output.
    EXPECT_EQ(envelope["ret"], nullptr);
    const auto& answer = envelope["data"];
    EXPECT_EQ(answer["state"], "OK");
    EXPECT_EQ(answer["exitStatus"], 0);
    EXPECT_TRUE(answer["findings"].empty());
    EXPECT_EQ(answer["perf"][0]["label"], "controllers");
    EXPECT_EQ(answer["perf"][0]["value"], 1);

    // A command line it cannot take: the same document, with the error and the UNKNOWN state.
    const ToolRun bad = runTool({"--json", "check", "--smart", "fatal"});
    // The status of the process, error.exit and the state in the data have to agree, so that a
    // reader of the document alone learns the same as one who sees only the exit status.
    EXPECT_EQ(bad.status, 3);
    const auto refused = nlohmann::json::parse(bad.out);
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"]["exit"], 3);
    EXPECT_EQ(refused["data"]["state"], "UNKNOWN");
}

}  // namespace
}  // namespace kelpra::tool::testing

namespace kelpra::tool::testing {
namespace {

// promtool's verdict on an exposition: its exit status and what it said.
ToolRun promtoolCheck(const ScratchDir& dir, const std::string& exposition) {
    const std::string input = dir.write("input.prom", exposition).string();
    // promtool reads the text from standard input. The exec puts it in the shell's place, so the
    // status collected below is its own, and 2>&1 brings its complaints into the same pipe.
    const std::string script = "exec " + std::string(KELPRA_PROMTOOL) + " check metrics < '" + input + "' 2>&1";
    ToolRun verdict;
    FILE* pipe = ::popen(script.c_str(), "r");
    if (pipe == nullptr)
        return verdict;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) verdict.out.append(buffer, n);
    // pclose gives a wait status, not an exit status, so it is taken apart first. A promtool ended
    // by a signal becomes -1, which can't be mistaken for the 0 of a good exposition.
    const int status = ::pclose(pipe);
    verdict.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return verdict;
}

// The parameter is the file name of an example topology; an empty one runs the built-in lab
// without --machine.
class MetricsOnTopology : public ::testing::TestWithParam<std::string> {};

TEST_P(MetricsOnTopology, PassesPromtool) {
    // A missing promtool fails the test and does not skip it, so a build without it can't look as
    // if the format had been tested.
    ASSERT_STRNE(KELPRA_PROMTOOL, "") << "promtool (Debian package prometheus) was not found when configuring";
    std::vector<std::string> args{"metrics"};
    ScratchDir machineDir;  // a topology that keeps its state writes it beside its copy
    if (!GetParam().empty())
        args.insert(args.begin(), {"--machine", copyExample(machineDir, GetParam())});
    const ToolRun run = runTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("# HELP kelpra_up ", 0), 0u);
    ScratchDir dir;
    const ToolRun verdict = promtoolCheck(dir, run.out);
    EXPECT_EQ(verdict.status, 0) << verdict.out;
    EXPECT_EQ(verdict.out, "");

    // promtool does not look for a series written twice; a scraper refuses the whole text.
    std::set<std::string> series;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // The key is the line up to its last space, that is the name and labels without the value.
        // The last space matters because a label may hold one itself, as in state="hot spare". A
        // second insert of the same key returns false.
        EXPECT_TRUE(series.insert(line.substr(0, line.rfind(' '))).second) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(LabAndExamples, MetricsOnTopology,
                         ::testing::Values("", "default-lab.json", "quirks-and-faults.json",
                                           "mirror-in-state-file.json"),
                         [](const auto& testInfo) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, and no empty one: "default-lab.json" becomes
                             // "default_lab_json" and the empty parameter gets a name of its own.
                             std::string name = testInfo.param.empty() ? "built_in_lab" : testInfo.param;
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(MetricsOfTheLab, ShowStatesResyncSmartTripAndControllers) {
    const ToolRun run = runTool({"metrics"});
    ASSERT_EQ(run.status, 0) << run.err;
    // A volume without a resync has the ratio 1, not a missing series, so an alert on values below
    // 1 works for all volumes. The disk size is 70007 * 1048576 bytes, written in full digits.
    for (const char* line : {
             "kelpra_up 1\n",
             "kelpra_controllers 2\n",
             "kelpra_controller_up{controller=\"1\"} 1\n",
             "kelpra_volume_state{controller=\"0\",array=\"0\",state=\"optimal\"} 1\n",
             "kelpra_volume_state{controller=\"1\",array=\"0\",state=\"degraded\"} 1\n",
             "kelpra_volume_state{controller=\"1\",array=\"0\",state=\"optimal\"} 0\n",
             "kelpra_volume_resync_ratio{controller=\"0\",array=\"0\"} 1\n",
             "kelpra_disk_state{controller=\"0\",channel=\"0\",device=\"2\",state=\"hot spare\"} 1\n",
             "kelpra_disk_state{controller=\"1\",channel=\"0\",device=\"6\",state=\"failed\"} 1\n",
             "kelpra_disk_smart_trip{controller=\"1\",channel=\"0\",device=\"4\"} 1\n",
             "kelpra_disk_smart_trip{controller=\"1\",channel=\"0\",device=\"3\"} 0\n",
             "kelpra_disk_size_bytes{controller=\"0\",channel=\"0\",device=\"3\"} 73407660032\n",
             "kelpra_events_lost_total{controller=\"1\"} 0\n",
             "# TYPE kelpra_events_lost_total counter\n",
         })
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    // The ratio moves with the clock, so only its range is fixed: above 0 and below 1 while the
    // resync runs.
    std::smatch ratio;
    ASSERT_TRUE(std::regex_search(
        run.out, ratio, std::regex("kelpra_volume_resync_ratio\\{controller=\"1\",array=\"0\"\\} ([0-9.]+)\n")));
    EXPECT_GT(std::stod(ratio[1]), 0.0);
    EXPECT_LT(std::stod(ratio[1]), 1.0);

    // A disk's state set holds the five states a disk can be in, not those of tapes or enclosures.
    std::vector<std::string> states;
    const std::regex series("kelpra_disk_state\\{controller=\"0\",channel=\"0\",device=\"0\",state=\"([a-z ]+)\"\\}");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), series); it != std::sregex_iterator(); ++it)
        states.push_back((*it)[1]);
    // The vector also fixes the order and that each state appears once, whether its value is 0 or
    // 1.
    EXPECT_EQ(states, (std::vector<std::string>{"free", "online", "hot spare", "failed", "failed spare"}));
}

TEST(MetricsOfTheFaultExample, SayWhichListedControllerDidNotAnswer) {
    const ToolRun run = runTool({"--machine", std::string(KELPRA_EXAMPLES_DIR) + "/quirks-and-faults.json", "metrics"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Both listed controllers are counted here, also the silent one, whereas `controllers` in the
    // check's performance data counts only those that answered.
    EXPECT_NE(run.out.find("kelpra_controllers 2\n"), std::string::npos);
    EXPECT_NE(run.out.find("kelpra_controller_up{controller=\"0\"} 0\n"), std::string::npos);
    EXPECT_NE(run.out.find("kelpra_controller_up{controller=\"1\"} 1\n"), std::string::npos);
    // A series per unit of the target listed twice; none of SMART for the drive that is silent.
    EXPECT_NE(run.out.find("kelpra_disk_size_bytes{controller=\"1\",channel=\"0\",device=\"1\"} "), std::string::npos);
    // Two units of one target would otherwise share their labels and so be one series twice. Unit
    // 0 carries no lun label and unit 1 is told apart by lun="1".
    EXPECT_NE(run.out.find("kelpra_disk_size_bytes{controller=\"1\",channel=\"0\",device=\"1\",lun=\"1\"} "),
              std::string::npos);
    // The series is absent and not 0, because 0 would claim that a drive which gave no answer has
    // no SMART trip.
    EXPECT_EQ(run.out.find("kelpra_disk_smart_trip{controller=\"1\",channel=\"0\",device=\"6\"}"), std::string::npos);
    EXPECT_NE(run.out.find("kelpra_disk_smart_trip{controller=\"1\",channel=\"0\",device=\"2\"} 1\n"), std::string::npos);
}

TEST_F(MonitoringRun, OutputReplacesTheFileAndPrintsNothing) {
    // The old content holds no event series, so the run with --output starts without a history,
    // just as the printed run does, and the two texts can be equal.
    const std::string target = dir.write("kelpra.prom", "stale 1\n").string();
    const ToolRun written = kelpra(smallMachine("RAID1"), {"metrics", "--output", target});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    const ToolRun printed = kelpra(smallMachine("RAID1"), {"metrics"});
    EXPECT_EQ(readWhole(target), printed.out);
    // The topology, its state file and the metrics: no temporary left behind.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        entries += entry.path().filename().string().find(".tmp.") == std::string::npos ? 0 : 1;
    EXPECT_EQ(entries, 0u);

    // The folder `none` does not exist, so the temporary file can't be created beside the target.
    // The status is 1 and standard output stays empty, since the text was meant for the file.
    const ToolRun unwritable = kelpra(smallMachine("RAID1"), {"metrics", "--output", dir.file("none/k.prom").string()});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.out, "");
    EXPECT_NE(unwritable.err.find("kelpra: metrics: cannot create a file in "), std::string::npos) << unwritable.err;
}

// Only a regular file is replaced: a FIFO or a directory is named for what it is and left as
// it was; a link is followed, and its target replaced in the target's folder, the link kept.
TEST_F(MonitoringRun, OutputWritesOnlyARegularFileAndFollowsALink) {
    std::filesystem::create_directory(dir.file("folder"));
    // Opening a FIFO for writing waits until somebody reads from it, so a tool that did not look
    // at the type first would hang here.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::string pointing = dir.file("link-to-fifo").string();
    // The link holds a relative name, which counts from the link's own folder; the message is
    // expected to give the full path it leads to.
    std::filesystem::create_symlink("fifo", pointing);
    struct Case {
        std::string path;
        std::string said;
    };
    for (const Case& c : {Case{dir.file("fifo").string(), " is a FIFO, not a regular file; nothing was written"},
                          Case{dir.file("folder").string(), " is a directory, not a regular file; nothing was written"},
                          Case{pointing, " (a link to " + dir.file("fifo").string() +
                                             ") is a FIFO, not a regular file; nothing was written"}}) {
        const ToolRun run = kelpra(smallMachine("RAID1"), {"metrics", "--output", c.path});
        EXPECT_EQ(run.status, 1) << c.path;
        EXPECT_EQ(run.err, "kelpra: metrics: " + c.path + c.said + "\n");
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));

    std::filesystem::create_directory(dir.file("collector"));
    const std::string target = dir.write("collector/kelpra.prom", "stale 1\n").string();
    // The link and its target are in different folders. A rename onto the link's own path would
    // put a regular file in its place and leave the collector's file stale, so both the link and
    // the new content are checked.
    std::filesystem::create_symlink(target, dir.file("kelpra.prom"));
    const ToolRun run = kelpra(smallMachine("RAID1"), {"metrics", "--output", dir.file("kelpra.prom").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("kelpra.prom")));
    EXPECT_NE(readWhole(target).find("kelpra_up 1"), std::string::npos) << readWhole(target);
}

// Writers of one file take turns from reading the history it keeps to replacing it: one
// waits while another holds the file's lock (here the test), so no count goes down.
TEST_F(MonitoringRun, OutputWaitsForAnotherWriterOfTheFile) {
    const std::string target = dir.write("kelpra.prom", "stale 1\n").string();
    // The lock file is next to the target, named after it with a dot in front and .lock behind.
    // O_CLOEXEC keeps the descriptor out of the started tool: an flock lasts until every copy of
    // its descriptor is closed, so an inherited one would keep the tool waiting for itself.
    const int holder = ::open(dir.file(".kelpra.prom.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const std::string topology = smallMachine("RAID1");
    ToolRun run;
    // runTool returns only when the tool has ended, so it needs a thread of its own while this one
    // holds the lock. The thread writes `run`, which is therefore not read before the join.
    std::thread writer([&] { run = kelpra(topology, {"metrics", "--output", target}); });
    // Gives the tool time to start and reach the lock; one that ignored it would have replaced the
    // file by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(readWhole(target), "stale 1\n") << "written while another writer held the file";
    ::close(holder);
    writer.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(readWhole(target).find("kelpra_up 1"), std::string::npos);
}

// A metrics writer killed before its rename leaves its temporary file; the next one removes
// it, and leaves those of a writer still running (or of another host) alone. A host's name
// may hold dots, as the temporary file's name does around it: the writer runs once on this
// host and once under a name of its own (a UTS namespace, where one can be made).
TEST_F(MonitoringRun, OutputRemovesTheTemporaryFilesOfKilledWriters) {
    const std::string dotted = "node1.example.com";
    // A trial run, as making a UTS namespace may need rights the test does not have. The name is
    // set inside the namespace only, so the host keeps its own.
    const bool renamed = runProgram({"unshare", "--uts", "hostname", dotted}).status == 0;
    for (const std::string& host : {thisHostName(), renamed ? dotted : std::string()}) {
        if (host.empty())
            continue;
        // Three leftovers are made: one of a writer that has ended, one of a writer still running,
        // and one carrying another host's name. A process number means something only on its own
        // host, so only the first can be known to be abandoned.
        const auto [killed, running, otherHost] = leaveTemporaries(dir, ".kelpra.prom.tmp.", host, "kelpra_up 1\n");
        ASSERT_FALSE(killed.empty());
        std::vector<std::string> words{KELPRA_TOOL_PATH, "--machine", dir.write("machine.json", smallMachine("RAID1")).string(),
                                       "metrics", "--output", dir.file("kelpra.prom").string()};
        // With sh -c the word after the script becomes $0, which is what the last "sh" is for, and
        // the tool's command line becomes "$@". The name is set before the exec, so the tool
        // already sees it when it starts.
        if (host == dotted)
            words.insert(words.begin(), {"unshare", "--uts", "sh", "-c", "hostname " + dotted + " && exec \"$@\"", "sh"});
        const ToolRun written = runProgram(words);
        EXPECT_EQ(written.status, 0) << host << ": " << written.err;
        EXPECT_FALSE(std::filesystem::exists(killed)) << host;
        EXPECT_TRUE(std::filesystem::exists(running)) << host;
        EXPECT_TRUE(std::filesystem::exists(otherHost)) << host;
        std::filesystem::remove(running);
    }
    if (!renamed)
        GTEST_SKIP() << "no UTS namespace here (unshare --uts): a host name with dots was not tried";
}

// The contexts of the events the controller's queue holds now.
std::vector<uint32_t> queuedContexts(const std::string& eventLog) {
    // The contexts keep the order of the log; the tests take the front for the oldest event and
    // the back for the newest.
    std::vector<uint32_t> contexts;
    const std::regex context("EventContext=\"([0-9]+)\"");
    for (auto it = std::sregex_iterator(eventLog.begin(), eventLog.end(), context); it != std::sregex_iterator(); ++it)
        contexts.push_back(static_cast<uint32_t>(std::stoul((*it)[1])));
    return contexts;
}

double sampleValue(const std::string& exposition, const std::string& series) {
    // The newline and the space around the name keep a longer series name from matching, and they
    // are the 2 added below to reach the value. A missing series gives -1, which no count or
    // context can be.
    const size_t at = exposition.find("\n" + series + " ");
    if (at == std::string::npos)
        return -1;
    return std::stod(exposition.substr(at + series.size() + 2));
}

TEST_F(MonitoringRun, EventsThatLeftTheQueueBetweenRunsCountAsLost) {
    // A queue of two: every fail or online of a member queues events, and older ones drop out.
    const std::string topology = smallMachine("RAID1", R"( "eventCapacity": 2,)");
    const std::string target = dir.file("kelpra.prom").string();
    ASSERT_EQ(kelpra(topology, {"--yes", "set-state", "0:0:1", "fail"}).status, 0);
    ASSERT_EQ(kelpra(topology, {"metrics", "--output", target}).status, 0);
    const std::string first = readWhole(target);
    // Nothing happens on the machine between the metrics run and this one, so both see the same
    // queue.
    const std::vector<uint32_t> seen = queuedContexts(kelpra(topology, {"events", "0", "--xml"}).out);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(sampleValue(first, "kelpra_events_lost_total{controller=\"0\"}"), 0);
    EXPECT_EQ(sampleValue(first, "kelpra_event_last_context{controller=\"0\"}"), seen.back());

    // Nothing new: nothing lost, however often it runs.
    ASSERT_EQ(kelpra(topology, {"metrics", "--output", target}).status, 0);
    EXPECT_EQ(sampleValue(readWhole(target), "kelpra_events_lost_total{controller=\"0\"}"), 0);

    ASSERT_EQ(kelpra(topology, {"set-state", "0:0:1", "online"}).status, 0);
    ASSERT_EQ(kelpra(topology, {"--yes", "set-state", "0:0:1", "fail"}).status, 0);
    const std::vector<uint32_t> now = queuedContexts(kelpra(topology, {"events", "0", "--xml"}).out);
    ASSERT_FALSE(now.empty());
    // Without a gap the expected loss would be 0 and the test would prove nothing. The condition
    // also keeps the unsigned subtraction below from wrapping.
    ASSERT_GT(now.front(), seen.back() + 1) << "the queue should have dropped events";
    ASSERT_EQ(kelpra(topology, {"metrics", "--output", target}).status, 0);
    const std::string later = readWhole(target);
    // Counts the contexts strictly between the two: with 3 seen last and 7 now the oldest, 4, 5
    // and 6 were lost, and 7 - 3 - 1 is 3.
    EXPECT_EQ(sampleValue(later, "kelpra_events_lost_total{controller=\"0\"}"), now.front() - seen.back() - 1);
    EXPECT_EQ(sampleValue(later, "kelpra_event_last_context{controller=\"0\"}"), now.back());

    // Printed to standard output there is no earlier file, so the count starts afresh.
    EXPECT_EQ(sampleValue(kelpra(topology, {"metrics"}).out, "kelpra_events_lost_total{controller=\"0\"}"), 0);
}

// The first run found the queue empty: every event the controller numbered after it counts,
// so those that left the 50-slot queue before the next run are lost.
TEST(MonitoringLab, EventsLostAfterAnEmptyFirstReadAreCounted) {
    ScratchDir dir;
    const std::string lab = dir.file("lab.json").string();
    ASSERT_EQ(runTool({"lab", "init", lab}).status, 0);
    const std::string target = dir.file("m.prom").string();
    ASSERT_EQ(runTool({"--machine", lab, "metrics", "--output", target}).status, 0);
    // The empty queue is recorded as context 0 and not left out, which gives the next run
    // something to count from.
    EXPECT_EQ(sampleValue(readWhole(target), "kelpra_event_last_context{controller=\"0\"}"), 0);
    // Sixty events: a free disk pulled and put in again, thirty times.
    for (int i = 0; i < 30; ++i) {
        // Every call is a process of its own, so the events add up only because the lab keeps its
        // state between runs. Each pull and each insert queues one event.
        ASSERT_EQ(runTool({"--machine", lab, "lab", "pull", "0:0:3"}).status, 0);
        ASSERT_EQ(runTool({"--machine", lab, "lab", "insert", "0:0:3"}).status, 0);
    }
    ASSERT_EQ(runTool({"--machine", lab, "metrics", "--output", target}).status, 0);
    const std::string later = readWhole(target);
    EXPECT_EQ(sampleValue(later, "kelpra_events_queued{controller=\"0\"}"), 50);
    // Of the contexts 1 to 60 the queue still holds the last 50, that is 11 to 60, so 11 - 0 - 1
    // gives 10 lost.
    EXPECT_EQ(sampleValue(later, "kelpra_events_lost_total{controller=\"0\"}"), 10);
    EXPECT_EQ(sampleValue(later, "kelpra_event_last_context{controller=\"0\"}"), 60);
}

}  // namespace
}  // namespace kelpra::tool::testing
