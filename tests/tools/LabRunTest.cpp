// kelpra lab ... as an administrator runs it: what it refuses and why, and what each change
// leaves for the next process (docs/rehearsal.md runs the whole playbook).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/tools/RunTool.h"

namespace kelpra::tool::testing {
namespace {

// Each test gets a scratch directory and a lab file of its own, so changes made in one test cannot
// reach another. Within a test the lab file is what carries state from one run of the tool to the
// next.
class LabRun : public ::testing::Test {
protected:
    void SetUp() override {
        const ToolRun made = runTool({"lab", "init", lab, "--from", KELPRA_EXAMPLES_DIR "/rehearsal.json"});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // Puts `--machine` and the lab file ahead of the words given, so the tests write only the
    // subcommand. A test that needs another machine, or none, calls `runTool` directly.
    ToolRun kelpra(std::vector<std::string> args) {
        args.insert(args.begin(), {"--machine", lab});
        return runTool(args);
    }

    // `dir` must stay declared before `lab`: members are initialized in declaration order, and the
    // path of `lab` is made from `dir`.
    ScratchDir dir;
    std::string lab = dir.file("lab.json").string();
};

// Only a machine that keeps its state in a file is a lab: elsewhere a change would last one
// process at most.
TEST_F(LabRun, MachinesThatKeepNoStateAreRefused) {
    const ToolRun builtIn = runTool({"lab", "fail", "0:0:1"});
    EXPECT_EQ(builtIn.status, 2);
    EXPECT_NE(builtIn.err.find("the built-in lab keeps no state"), std::string::npos) << builtIn.err;
    const ToolRun topology = runTool({"--machine", KELPRA_EXAMPLES_DIR "/rehearsal.json", "lab", "show"});
    EXPECT_EQ(topology.status, 2);
    EXPECT_NE(topology.err.find("keeps no state in a file"), std::string::npos) << topology.err;
    // `SetUp` has already created this file, so a second `init` must refuse it rather than
    // overwrite the state.
    const ToolRun again = runTool({"lab", "init", lab});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
}

// A change the lab cannot make is a refusal (1); a word that could never be taken, a nested
// subcommand mistyped among them, is a usage error (2).
TEST_F(LabRun, ChangesTheLabCannotMakeExit1AndBadWordsExit2) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {{"lab", "fail", "0:0:9"}, 1, "there is no disk at target 9 of controller 0"},
        {{"lab", "pull", "1:0:0"}, 1, "there is no controller 1"},
        {{"lab", "insert", "0:0:3"}, 1, "target 3 holds a device already"},
        {{"lab", "fail", "0:1:0"}, 2, "one bus, channel 0"},
        {{"lab", "fail", "0/0"}, 2, "device"},
        {{"lab", "fault", "add", "kind=driverError", "nht=2"}, 2, "fault.nht: unknown key"},
        {{"lab", "fault", "add", "kind=driverError", "nth=0"}, 2, "fault.nth: must be 1 or more"},
        {{"lab", "fault", "add", "kind=driverError", "every=true", "nth=3"}, 2, "fault.nth: goes with every=false"},
        {{"lab", "fault", "add", "colour=red"}, 2, "fault.colour: unknown key"},
        {{"lab", "fault", "add", "kind"}, 2, "'kind' is not KEY=VALUE"},
        {{"lab", "insert", "0:0:5", "--size", "-1"}, 2, "--size: '-1' is not a number of megabytes (1 or more)"},
        {{"lab", "clock", "advance", "soon"}, 2, "is not a duration"},
        {{"lab", "insert", "0:0:9", "--size", ""}, 2, "--size: the size is empty"},
        {{"lab", "insert", "0:0:9", "--vendor", "\xff"}, 2, "--vendor: not valid UTF-8"},
        {{"lab", "clock", "advance", "99999999999d"}, 2,
         "'99999999999d' is longer than the lab's clock goes (a century at most)"},
        {{"lab", "fial", "0:0:1"}, 2, "kelpra: lab: unknown subcommand 'fial' (did you mean 'fail'?)\n"},
        {{"lab", "fault", "ad"}, 2, "kelpra: lab fault: unknown subcommand 'ad' (did you mean 'add'?)\n"},
        {{"lab", "clock", "back"}, 2, "kelpra: lab clock: unknown subcommand 'back' (the closest is 'advance')\n"},
        {{"lab", "answer", "0"}, 1, "controller 0 answers already"},
    };
    for (const Case& c : cases) {
        const ToolRun run = kelpra(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[1] << " " << c.args[2] << "\n" << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    EXPECT_EQ(kelpra({"lab", "fault", "list"}).out, "no faults\n");
}

// The clock's lead is checked as a whole: a step past it is refused, and the lab stays loadable.
TEST_F(LabRun, AClockStepPastTheLongestLeadIsRefusedAndWritesNothing) {
    ASSERT_EQ(kelpra({"lab", "clock", "advance", "36600d"}).status, 0);
    const std::string before = readWhole(lab);
    const ToolRun step = kelpra({"lab", "clock", "advance", "1d"});
    EXPECT_EQ(step.status, 1);
    EXPECT_NE(step.err.find("would pass the longest lead"), std::string::npos) << step.err;
    EXPECT_NE(step.err.find("nothing was changed"), std::string::npos) << step.err;
    EXPECT_EQ(readWhole(lab), before);
    EXPECT_EQ(kelpra({"lab", "show"}).status, 0);
}

// Another process stopped while it holds the lab's lock (here the test holds it): the check
// still answers within its time limit.
TEST_F(LabRun, ACheckKeepsItsTimeLimitWhileAnotherProcessHoldsTheLabsLock) {
    const int holder = ::open((lab + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const ToolRun run = kelpra({"check", "-t", "1"});
    ::close(holder);
    EXPECT_EQ(run.status, 3) << run.out;
    EXPECT_NE(run.out.find("took longer than 1 seconds"), std::string::npos) << run.out;
}

// A creation stopped between its actions (as by kill -9: the volume never made, and the
// disks it made not taken back, the firmware refusing both here) leaves RAID disks of no
// volume. The check warns of each, and the remedy it names frees them for a new creation.
TEST_F(LabRun, DisksAStoppedCreationLeftAreNamedAndTheRemedyFreesThem) {
    ASSERT_EQ(kelpra({"lab", "fault", "add", "kind=iocStatus", "function=0x15", "action=0x02", "every=true"}).status, 0);
    ASSERT_EQ(kelpra({"lab", "fault", "add", "kind=iocStatus", "function=0x15", "action=0x0E", "every=true"}).status, 0);
    EXPECT_EQ(kelpra({"--yes", "create", "0", "0:0:2", "0:0:3", "--level", "1", "--size", "1000"}).status, 1);
    ASSERT_EQ(kelpra({"lab", "fault", "clear"}).status, 0);

    EXPECT_NE(kelpra({"status"}).out.find("0:0:2  left over "), std::string::npos);
    const ToolRun check = kelpra({"check"});
    EXPECT_EQ(check.status, 1) << check.out;
    for (const char* disk : {"0:0:2", "0:0:3"}) {
        const std::string disk_ = disk;
        EXPECT_NE(check.out.find("disk " + disk_ + " is a RAID disk of no volume (left over); set-state " + disk_ +
                                 " fail, then remove, frees it"),
                  std::string::npos)
            << check.out;
        EXPECT_EQ(kelpra({"--yes", "set-state", disk, "fail"}).status, 0);
        EXPECT_EQ(kelpra({"--yes", "set-state", disk, "remove"}).status, 0);
    }
    EXPECT_EQ(kelpra({"check"}).status, 0);
    const ToolRun created = kelpra({"--yes", "create", "0", "0:0:2", "0:0:3", "--level", "1", "--size", "1000"});
    EXPECT_EQ(created.status, 0) << created.err;
}

TEST_F(LabRun, FaultsAreAddedListedInTheKeysWordsAndCleared) {
    EXPECT_EQ(kelpra({"lab", "fault", "add", "kind=iocStatus", "function=0x15", "every=true"}).out, "fault 1 added\n");
    EXPECT_EQ(kelpra({"lab", "fault", "add", "kind=openError", "port=0", "nth=2", "error=21"}).out, "fault 2 added\n");
    const std::string list = kelpra({"lab", "fault", "list"}).out;
    // The first fault was added without an error number, and the list shows the 31 filled in for
    // it; the second keeps the 21 it was given.
    EXPECT_NE(list.find("1 {\"error\":31,\"every\":true,\"function\":\"0x15\""), std::string::npos) << list;
    EXPECT_NE(list.find("2 {\"error\":21,"), std::string::npos) << list;
    EXPECT_EQ(kelpra({"lab", "fault", "clear"}).out, "2 faults cleared\n");
    EXPECT_EQ(kelpra({"lab", "fault", "list"}).out, "no faults\n");
}

// A command that sets what is already so writes nothing; a change replaces the lab file and
// keeps its mode.
TEST_F(LabRun, OnlyAChangeWritesTheLabAndItKeepsTheFilesMode) {
    ASSERT_EQ(kelpra({"status"}).status, 0);  // the first use may keep what it set up
    ASSERT_EQ(::chmod(lab.c_str(), 0664), 0);
    struct stat before {};
    ASSERT_EQ(::stat(lab.c_str(), &before), 0);
    const std::string text = readWhole(lab);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"write-cache", "0:0:2", "off"}, {"lab", "fault", "clear"}}) {
        const std::string label = args[0] + " " + args[1];
        const ToolRun run = kelpra(args);
        EXPECT_EQ(run.status, 0) << label << ": " << run.err;
        struct stat after {};
        ASSERT_EQ(::stat(lab.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << label << " replaced the lab";
        EXPECT_TRUE(readWhole(lab) == text) << label << " changed the lab";
    }
    EXPECT_EQ(kelpra({"lab", "fault", "clear"}).out, "0 faults cleared\n");

    ASSERT_EQ(kelpra({"lab", "fail", "0:0:1"}).status, 0);
    struct stat changed {};
    ASSERT_EQ(::stat(lab.c_str(), &changed), 0);
    EXPECT_NE(changed.st_ino, before.st_ino);
    EXPECT_EQ(changed.st_mode & 07777, 0664u);
}

// A fault's count is kept in the lab: it fails that many requests in all, across runs. The
// library sends a failed read three times, so one check meets all three.
TEST_F(LabRun, AFaultsCountSpansRuns) {
    const ToolRun unfailed = kelpra({"check"});
    ASSERT_EQ(unfailed.status, 0) << unfailed.out;
    ASSERT_EQ(kelpra({"lab", "fault", "add", "kind=driverError", "function=4", "pageType=1", "pageNumber=2", "action=1",
                      "nth=1", "count=3"})
                  .status,
              0);
    const ToolRun failed = kelpra({"check"});
    EXPECT_EQ(failed.status, 3) << failed.out;
    EXPECT_EQ(failed.out.rfind("KELPRA UNKNOWN - reading the configuration: controller 0 (SCSI port 0): IOC page 2 read "
                               "of controller 0 failed with Windows error 31",
                               0),
              0u)
        << failed.out;
    EXPECT_NE(kelpra({"lab", "fault", "list"}).out.find("\"seen\":3}"), std::string::npos);
    const ToolRun after = kelpra({"check"});
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_EQ(after.out, unfailed.out);
}

TEST_F(LabRun, ADiskThatPredictsAFailureShowsInTheCheck) {
    EXPECT_EQ(kelpra({"lab", "smart-trip", "0:0:3"}).out, "disk 0:0:3 predicts a failure\n");
    const ToolRun check = kelpra({"check"});
    EXPECT_EQ(check.status, 1);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the warning.
    EXPECT_EQ(check.out.rfind("KELPRA WARNING - disk 0:0:3 predicts a failure (SMART)", 0), 0u) << check.out;
    EXPECT_NE(kelpra({"lab", "show"}).out.find("disk 0:0:3: VEXA VX36LP, 4096 MB, serial R0000004, predicts a failure"),
              std::string::npos);
}

// The firmware reports the trip of a disk of its RAID configuration itself, though the host
// enables informational exceptions on free disks only: every consumer shows it.
TEST_F(LabRun, AMembersAndAHotSparesTripShowInEveryReading) {
    ASSERT_EQ(kelpra({"--yes", "set-state", "0:0:2", "hotspare"}).status, 0);
    for (const std::string disk : {"0:0:0", "0:0:2"}) {
        SCOPED_TRACE(disk);
        ASSERT_EQ(kelpra({"lab", "smart-trip", disk}).status, 0);
        const ToolRun check = kelpra({"check"});
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.out.find("disk " + disk + " predicts a failure (SMART)"), std::string::npos) << check.out;
        const nlohmann::json status = nlohmann::json::parse(kelpra({"--json", "status"}).out);
        for (const nlohmann::json& d : status["data"]["controllers"][0]["disks"]) {
            if (d["address"] == disk) {
                EXPECT_EQ(d["smartTrip"], true) << d;
            }
        }
        const std::string device = disk.substr(4);
        EXPECT_NE(kelpra({"metrics"}).out.find(R"(kelpra_disk_smart_trip{controller="0",channel="0",device=")" +
                                               device + "\"} 1\n"),
                  std::string::npos);
        EXPECT_NE(kelpra({"events", "0"}).out.find("SMART data               disk " + disk), std::string::npos);
    }
    EXPECT_NE(kelpra({"check"}).out.find("smart_trips=2;"), std::string::npos);
}

}  // namespace
}  // namespace kelpra::tool::testing
