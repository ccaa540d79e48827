// Faults on demand, the request log, persistence between loads, and the shipped topologies.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "tests/emulator/Requests.h"

namespace kelpra::emu::test {
namespace {

// A port can refuse to open for two reasons: an openError fixed in its topology entry, or a fault
// added while the machine runs. The added fault is counted: with nth = 2 the three openings of
// port 4 answer 0, 21, 0, so it strikes once and is then spent.
TEST(Faults, OpenErrorOfAPortFromTheTopologyAndOnDemand) {
    auto machine = machineFrom(R"({"ports": [{"port": 3, "driver": "hbampi", "openError": 5, "controller": {}},
                                            {"port": 4, "driver": "hbampi", "controller": {}}]})");
    EXPECT_EQ(machine->openPort(3), 5u);
    Fault fault;
    fault.kind = Fault::Kind::OpenError;
    fault.port = 4;
    fault.nth = 2;
    fault.error = 21;  // ERROR_NOT_READY
    machine->addFault(fault);
    EXPECT_EQ(machine->openPort(4), 0u);
    EXPECT_EQ(machine->openPort(4), 21u);
    EXPECT_EQ(machine->openPort(4), 0u);
}

// A driver error is the return value of the call itself, so these checks look at what send gives
// back and not at an IOC status in a reply.
TEST(Faults, DriverErrorForOneDriverFunction) {
    auto machine = lab();
    Fault fault;
    fault.kind = Fault::Kind::DriverError;
    fault.driverFunction = 1;
    // Zero stands for every matching request, not for a position in the count; with 1 or more, the
    // second request below would get through.
    fault.nth = 0;
    fault.error = 1117;  // ERROR_IO_DEVICE
    machine->addFault(fault);
    Request info = Request::driverFunction(1, 68);
    EXPECT_EQ(send(*machine, kPortA, info), 1117u);
    Request again = Request::driverFunction(1, 68);
    EXPECT_EQ(send(*machine, kPortB, again), 1117u);  // no port given: every port
    // Function 10 does not match the fault's driverFunction, so it passes although the fault is
    // still in force.
    Request query = Request::driverFunction(10, 8);
    EXPECT_EQ(send(*machine, kPortA, query), 0u);
}

// The fault must match on function, page type, page number and action together. Its failure
// travels inside the reply: the call still returns 0, and the IOC status and log info carry the
// error.
TEST(Faults, IocStatusForOneConfigPageFromTheTopology) {
    auto machine = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {}}],
        "faults": [{"kind": "iocStatus", "function": 4, "pageType": 1, "pageNumber": 2, "action": 1,
                    "iocStatus": "0x0022", "logInfo": "0x31120000", "every": true}]})");
    // Same page as the fault names, but action 0 (header) instead of 1 (read), so it has to
    // succeed.
    Request header = Request::config(0x00, 0x01, 2);
    ASSERT_EQ(send(*machine, 0, header), 0u);
    EXPECT_EQ(header.iocStatus(), 0);
    // Two rounds, because a fault that struck only once would also pass a single read.
    for (int i = 0; i < 2; ++i) {
        Request read = Request::config(0x01, 0x01, 2, 0, 7);
        ASSERT_EQ(send(*machine, 0, read), 0u);
        EXPECT_EQ(read.iocStatus(), 0x0022);
        EXPECT_EQ(wire::getLe32(read.reply() + 16), 0x31120000u);
    }
    // This read differs from the failing one only in its page number.
    readPage(*machine, 0, 0x01, 3);
}

