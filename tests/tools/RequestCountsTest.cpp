// The driver requests of the tool's reading commands, by kind, on a lab that keeps its state
// in a file, once a first run has set its disks up: what each command costs on real hardware,
// where every request is a round trip into firmware. Each command runs as the program runs
// it (the configuration read first unless the command reads the machine itself), against a
// fresh machine loaded from the file, as a new process would load it.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/Topology.h"
#include "ops/IRLib.h"
#include "ops/OperationGroup.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/LibraryState.h"
#include "tests/support/RequestKinds.h"
#include "tests/tools/RunTool.h"
#include "tools/cli/Commands.h"

namespace kelpra::tool::testing {
namespace {

using Kinds = std::map<std::string, int>;

// A request as the table counts it: what it asks, and whether it changes a device.
std::string kindOf(const std::vector<uint8_t>& sent) {
    using namespace kelpra::test::requestbytes;
    const std::string kind = kelpra::test::requestKind(sent);
    if (kind.rfind("driver", 0) == 0)
        return "driver request";
    if (kind == "mpi 03")
        return "IOC facts";
    const uint8_t* frame = sent.data() + kFrame;
    if (frame[kFunction] == 0x04) {
        switch (frame[kConfigAction]) {
            case 0x00:
                return "page header";
            case 0x01:
            case 0x06:
                return "page read";
            default:
                return "page write";
        }
    }
    if (frame[kFunction] == 0x15)
        return frame[kActionByte] == 0x00 || frame[kActionByte] == 0x01 ? "RAID status" : "RAID action";
    if (frame[kFunction] == 0x00 || frame[kFunction] == 0x16) {
        switch (frame[kScsiCdb]) {
            case 0x12:
                return "INQUIRY";
            case 0x1a:
                return "MODE SENSE";
            case 0x15:
                return "MODE SELECT";
            case 0x25:
                return "READ CAPACITY";
            case 0x28:
                return "READ";
            case 0x2a:
                return "WRITE";
            default:
                break;
        }
    }
    return kind;
}

bool changesADevice(const std::string& kind) {
    return kind == "MODE SELECT" || kind == "WRITE" || kind == "page write" || kind == "RAID action";
}

struct CommandRun {
    Kinds kinds;
    size_t requests = 0;
    std::string output;  // the text, the --json data and the exit status, as the program would print them
};

// Runs `line` ("status --brief") as the program runs it, over the lab file at `path`.
CommandRun runOnLab(const std::string& path, const std::string& line) {
    kelpra::test::resetProcessTables();
    std::string error;
    std::shared_ptr<emu::EmulatedMachine> lab = emu::EmulatedMachine::fromFile(path, error);
    EXPECT_TRUE(lab) << error;
    CommandRun run;
    if (!lab)
        return run;
    // The lab's resync stays where it stands, so that runs can be compared byte for byte.
    lab->useManualClock();
    lab->setRequestLogLimit(100000);
    {
        kelpra::test::MachineScope scope(lab);
        const std::string name = line.substr(0, line.find(' '));
        const Command* command = nullptr;
        for (const Command& candidate : commands()) {
            if (candidate.name == name)
                command = &candidate;
        }
        EXPECT_NE(command, nullptr) << name;
        if (!command)
            return run;
        CLI::App app;
        Arguments args;
        command->define(*app.add_subcommand(command->name), args);
        app.parse(line, false);
        IRLib lib;
        Session session{lib, args, {}, false, {}, false, command->name, {}};
        const std::unique_ptr<OperationGroup> together = readingTogether(*command, args);
        if (!command->readsMachineItself) {
            EXPECT_EQ(readConfiguration(lib, session.document).GetReturnCode(), 0) << line;
        }
        const Outcome outcome = command->run(session);
        run.output = outcome.text + "\n" + outcome.data.dump() + "\n" + outcome.message + "\n" +
                     std::to_string(outcome.exitStatus.value_or(-1)) + " " + outcome.shortfall;
    }
    for (const emu::LoggedRequest& request : lab->requestLog()) ++run.kinds[kindOf(request.sent)];
    run.requests = lab->requestLog().size();
    kelpra::test::resetProcessTables();
    return run;
}

// What a command sends once its disks are set up, by kind, and the most it may send.
struct Pinned {
    const char* line;
    size_t mostRequests;
    Kinds kinds;
};

// The configuration read of the lab: the registry's two controllers, their pages (each read
// once in the operation), the INQUIRY, capacity, caching page, SMART page and boot sector of
// each device.
const Kinds kConfigurationRead = {{"INQUIRY", 15},      {"IOC facts", 2},     {"MODE SENSE", 24},
                                  {"READ", 4},          {"READ CAPACITY", 10}, {"driver request", 2},
                                  {"page header", 20}, {"page read", 20}};

// The configuration read and more of the same kinds.
Kinds plus(Kinds kinds, const Kinds& more) {
    for (const auto& [kind, count] : more) kinds[kind] += count;
    return kinds;
}

// The configuration read, then for each controller its event log (the event query, the event
// enable and the event read) and each volume's progress: the pages the configuration read read
// serve it, only the volume's resync indicator is read (one volume on each controller).
const Kinds kReadingWithProgress = plus(kConfigurationRead, {{"driver request", 6}, {"RAID status", 2}});

const std::vector<Pinned> kPinned = {
    {"config", 100, kConfigurationRead},
    {"count", 0, {}},
    {"status", 110, kReadingWithProgress},
    {"status --brief", 110, kReadingWithProgress},
    {"show 1", 110, kReadingWithProgress},
    {"check", 110, kReadingWithProgress},
    {"metrics", 110, kReadingWithProgress},
    // Controller 0's progress alone, once; a logical drive's own the same.
    {"progress 0", 110, plus(kConfigurationRead, {{"RAID status", 1}})},
    {"progress 1/0/0", 110, plus(kConfigurationRead, {{"RAID status", 1}})},
    {"events 0", 110, plus(kConfigurationRead, {{"driver request", 3}})},
};

// Each command on a lab of its own: its first run sets the disks up (SMART reporting, a
// MODE SELECT of each free disk's page); a second run, as the next process, writes nothing to
// any device, sends no more than its pin, and prints byte for byte what the first printed.
TEST(RequestCounts, ReadingCommandsOnASetUpLab) {
    const std::string topology = readWhole(std::string(KELPRA_EXAMPLES_DIR) + "/default-lab.json");
    for (const Pinned& p : kPinned) {
        SCOPED_TRACE(p.line);
        ScratchDir dir;
        const std::string path = dir.file("lab.json").string();
        std::string error;
        ASSERT_TRUE(emu::EmulatedMachine::createLab(path, topology, "default-lab.json", error)) << error;
        const CommandRun first = runOnLab(path, p.line);
        const CommandRun again = runOnLab(path, p.line);
        const auto setUps = first.kinds.find("MODE SELECT");
        EXPECT_EQ(setUps != first.kinds.end() ? setUps->second : 0, p.mostRequests > 0 ? 4 : 0) << "the set-up";
        EXPECT_EQ(again.kinds, p.kinds);
        EXPECT_LE(again.requests, p.mostRequests);
        EXPECT_EQ(first.output, again.output);
        for (const auto& [kind, count] : again.kinds)
            EXPECT_FALSE(changesADevice(kind)) << count << " " << kind;

        // The program itself sends as many: one "Return Code =" line a request.
        std::vector<std::string> words = {"--debug", "0x400", "--machine", path};
        for (size_t at = 0, end = 0; at < std::string(p.line).size(); at = end + 1) {
            end = std::min(std::string(p.line).find(' ', at), std::string(p.line).size());
            words.push_back(std::string(p.line).substr(at, end - at));
        }
        const ToolRun program = runTool(words);
        size_t lines = 0;
        for (size_t at = program.out.find("Return Code ="); at != std::string::npos;
             at = program.out.find("Return Code =", at + 1))
            ++lines;
        EXPECT_EQ(lines, again.requests) << program.out.substr(0, 200) << program.err;
    }
}

// The requests of status grow with the controllers exactly: n controllers cost n times one.
TEST(RequestCounts, StatusGrowsLinearlyWithTheControllers) {
    ScratchDir dir;
    std::map<int, size_t> requests;
    for (int controllers : {1, 2, 4, 8, 16}) {
        const std::string path = dir.file("lab" + std::to_string(controllers) + ".json").string();
        std::string error;
        ASSERT_TRUE(emu::EmulatedMachine::createLab(path, emu::labOfControllers(controllers), "lab", error)) << error;
        runOnLab(path, "status");
        requests[controllers] = runOnLab(path, "status").requests;
        EXPECT_EQ(requests[controllers], requests[1] * static_cast<size_t>(controllers)) << controllers;
    }
}

}  // namespace
}  // namespace kelpra::tool::testing
