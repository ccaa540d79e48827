// A topology that keeps its state in a file: what one run of the tool changes, the next run
// sees. Each test works on its own copy of the example, so nothing under examples/ is written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/tools/RunTool.h"

namespace kelpra::tool::testing {
namespace {

class ToolPersistence : public ::testing::Test {
protected:
    ToolRun kelpra(std::vector<std::string> args) {
        args.insert(args.begin(), {"--machine", topology});
        return runTool(args);
    }

    // The configuration document, as the next process reads it.
    std::string config() {
        const ToolRun run = kelpra({"config"});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    // The value of `attribute` on the element that `element` (a regex of its start) opens.
    static std::string attribute(const std::string& document, const std::string& element, const std::string& name) {
        std::smatch match;
        const std::regex pattern("<" + element + "[^>]* " + name + " =\"([^\"]*)\"");
        return std::regex_search(document, match, pattern) ? match[1].str() : "(absent)";
    }

    static std::string driveState(const std::string& document, int device) {
        return attribute(document, "HardDrive deviceID =\"" + std::to_string(device) + "\"", "state");
    }

    ScratchDir dir;
    std::string topology = copyExample(dir, "mirror-in-state-file.json");
};

TEST_F(ToolPersistence, MirrorCreatedByOneRunShowsInTheNext) {
    ASSERT_EQ(kelpra({"--yes", "delete-array", "0/0"}).status, 0);
    const std::string empty = config();
    EXPECT_EQ(empty.find("<Array "), std::string::npos);
    EXPECT_EQ(driveState(empty, 0), "129");
    EXPECT_EQ(driveState(empty, 1), "129");
    EXPECT_TRUE(std::filesystem::exists(dir.file("mirror-in-state-file.state.json")));

    const ToolRun created = kelpra({"create", "0", "--level", "1", "--size", "2000", "0:0:0", "0:0:1"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out, "created logical drive 0/0/0 (array 0/0): RAID 1, 2000 MiB, degraded, members 0:0:0 0:0:1\n");

    const std::string mirrored = config();
    EXPECT_EQ(attribute(mirrored, "Array", "size"), "2000");
    EXPECT_EQ(attribute(mirrored, "LogicalDrive", "raidLevel"), "1");
    EXPECT_EQ(driveState(mirrored, 0), "137");
    EXPECT_EQ(driveState(mirrored, 1), "137");
}

TEST_F(ToolPersistence, FailedMemberDegradesTheMirrorAndTheSpareRebuilds) {
    EXPECT_EQ(attribute(config(), "LogicalDrive", "state"), "3");

    const ToolRun failed = kelpra({"--yes", "set-state", "0:0:0", "fail"});
    ASSERT_EQ(failed.status, 0) << failed.err;
    EXPECT_EQ(failed.out, "device 0:0:0 asked for state 8 (fail)\n");

    const std::string degraded = config();
    EXPECT_EQ(attribute(degraded, "LogicalDrive", "state"), "4");
    EXPECT_EQ(driveState(degraded, 0), "8");
    EXPECT_EQ(driveState(degraded, 2), "137");  // the hot spare took the failed disk's place

    const ToolRun progress = kelpra({"--json", "progress", "0"});
    ASSERT_EQ(progress.status, 0) << progress.err;
    const nlohmann::json result = nlohmann::json::parse(progress.out)["data"];
    EXPECT_EQ(result["logicalDrive"], 0);
    EXPECT_EQ(result["type"]["value"], 15);
    EXPECT_EQ(result["status"]["value"], 48);

    // The failed disk leaves the configuration; a second removal finds nothing to remove.
    ASSERT_EQ(kelpra({"--yes", "set-state", "0:0:0", "remove"}).status, 0);
    EXPECT_EQ(driveState(config(), 0), "129");
    EXPECT_EQ(kelpra({"--yes", "set-state", "0:0:0", "remove"}).status, 1);
}

// Identification goes to the enclosure slot of each disk: on and off for one drive, and for
// the members of a logical drive, whose "off" is another mode than a drive's.
TEST_F(ToolPersistence, IdentifySwitchesSlotsOnAndOff) {
    dir.write("slots.json", R"({"stateFile": "slots.state.json", "ports": [{"port": 0, "driver": "hbampi",
        "controller": {"capabilities": "0x20000007", "devices": [{"target": 0}, {"target": 1}, {"target": 2},
        {"target": 8, "type": "enclosure"}], "volumes": [{"target": 0, "members": [0, 1]}]}}]})");
    topology = dir.file("slots.json").string();
    // The identify bit of each of the enclosure's slots 0 to 2, as the state file keeps them
    // (a slot still at its first status is not written).
    auto identified = [&] {
        const nlohmann::json state = nlohmann::json::parse(readWhole(dir.file("slots.state.json")));
        std::string bits;
        for (const auto& device : state["ports"][0]["controller"]["devices"]) {
            if (device["target"] != 8)
                continue;
            const nlohmann::json statuses = device.value("slotStatus", nlohmann::json::object());
            for (const char* slot : {"0", "1", "2"}) {
                const std::string status = statuses.value(slot, "0x00000001");
                bits += std::stoul(status, nullptr, 16) & 0x00020000 ? '1' : '0';
            }
        }
        return bits;
    };