// A fault for one device (a SCSI target, or a RAID disk's page through its physical disk
// number) that fails `count` requests from the nth on, then lets them through; the topology
// writer keeps both keys.
TEST(Faults, OneDeviceForACountOfRequests) {
    // This machine only supplies a valid topology; the faults are put into its JSON and act on the
    // machine loaded from that.
    auto machine = lab();
    std::string error;
    auto loaded = EmulatedMachine::fromJson(
        [&] {
            nlohmann::json topology = machine->toJson();
            topology["faults"] = nlohmann::json::parse(R"([
                {"kind": "driverError", "port": 1, "opcode": "0x12", "target": "0:4", "nth": 2, "count": 2,
                 "error": 1117},
                {"kind": "iocStatus", "port": 1, "pageType": 10, "target": 1, "every": true, "iocStatus": "0x0022"}])");
            return topology;
        }(),
        error);
    ASSERT_TRUE(loaded) << error;
    // With nth 2 and count 2, the inquiries to target 4 answer 0, 1117, 1117, 0, 0: the first is
    // let through, numbers 2 and 3 fail, and the fault is then used up.
    std::vector<uint32_t> answers;
    for (int i = 0; i < 5; ++i) {
        Request inquiry = Request::scsiIo(4, {0x12, 0, 0, 0, 36, 0}, 36);
        answers.push_back(send(*loaded, kPortA, inquiry));
        // Sent between the inquiries to target 4 to show that they are not counted. If they were,
        // this one would be number 2 in the first round and would take the failure itself.
        Request other = Request::scsiIo(3, {0x12, 0, 0, 0, 36, 0}, 36);
        EXPECT_EQ(send(*loaded, kPortA, other), 0u) << "another target";
    }
    EXPECT_EQ(answers, (std::vector<uint32_t>{0, 1117, 1117, 0, 0}));

    // Physical disk 1 is target 1, disk 0 target 0.
    Request disk1 = Request::config(0x00, 0x0A, 0, 1);
    // The call succeeds even for the faulted disk; the refusal is in the IOC status.
    ASSERT_EQ(send(*loaded, kPortA, disk1), 0u);
    EXPECT_EQ(disk1.iocStatus(), 0x0022);
    Request disk0 = Request::config(0x00, 0x0A, 0, 0);
    ASSERT_EQ(send(*loaded, kPortA, disk0), 0u);
    EXPECT_EQ(disk0.iocStatus(), 0);

    // The writer puts a target in its bus:target form, so the plain 1 given above comes back as
    // "0:1". The count is written only for the fault that has one.
    const nlohmann::json written = loaded->toJson()["faults"];
    EXPECT_EQ(written[0]["target"], "0:4");
    EXPECT_EQ(written[0]["count"], 2);
    EXPECT_EQ(written[1]["target"], "0:1");
    EXPECT_FALSE(written[1].contains("count"));

    // Starts again from the valid topology, so the fault list is the one thing that can be
    // refused.
    nlohmann::json bad = machine->toJson();
    bad["faults"] = nlohmann::json::parse(R"([{"kind": "driverError", "target": "0:x"}])");
    EXPECT_FALSE(EmulatedMachine::fromJson(bad, error));
    EXPECT_NE(error.find("target"), std::string::npos) << error;
    // A fault that always strikes cannot also stop after three requests, so the pair is refused
    // rather than one key winning.
    bad["faults"] = nlohmann::json::parse(R"([{"kind": "driverError", "every": true, "count": 3}])");
    EXPECT_FALSE(EmulatedMachine::fromJson(bad, error));
}

// The injected status must replace the action, not merely cover its answer. In
// StateFileCarriesChangesToTheNextLoad the same action 0x0F, without a fault, leaves the volume in
// state 1; here it has to stay 0.
TEST(Faults, FailedRaidActionChangesNothing) {
    auto machine = lab();
    Fault fault;
    fault.function = 0x15;
    fault.action = 0x0F;
    fault.iocStatus = 0x0002;
    machine->addFault(fault);
    Request fail = Request::raidAction(0x0F, 0, 1);
    ASSERT_EQ(send(*machine, kPortA, fail), 0u);
    EXPECT_EQ(fail.iocStatus(), 0x0002);
    EXPECT_EQ(machine->controller(kPortA)->volumes[0].state, 0);
}

