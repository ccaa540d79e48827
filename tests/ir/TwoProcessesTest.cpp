// Two processes on one state-file lab: one creates and deletes a mirror in a loop, the other
// reads the configuration. Every operation runs under the host-wide lock, so no reading shows
// part of a change: the mirror of disks 0:0:3 and 0:0:4 is there whole, with both disks its
// members, or not at all, with both disks free.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/ir/LabFixture.h"

namespace {

using kelpra::test::Document;

// The child's loop is bounded, which also bounds the parent's, since the parent reads until the
// child has ended.
constexpr int kChanges = 25;

std::string labWithStateFile(const std::filesystem::path& dir) {
    std::ifstream in(std::string(KELPRA_EXAMPLES_DIR) + "/default-lab.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string topology = text.str();
    // The new key goes right behind the first brace; its trailing comma relies on another key
    // following it in the example file.
    topology.insert(topology.find('{') + 1, R"("stateFile": "lab.state.json",)");
    const std::filesystem::path path = dir / "lab.json";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned and loaded.
    std::ofstream(path) << topology;
    return path.string();
}

std::shared_ptr<kelpra::emu::EmulatedMachine> load(const std::string& path) {
    std::string error;
    auto machine = kelpra::emu::EmulatedMachine::fromFile(path, error);
    if (machine)
        machine->setRequestLogLimit(0);
    return machine;
}

std::string readDocument(IRLib& lib, Ret& ret) {
    char* buffer = static_cast<char*>(std::malloc(1));
    ret = lib.getControllerConfig(Addr(), &buffer);
    std::string text(buffer);
    std::free(buffer);
    return text;
}

// The child: the mirror made and deleted kChanges times. Exits 0 when every step answered 0.
[[noreturn]] void changeInALoop(const std::string& topology) {
    // Loaded after the fork, so each process has a machine object of its own and they meet only
    // through what the topology file names.
    auto machine = load(topology);
    // _exit skips the exit handlers and the stdio buffers inherited from the test process; codes
    // 10 to 14 tell the parent which step failed.
    if (!machine)
        _exit(10);
    kelpra::test::MachineScope scope(machine);
    IRLib lib;
    Ret ret;
    for (int i = 0; i < kChanges; ++i) {
        readDocument(lib, ret);
        if (ret.GetReturnCode() != 0)
            _exit(11);
        if (lib.createLogicalDrive(kelpra::test::adapter(0), 1, kelpra::test::disks(0, {3, 4}), 1000, 0)
                .GetReturnCode() != 0)
            _exit(12);
        // The array's id is looked up through member disk 3, and exactly one match is required
        // before arrays[0] is used.
        const Document doc(readDocument(lib, ret));
        const std::vector<std::string> arrays = doc.values(
            "/System/Controller[@controllerID='0']/Config/Array[LogicalDrive/Chunk/@deviceID='3']", "arrayID");
        if (ret.GetReturnCode() != 0 || arrays.size() != 1)
            _exit(13);
        if (lib.deleteArray(kelpra::test::array(0, static_cast<uint32_t>(std::stoul(arrays[0])))).GetReturnCode() != 0)
            _exit(14);
    }
    _exit(0);
}

// What one reading shows of the mirror: "whole", "none", or what is wrong.
std::string mirrorSeen(const Document& doc) {
    const std::string controller = "/System/Controller[@controllerID='0']";
    const std::vector<std::string> states3 =
        doc.values(controller + "/Channel/HardDrive[@deviceID='3']", "state");
    const std::vector<std::string> states4 =
        doc.values(controller + "/Channel/HardDrive[@deviceID='4']", "state");
    // Either disk selects the logical drive, but all its chunks are listed, so a missing or
    // foreign member shows up too.
    const std::vector<std::string> chunks = doc.values(
        controller + "/Config/Array/LogicalDrive[Chunk/@deviceID='3' or Chunk/@deviceID='4']/Chunk", "deviceID");
    if (states3.size() != 1 || states4.size() != 1)
        return "disks 3 and 4 not both listed";
    if (chunks.empty() && states3[0] == "129" && states4[0] == "129")
        return "none";
    // The comparison is ordered: chunks listed as 4, 3 would not count as whole.
    if (chunks == std::vector<std::string>{"3", "4"} && states3[0] == "137" && states4[0] == "137")
        return "whole";
    // For example, chunk 3 alone with only disk 3 changed gives "chunks 3, states 137 and 129".
    std::string seen = "chunks";
    for (const std::string& c : chunks) seen += " " + c;
    return seen + ", states " + states3[0] + " and " + states4[0];
}

TEST(TwoProcesses, AReaderNeverSeesPartOfAChange) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kelpra-two-processes-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string topology = labWithStateFile(dir);
    kelpra::test::resetProcessTables();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // This call never returns, so the child runs none of the parent's checks or cleanup.
    if (child == 0)
        changeInALoop(topology);

    auto machine = load(topology);
    ASSERT_TRUE(machine);
    kelpra::test::MachineScope scope(machine);
    IRLib lib;
    std::map<std::string, int> seen;
    int status = 0;
    bool done = false;
    while (!done) {
        // With WNOHANG waitpid answers 0 while the child runs. Because done is set before the
        // reading, one last reading follows the child's end.
        done = ::waitpid(child, &status, WNOHANG) == child;
        Ret ret;
        const Document doc(readDocument(lib, ret));
        ASSERT_EQ(ret.GetReturnCode(), 0);
        ++seen[mirrorSeen(doc)];
    }
    // The exit code below has meaning only after a normal exit, not after death by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the changing process failed a step";
    std::string readings;
    for (const auto& [what, count] : seen) readings += what + ": " + std::to_string(count) + "; ";
    // Each count is 0 or 1, so one third text makes the sizes differ, such as 3 against 2.
    EXPECT_EQ(seen.size(), seen.count("whole") + seen.count("none")) << readings;
    EXPECT_GT(seen["whole"] + seen["none"], 1) << readings;
    kelpra::test::resetProcessTables();
    std::filesystem::remove_all(dir);
}

}  // namespace
