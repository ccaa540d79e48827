// kelpra lab ... as an administrator runs it: what it refuses and why, and what each change
// leaves for the next process (docs/rehearsal.md runs the whole playbook).
#include <gtest/gtest.h>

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

// Status 2 means the words could not be understood, status 1 that they were understood but the lab
// refused them. So "kind" without a value exits 2, while "nht=2" has the right form and exits 1
// for its unknown key.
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
        {{"lab", "fault", "add", "kind=driverError", "nht=2"}, 1, "fault.nht: unknown key"},
        {{"lab", "fault", "add", "kind"}, 2, "'kind' is not KEY=VALUE"},
        {{"lab", "clock", "advance", "soon"}, 2, "is not a duration"},
        {{"lab", "answer", "0"}, 1, "controller 0 answers already"},
    };
    for (const Case& c : cases) {
        const ToolRun run = kelpra(c.args);
        // The message prints the second and third words, so each case needs at least three.
        EXPECT_EQ(run.status, c.status) << c.args[1] << " " << c.args[2];
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    // The refused `fault add` cases must not have left a fault behind in the lab file.
    EXPECT_EQ(kelpra({"lab", "fault", "list"}).out, "no faults\n");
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

}  // namespace
}  // namespace kelpra::tool::testing