// The log holds two snapshots of each buffer, before and after the call, and takes in refused
// requests too.
TEST(RequestLog, KeepsEachRequestAsSentAndAsAnswered) {
    auto machine = lab();
    Request facts = Request::passThrough(0x03, 3);
    // Copied before sending, because the answer is written into the same buffer; afterwards
    // facts.bytes is what the log must hold as answered.
    const std::vector<uint8_t> sent = facts.bytes;
    ASSERT_EQ(send(*machine, kPortB, facts), 0u);
    Request bad = Request::passThrough(0x03, 3);
    // Only 20 bytes of the buffer are offered, which is refused with 87 (ERROR_INVALID_PARAMETER).
    // The entry must hold those 20 bytes, not the whole request.
    ASSERT_EQ(machine->miniportControl(kPortA, bad.bytes.data(), 20), 87u);
    const auto& log = machine->requestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].port, kPortB);
    EXPECT_EQ(log[0].sent, sent);
    EXPECT_EQ(log[0].answered, facts.bytes);
    EXPECT_EQ(log[0].result, 0u);
    EXPECT_EQ(log[1].sent.size(), 20u);
    EXPECT_EQ(log[1].result, 87u);
    // Lowering the limit trims the log at once and from the old end: of the two entries, the later
    // one, from kPortA, stays.
    machine->setRequestLogLimit(1);
    EXPECT_EQ(machine->requestLog().size(), 1u);
    EXPECT_EQ(machine->requestLog()[0].port, kPortA);
}

// Gives each test a folder of its own for the topology and the state, lock and temporary files
// that appear beside it. The test name and process id in the folder name keep tests that run in
// parallel apart.
class Persistence : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("kelpra-emu-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        // An earlier run that ended without TearDown may have left a folder of the same name, and
        // an old state file in it would be loaded as this test's state.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Writes `text` into the test's folder, replacing a file of that name, and returns the full
    // path. The temporary stream closes at the end of its statement, so the content is on file
    // before a caller loads it.
    std::string write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = dir / name;
        std::ofstream(path) << text;
        return path.string();
    }

    std::filesystem::path dir;
};

// Tests add a top-level key with insert(1, ...), which relies on the brace being the first
// character and on another key following; hence the comma at the end of each inserted text.
// Targets 0 and 1 form the mirror, and target 2 stays outside it for direct SCSI requests.
constexpr const char* kSmallMachine = R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
    "devices": [{"target": 0, "blocks": 40000}, {"target": 1, "blocks": 40000}, {"target": 2, "blocks": 40000}],
    "volumes": [{"target": 0, "type": "RAID1", "members": [0, 1]}]}}]})";

// Loads a topology file and reports the loader's message if that fails. EXPECT_TRUE does not end
// the test, so the result can be null; a caller that has to stop there needs its own ASSERT.
std::shared_ptr<EmulatedMachine> load(const std::string& path) {
    std::string error;
    auto machine = EmulatedMachine::fromFile(path, error);
    EXPECT_TRUE(machine) << error;
    return machine;
}

TEST_F(Persistence, StateFileCarriesChangesToTheNextLoad) {
    std::string text = kSmallMachine;
    text.insert(1, R"("stateFile": "state.json", )");
    const std::string topology = write("machine.json", text);
    {
        // The inner block lets go of the first machine before the second load, so what the second
        // one shows has come through the state file.
        auto first = load(topology);
        Request fail = Request::raidAction(0x0F, 0, 1);
        ASSERT_EQ(send(*first, 0, fail), 0u);
        // WRITE(10) of one block at address 7 of target 2; the same sector is looked up after the
        // reload.
        Request write = Request::scsiIo(2, {0x2A, 0, 0, 0, 0, 7, 0, 0, 1, 0}, 512, true);
        std::fill(write.dataOut(), write.dataOut() + 512, 0x33);
        ASSERT_EQ(send(*first, 0, write), 0u);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "state.json"));
    // No temporary file may stay behind once the state has been saved.
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
    auto second = load(topology);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->controller(0)->volumes[0].state, 1);
    EXPECT_EQ(second->sector(0, 2, 7)[100], 0x33);
    EXPECT_EQ(second->controller(0)->events.size(), 2u);
    // The relative name in the topology is taken from the topology's own folder, not from the
    // working directory.
    EXPECT_EQ(second->persistPath(), (dir / "state.json").string());
}