    ASSERT_EQ(kelpra({"identify", "0:0:2", "on"}).status, 0);
    EXPECT_EQ(identified(), "001");
    ASSERT_EQ(kelpra({"identify", "0:0:2", "off"}).status, 0);
    EXPECT_EQ(identified(), "000");

    ASSERT_EQ(kelpra({"identify", "0/0/0", "on"}).status, 0);
    EXPECT_EQ(identified(), "110");
    ASSERT_EQ(kelpra({"identify", "0/0/0", "off"}).status, 0);
    EXPECT_EQ(identified(), "000");
}


// A request that changes something is sent once: after a transport failure the change may
// have been carried out, so a second sending could make it twice. Each fault fails the first
// two matching requests; the one request sent is the only one it sees.
TEST_F(ToolPersistence, ChangesThatFailInTransportAreSentOnce) {
    struct Case {
        std::vector<std::string> change;
        std::vector<std::string> fault;  // the request that fails
        std::vector<std::string> read;   // and what it shows afterwards: the change was not made
        std::string unchanged;
    };
    const Case cases[] = {
        {{"write-cache", "0:0:2", "on"}, {"opcode=0x15"}, {"write-cache", "0:0:2", "show"}, "off\n"},
        {{"attendance", "0", "attended"},
         {"function=4", "pageType=0", "pageNumber=2", "action=4"},
         {"status"},
         "  unattended  "},
        {{"--yes", "set-state", "0:0:1", "fail"}, {"function=0x15"}, {"status"}, "0:0:1  member of 0/0/0  online "},
    };
    for (const Case& c : cases) {
        const std::string label = c.change[c.change[0] == "--yes" ? 1 : 0];
        std::vector<std::string> add{"lab", "fault", "add", "kind=driverError", "nth=1", "count=2"};
        add.insert(add.end(), c.fault.begin(), c.fault.end());
        ASSERT_EQ(kelpra(add).status, 0) << label;
        const ToolRun changed = kelpra(c.change);
        EXPECT_EQ(changed.status, 1) << label << ": " << changed.out;
        EXPECT_NE(changed.err.find("failed with Windows error 31 (ERROR_GEN_FAILURE: a device attached to the system is not functioning) (return code -4)"), std::string::npos) << changed.err;
        const std::string faults = kelpra({"lab", "fault", "list"}).out;
        EXPECT_NE(faults.find("\"seen\":1}"), std::string::npos) << label << " was sent again: " << faults;
        ASSERT_EQ(kelpra({"lab", "fault", "clear"}).status, 0);
        EXPECT_NE(kelpra(c.read).out.find(c.unchanged), std::string::npos) << label;
    }
}

// Volume ids are positions: after a deletion the next volume takes the freed place, and an
// address read before names it. --expect-members keeps a script from deleting it.
TEST_F(ToolPersistence, ExpectedMembersKeepAStaleAddressFromAnotherVolume) {
    dir.write("three.json", R"({"stateFile": "three.state.json", "ports": [{"port": 0, "driver": "hbampi",
        "controller": {"maxVolumes": 3, "devices": [{"target": 0}, {"target": 1}, {"target": 2}, {"target": 3},
        {"target": 4}, {"target": 5}], "volumes": [{"target": 0, "members": [0, 1]}, {"target": 2, "members": [2, 3]},
        {"target": 4, "members": [4, 5]}]}}]})");
    topology = dir.file("three.json").string();
    const ToolRun first = kelpra({"--yes", "--expect-members", "0:0:2,0:0:3", "delete-logical-drive", "0/1/1"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The same command again: 0/1/1 is now the mirror of 0:0:4 and 0:0:5.
    const ToolRun again = kelpra({"--yes", "--expect-members", "0:0:2,0:0:3", "delete-logical-drive", "0/1/1"});
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.out, "");
    EXPECT_NE(again.err.find("0/1/1 now names volume 0/1/1 (RAID 1, "), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("members 0:0:4 and 0:0:5), not"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("not the volume of 0:0:2 and 0:0:3; nothing was changed"), std::string::npos);
    EXPECT_EQ(attribute(config(), "LogicalDrive logicalDriveID =\"1\"", "state"), "3");
    // A question names the members by serial, which do not move.
    const ToolRun question = kelpra({"delete-logical-drive", "0/1/1"});
    EXPECT_NE(question.err.find("Delete logical drive 0/1/1 (RAID 1, "), std::string::npos) << question.err;
    // Not for a subcommand that takes no volume.
    EXPECT_EQ(kelpra({"--expect-members", "0:0:4", "status"}).status, 2);
}

// Processes that change one state file at once each see the others' changes: none is lost,
// and none of them fails.
TEST_F(ToolPersistence, ProcessesChangingTheStateTogetherLoseNoChange) {
    constexpr int kDisks = 7;  // targets 0 to 6; 7 is the controller itself
    nlohmann::json devices = nlohmann::json::array();
    for (int target = 0; target < kDisks; ++target)
        devices.push_back({{"target", target}, {"writeCache", true}});
    dir.write("shared.json", nlohmann::json{{"stateFile", "shared.state.json"},
                                            {"ports", {{{"port", 0}, {"driver", "hbampi"},
                                                        {"controller", {{"devices", devices}}}}}}}
                                 .dump());
    topology = dir.file("shared.json").string();

    for (const std::string setting : {"off", "on", "off"}) {
        std::vector<std::future<ToolRun>> runs;
        for (int target = 0; target < kDisks; ++target) {
            runs.push_back(std::async(std::launch::async, [this, target, setting] {
                return kelpra({"write-cache", "0:0:" + std::to_string(target), setting});
            }));
        }
        for (auto& run : runs) {
            const ToolRun finished = run.get();
            EXPECT_EQ(finished.status, 0) << finished.err;
            EXPECT_EQ(finished.err, "");
        }
        const std::string document = config();
        const std::string expected = setting == "on" ? "4" : "0";
        for (int target = 0; target < kDisks; ++target)
            EXPECT_EQ(attribute(document, "HardDrive deviceID =\"" + std::to_string(target) + "\"", "writeCacheEnable"),
                      expected)
                << "disk " << target << " after switching every cache " << setting;
    }
    // No writer left a temporary file behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename();
        if (name.starts_with("shared.state.json")) {
            EXPECT_TRUE(name == "shared.state.json" || name == "shared.state.json.lock") << name;
        }
    }
}