// The state file is written when a request changed the state, and only then: a request that
// sets a value to what it holds leaves the file as it is (replacing it makes a new file).
TEST_F(Persistence, RequestThatSetsWhatIsThereLeavesTheFileAsItIs) {
    std::string text = kSmallMachine;
    text.insert(1, R"("stateFile": "state.json", )");
    const std::string topology = write("machine.json", text);
    auto machine = load(topology);
    // Identifies the file by its inode number, which differs once a new file has taken its place.
    // A missing file gives 0, which the ASSERT_NE below catches.
    const auto fileId = [&] {
        struct stat status {};
        return ::stat((dir / "state.json").c_str(), &status) == 0 ? status.st_ino : 0;
    };
    // MODE SELECT of the informational exceptions page: DEXCPT clear, MRIE 6.
    const auto smartSetUp = [] {
        Request select = Request::scsiIo(2, {0x15, 0x10, 0, 0, 16, 0}, 16, true);
        // A mode parameter header of 4 bytes, then page 0x1C with length 0x0A: 4 + 2 + 10 = 16
        // bytes, the length named in the command. The bytes not listed are zero. The 0x06 is byte
        // 3 of the page, where iePage[3] is checked at the end.
        const uint8_t list[16] = {0, 0, 0, 0, 0x1C, 0x0A, 0x00, 0x06};
        std::copy(list, list + sizeof list, select.dataOut());
        return select;
    };
    const auto sectorWrite = [] {
        Request write = Request::scsiIo(2, {0x2A, 0, 0, 0, 0, 7, 0, 0, 1, 0}, 512, true);
        std::fill(write.dataOut(), write.dataOut() + 512, 0x33);
        return write;
    };
    // The two lambdas have different types, so std::function gives the list a common one. Each
    // request is built anew for its second sending, because the first buffer has been overwritten
    // by its answer.
    for (const auto& make : {std::function<Request()>(smartSetUp), std::function<Request()>(sectorWrite)}) {
        Request first = make();
        ASSERT_EQ(send(*machine, 0, first), 0u);
        const auto written = fileId();
        ASSERT_NE(written, 0u);
        Request again = make();
        ASSERT_EQ(send(*machine, 0, again), 0u);
        EXPECT_EQ(fileId(), written) << "nothing changed: the file stays";
    }
    // Both settings must have taken effect, and the sector must also have reached the file, or an
    // unchanged inode would prove nothing.
    EXPECT_EQ(machine->device(0, 2)->iePage[3], 0x06);
    EXPECT_EQ(load(topology)->sector(0, 2, 7)[0], 0x33);
}

// The operation lock of a machine with a state file holds the file for the whole operation:
// a second machine on the same file waits, and past its limit answers WAIT_TIMEOUT. The
// holder may take it again; the other machine gets it once it is let go.
TEST_F(Persistence, OperationLockKeepsOtherMachinesOfTheFileWaiting) {
    std::string text = kSmallMachine;
    text.insert(1, R"("stateFile": "state.json", )");
    const std::string topology = write("machine.json", text);
    auto first = load(topology);
    auto second = load(topology);
    // Takes are counted: the two by the first machine need two releases, and the second machine is
    // still turned away with 258 (WAIT_TIMEOUT) after one of them. A release with nothing held
    // answers false.
    ASSERT_EQ(first->lockOperation(1000), 0u);
    EXPECT_EQ(first->lockOperation(1000), 0u) << "the holder takes it again";
    EXPECT_EQ(second->lockOperation(20), 258u);
    Request fail = Request::raidAction(0x0F, 0, 1);
    EXPECT_EQ(send(*first, 0, fail), 0u) << "the holder's requests go on under its lock";
    EXPECT_TRUE(first->unlockOperation());
    EXPECT_EQ(second->lockOperation(20), 258u) << "one take is still held";
    EXPECT_TRUE(first->unlockOperation());
    EXPECT_FALSE(first->unlockOperation()) << "nothing left to give back";
    ASSERT_EQ(second->lockOperation(1000), 0u);
    EXPECT_TRUE(second->unlockOperation());
}

// Another process holding the state file's lock without end (stopped, say; here the test
// holds it): a load does not wait for it, and every wait of a request, an operation or a save
// ends at the limit, answering WAIT_TIMEOUT as the operation lock does. Once the lock is let
// go, all go on.
TEST_F(Persistence, EveryWaitForTheStateFileLockEndsAtTheLimit) {
    std::string text = kSmallMachine;
    text.insert(1, R"("stateFile": "state.json", )");
    const std::string topology = write("machine.json", text);
    load(topology);
    const int holder = ::open((dir / "state.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // An flock belongs to the open file description, not to the process, so this descriptor shuts
    // the machine out although both live in the same process.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    auto waiting = load(topology);
    ASSERT_TRUE(waiting);
    // Set after loading and kept short, so each blocked call below ends after about 50 ms.
    waiting->setStateFileWait(50);
    EXPECT_EQ(waiting->openPort(0), 258u);
    // The caller allows 60000 ms, but the limit for the state file is shorter and decides.
    EXPECT_EQ(waiting->lockOperation(60000), 258u);
    EXPECT_FALSE(waiting->unlockOperation()) << "a wait that ended at the limit holds nothing";
    std::string error;
    // A save has no status code to return, so its message has to name the lock file and the limit
    // that ran out.
    EXPECT_FALSE(waiting->save(error));
    EXPECT_NE(error.find("state.json.lock for more than 50 ms"), std::string::npos) << error;
    ::close(holder);
    // Closing the only descriptor released the lock. The same machine then works again, so the
    // timeouts left nothing behind that blocks it.
    EXPECT_EQ(waiting->openPort(0), 0u);
    ASSERT_EQ(waiting->lockOperation(60000), 0u);
    EXPECT_TRUE(waiting->unlockOperation());
}

// With "persist" and no state file, changes go back into the topology file itself. The original
// text lists a volume with two members, so if the file had not been rewritten, the second load
// would bring both the volume and its physical disks back.
TEST_F(Persistence, TopologyRewrittenInPlace) {
    std::string text = kSmallMachine;
    text.insert(1, R"("persist": true, )");
    const std::string topology = write("machine.json", text);
    {
        auto first = load(topology);
        Request remove = Request::raidAction(0x03, 0, 0, 0x00000001);
        ASSERT_EQ(send(*first, 0, remove), 0u);
    }
    auto second = load(topology);
    EXPECT_TRUE(second->controller(0)->volumes.empty());
    EXPECT_TRUE(second->controller(0)->physDisks.empty());
}

TEST_F(Persistence, StateRoundTripsThroughJson) {
    auto machine = lab();
    // Adds state that arises while running, so the comparison covers more than what the lab starts
    // with.
    machine->tripSmart(kPortB, 3);
    const nlohmann::json once = machine->toJson();
    std::string error;
    auto again = EmulatedMachine::fromJson(once, error);
    ASSERT_TRUE(again) << error;
    again->useManualClock();  // a resync's start is a time on the clock of the machine that kept it
    EXPECT_EQ(again->toJson(), once);
}

// Has two halves: each shipped example must load, and each broken topology must be refused with a
// message that names the place or the rule.
TEST(Topology, EveryExampleLoadsAndFaultsAreReported) {
    size_t examples = 0;
    // Copies, so that a topology that keeps its state makes its files beside the copy.
    const std::filesystem::path copies =
        std::filesystem::temp_directory_path() / ("kelpra-examples-" + std::to_string(::getpid()));
    std::filesystem::create_directories(copies);
    for (const auto& entry : std::filesystem::directory_iterator(KELPRA_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".json")
            continue;
        const std::filesystem::path copy = copies / entry.path().filename();
        std::filesystem::copy_file(entry.path(), copy, std::filesystem::copy_options::overwrite_existing);
        std::string error;
        EXPECT_TRUE(loadMachine(copy.string(), error)) << entry.path() << ": " << error;
        ++examples;
    }
    std::filesystem::remove_all(copies);
    // Without this, an empty or wrong examples folder would pass unnoticed.
    EXPECT_GT(examples, 0u);
    ASSERT_TRUE(defaultLab());

    // A broken topology and a part of the message it must give. Only that part is compared, so the
    // rest of the wording may change freely.
    struct Bad {
        const char* text;
        const char* mention;
    };
    // Some limits follow from arithmetic. IOC page 2 takes 3 + 2 * n words: 126 volumes give 255,
    // the most 8 bits hold, and 127 would give 257. IOC page 4 takes 2 + n words, so 253 gives 255
    // and 254 would wrap to 0. A MB is 2048 blocks of 512 bytes, so 9007199254740992 MB (2^53)
    // would be 2^64 blocks, one more than 64 bits can hold.
    for (const Bad& bad :
         {Bad{"[1]", "topology"}, Bad{"{\"ports\": [{\"driver\": \"hbampi\"}]}", "ports[0]"},
          Bad{R"({"ports": [{"port": 0, "controller": {"devices": [{"target": 20}]}}]})", "target"},
          Bad{R"({"ports": [{"port": 0}, {"port": 256, "driver": "hbampi"}]})", "ports[1].port: must be 0 to 255"},
          Bad{R"({"ports": [{"port": 0, "controller": {"devices": [{"target": 1, "type": "robot"}]}}]})", "robot"},
          Bad{R"({"ports": [{"port": 0, "controller": {"volumes": [{"target": 0, "members": [4]}]}}]})", "not a disk"},
          Bad{R"({"ports": [{"port": 0, "controller": {"iocNumber": "0x1FF"}}]})", "iocNumber"}, Bad{"{", "JSON"},
          // A misspelt key is named with its path rather than quietly left at its default.
          Bad{R"({"port": [{"port": 0}]})", "topology.port: unknown key"},
          Bad{R"({"ports": [{"port": 0, "controller": {"devices": [{"target": 1}, {"target": 2, "sizeMb": 9}]}}]})",
              "ports[0].controller.devices[1].sizeMb: unknown key"},
          Bad{R"({"ports": [{"port": 0, "controller": {"devices": [{"target": 0}, {"target": 1}],
              "volumes": [{"target": 0, "members": [0, 1], "resync": {"total": 9, "remainig": 4}}]}}]})",
              "ports[0].controller.volumes[0].resync.remainig: unknown key"},
          Bad{R"({"faults": [{"kind": "iocStatus", "nht": 2}]})", "faults[0].nht: unknown key"},
          // More than an IOC page can list: its 8-bit PageLength would wrap.
          Bad{R"({"ports": [{"port": 0, "controller": {"maxVolumes": 127}}]})", "maxVolumes: must be at most 126"},
          Bad{R"({"ports": [{"port": 0, "controller": {"maxSep": 254}}]})", "maxSep: must be at most 253"},
          // A capacity that would wrap, a zero that would give the default, two that would let
          // one win, and a key given twice, which the parser would let the last win.
          Bad{R"({"ports": [{"port": 0, "controller": {"devices": [{"target": 0, "sizeMB": 9007199254740992}]}}]})",
              "ports[0].controller.devices[0].sizeMB: must be at most 9007199254740991"},
          Bad{R"({"ports": [{"port": 0, "controller": {"devices": [{"target": 0, "blocks": 0}]}}]})",
              "ports[0].controller.devices[0].blocks: must be at least 1"},
          Bad{R"({"ports": [{"port": 0, "controller": {"devices": [{"target": 0, "sizeMB": "0"}]}}]})",
              "ports[0].controller.devices[0].sizeMB: must be at least 1"},
          Bad{R"({"ports": [{"port": 0, "controller": {"devices": [{"target": 0, "blocks": 9, "sizeMB": 1}]}}]})",
              "ports[0].controller.devices[0]: give blocks or sizeMB, not both"},
          Bad{R"({"ports": [{"port": 0, "controller": {"devices": [{"target": 0}, {"target": 1, "serial": "A",
              "serial": "B"}]}}]})",
              "ports[0].controller.devices[1].serial: given twice"},
          Bad{R"({"ports": [{"port": 0}], "ports": []})", "topology.ports: given twice"},
          Bad{R"({"faults": [{"kind": "iocStatus"}, {"nth": 1, "nth": 2}]})", "faults[1].nth: given twice"},
          // nth 0 would fail every request; with every, the nth would be dropped.
          Bad{R"({"faults": [{"kind": "iocStatus", "nth": 0}]})", "faults[0].nth: must be 1 or more"},
          Bad{R"({"faults": [{"kind": "iocStatus", "every": true, "nth": 3}]})", "faults[0].nth: goes with"},
          // A number no double holds, and times the clocks cannot count from.
          Bad{R"({"ports": [{"port": 0, "openError": 1e400}]})", "not valid JSON: number overflow parsing '1e400'"},
          Bad{R"({"savedAt": 9223372036854775807, "clockAheadMs": 1000})", "topology.savedAt: must be milliseconds"},
          Bad{R"({"savedAt": -1})", "topology.savedAt: must be"},
          Bad{R"({"clockAheadMs": 9223372036854775807})", "topology.clockAheadMs: must be at most"}}) {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(EmulatedMachine::fromText(bad.text, error)) << bad.text;
        EXPECT_NE(error.find(bad.mention), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(loadMachine("/nonexistent/topology.json", error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

// A topology or state file is small and a few levels deep: a hostile one is refused with the
// limit it passed and where, without being read whole (a device) or waited on (a FIFO).
TEST_F(Persistence, HostileFilesAreRefusedWithTheLimitTheyPass) {
    // Far deeper than the 32 levels allowed: a parser that recursed once per bracket could run out
    // of stack before it reported anything.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Here the excess nesting starts below ordinary keys, so the message must give the path
    // through them, not just brackets.
    const std::string deepInside =
        R"({"ports": [{"port": 0, "controller": {"devices": )" + std::string(40, '[') + std::string(40, ']') + "}}]}";
    std::filesystem::create_directory(dir / "folder");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here; a
    // loader that did not look at the file type first would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // /dev/zero never ends, so reading it to the end would not return. Going through a link also
    // shows that the type of the link's target counts.
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    std::string faults = R"({"faults": [)";
    // Runs up to and including kMostFaults, which makes one fault too many: 257 against 256.
    for (size_t i = 0; i <= kMostFaults; ++i) faults += std::string(i ? "," : "") + R"({"kind": "iocStatus"})";
    std::string longList = R"({"ports": [0)";
    // Together with the 0 already in the text this makes 65537 entries, one above the limit.
    for (size_t i = 0; i < 65536; ++i) longList += ",0";
    longList += "]}";
    const std::string large = write("large.json", "{}");
    // Sets the length to one byte over the limit without writing that much data; the refusal must
    // come from the size, not the content.
    std::filesystem::resize_file(large, kLargestLabFile + 1);
    // Writes a harmless topology whose state file is the named entry of the folder, so the same
    // checks are shown to cover a file reached through "stateFile".
    const auto stateIn = [&](const std::string& name) {
        return write(name + ".json", R"({"stateFile": ")" + name + R"(", "ports": []})");
    };
    // A file to load and a part of the message expected. deep.json appears twice below because its
    // one message must hold both the place and the limit.
    struct Case {
        std::string path;
        std::string said;
    };
    const Case cases[] = {
        {write("deep.json", deep), "deep.json: [0][0]"},
        {write("deep.json", deep), "nested more than 32 levels deep"},
        {write("inside.json", deepInside), "ports[0].controller.devices[0][0]"},
        {write("list.json", longList), "list.json: ports: holds more than 65536 entries"},
        {write("faults.json", faults + "]}"), "topology.faults: holds 257 faults, more than 256"},
        {large, "holds 67108865 bytes, more than the 67108864 a topology or state file may hold"},
        {(dir / "fifo").string(), "fifo is no regular file (a device, a FIFO or a socket), not a topology file"},
        {stateIn("fifo"), "fifo is no regular file (a device, a FIFO or a socket), not a topology file"},
        {stateIn("zero"), "zero is no regular file (a device, a FIFO or a socket), not a topology file"},
        {stateIn("folder"), "folder is a directory, not a topology file"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(EmulatedMachine::fromFile(c.path, error)) << c.path;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
    // A state file's lock is its name with .lock added. None may exist here: the device has to be
    // refused before a lock file is made for it.
    EXPECT_FALSE(std::filesystem::exists(dir / "zero.lock"));
}

}  // namespace
}  // namespace kelpra::emu::test