// A command that only reads leaves the state file as it was, while a resync runs too: the
// resync's progress follows from when it started, which the file keeps.
TEST_F(ToolPersistence, ReadingCommandsLeaveTheStateFileAsItWas) {
    const std::filesystem::path state = dir.file("mirror-in-state-file.state.json");
    ASSERT_EQ(kelpra({"status"}).status, 0);  // the first run keeps the resync's start and the disks' setup
    ASSERT_TRUE(std::filesystem::exists(state));
    const auto written = std::filesystem::last_write_time(state);
    const std::string text = readWhole(state);
    struct stat before {};
    ASSERT_EQ(::stat(state.c_str(), &before), 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"count"}, {"status"}, {"config"}, {"progress", "0"}, {"events", "0"}, {"check"}, {"metrics"}}) {
        const ToolRun run = kelpra(args);
        EXPECT_LE(run.status, 1) << args[0] << ": " << run.err;
    }
    struct stat after {};
    ASSERT_EQ(::stat(state.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the state file was replaced";
    EXPECT_EQ(std::filesystem::last_write_time(state), written);
    EXPECT_EQ(readWhole(state), text);
}

// The example's mirror starts resyncing when it is first loaded, and goes on from there in
// the next process.
TEST_F(ToolPersistence, TheExampleMirrorResyncsFromItsFirstLoad) {
    const ToolRun first = kelpra({"progress", "0"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "0/0/0: resync running, 0% done\n");
    const nlohmann::json kept = nlohmann::json::parse(readWhole(dir.file("mirror-in-state-file.state.json")));
    const nlohmann::json& resync = kept["ports"][0]["controller"]["volumes"][0]["resync"];
    EXPECT_TRUE(resync.contains("since")) << resync.dump();
    EXPECT_EQ(kelpra({"progress", "0"}).out, "0/0/0: resync running, 0% done\n");
}

// A writer killed between creating its temporary file and renaming it leaves the file; the
// next writer removes it, and leaves alone those of writers still running.
TEST_F(ToolPersistence, TheNextWriterRemovesTheTemporaryFilesOfKilledWriters) {
    ASSERT_EQ(kelpra({"status"}).status, 0);
    const std::string host = thisHostName();
    ASSERT_FALSE(host.empty());
    const auto [killed, running, otherHost] =
        leaveTemporaries(dir, "mirror-in-state-file.state.json.tmp.", host, "{\"torn");
    ASSERT_FALSE(killed.empty());

    ASSERT_EQ(kelpra({"status"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(killed)) << "a reading command writes nothing, so it removes nothing";
    ASSERT_EQ(kelpra({"write-cache", "0:0:2", "on"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_TRUE(std::filesystem::exists(otherHost)) << "whether its writer is gone cannot be told here";
}

}  // namespace
}  // namespace kelpra::tool::testing
