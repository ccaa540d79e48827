// Changes from outside the firmware (the rehearsal lab's): each one answered by the firmware's
// own rules, and the clock that a state file shares between processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "emulator/Firmware.h"
#include "emulator/Hardware.h"
#include "emulator/wire/Mpi.h"
#include "tests/emulator/Requests.h"

namespace kelpra::emu::test {
namespace {

namespace pd = wire::mpi::physdisk0;
namespace vol = wire::mpi::volume0;

// Controller 0 on port 3 (port 1 is another driver's): a mirror of 0 and 1, spare 2, free 3.
constexpr const char* kMirrorWithSpare = R"({"ports": [
    {"port": 1, "driver": "atapi"},
    {"port": 3, "driver": "hbampi", "controller": {"resyncRate": 1000,
        "devices": [{"target": 0, "blocks": 100000}, {"target": 1, "blocks": 100000},
                    {"target": 2, "blocks": 100000}, {"target": 3, "blocks": 100000}],
        "hotSpares": [2],
        "volumes": [{"target": 0, "type": "RAID1", "members": [0, 1]}]}}]})";
// The same controller is addressed in three ways here: port number 3 in calls on the machine,
// controller number 0 in the hardware functions, and index 1 in the state's `ports` list.
constexpr unsigned kPort = 3;

// Gives the volume's disks in member order. `members` holds physical disk numbers, not targets, so
// each one is looked up first. The lookup result is used directly, so each member must have a
// physical disk record.
std::vector<int> memberTargets(EmulatedMachine& m) {
    std::vector<int> targets;
    Controller& c = *m.controller(kPort);
    for (uint8_t num : c.volumes[0].members) targets.push_back(findPhysDisk(c, num)->target);
    return targets;
}

// Sends TEST UNIT READY, which moves no data. What comes back is the IOC status of the reply; the
// driver's own result is checked separately and must be 0 even when no device answers.
uint16_t scsiStatusOf(EmulatedMachine& m, uint8_t target) {
    Request tur = Request::scsiIo(target, {0x00, 0, 0, 0, 0, 0}, 0);
    EXPECT_EQ(send(m, kPort, tur), 0u);
    return tur.iocStatus();
}

TEST(Hardware, ControllersAreNumberedAsDiscoveryCountsThem) {
    auto m = machineFrom(kMirrorWithSpare);
    ASSERT_NE(portOfController(m->state(), 0), nullptr);
    // Port 1 belongs to another driver and isn't counted, so controller 0 is the one on port 3 and
    // there is no controller 1.
    EXPECT_EQ(portOfController(m->state(), 0)->number, kPort);
    EXPECT_EQ(portOfController(m->state(), 1), nullptr);
    EXPECT_EQ(failDisk(m->state(), 1, 0), "there is no controller 1");
}

// A lost member degrades the mirror; the spare takes its place at once and is rebuilt.
TEST(Hardware, FailedOrPulledMemberIsReplacedByTheSpare) {
    for (const bool pull : {false, true}) {
        auto m = machineFrom(kMirrorWithSpare);
        // Both ways of losing the disk must lead to the same takeover and differ just in the state
        // recorded for the old disk.
        EXPECT_EQ(pull ? pullDisk(m->state(), 0, 1) : failDisk(m->state(), 0, 1), "");
        Controller& c = *m->controller(kPort);
        // The spare takes over the lost disk's place in the list, so the order is 0, 2. The old
        // disk keeps its physical disk record although it is no longer a member.
        EXPECT_EQ(memberTargets(*m), (std::vector<int>{0, 2}));
        EXPECT_EQ(c.volumes[0].state, vol::kStateDegraded);
        EXPECT_NE(c.volumes[0].flags & vol::kFlagResyncInProgress, 0);
        EXPECT_EQ(physDiskAtTarget(c, 1)->state, pull ? pd::kStateMissing : pd::kStateFailed);
        EXPECT_EQ(scsiStatusOf(*m, 1), 0x0043) << "a failed or pulled disk answers as an empty target";
        EXPECT_GE(c.events.size(), 3u);
        // At 1000 blocks a second the 100000 blocks take 100 seconds. The clock is put forward in
        // milliseconds, so this is exactly enough to finish the rebuild.
        m->advanceClock(100 * 1000);
        EXPECT_EQ(c.volumes[0].state, vol::kStateOptimal);
    }
}

TEST(Hardware, DiskPutInWhereAMemberWentMissingIsRebuilt) {
    auto m = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "devices": [{"target": 0, "blocks": 100000}, {"target": 1, "blocks": 100000}],
        "volumes": [{"target": 0, "type": "RAID1", "members": [0, 1]}]}}]})");
    // There is no spare here, so the missing disk keeps its place in the mirror and a new disk at
    // the same target can step into it.
    ASSERT_EQ(pullDisk(m->state(), 0, 1), "");
    Controller& c = *m->controller(0);
    EXPECT_EQ(c.volumes[0].state, vol::kStateDegraded);
    EXPECT_EQ(insertDisk(m->state(), 0, {{"target", 0}}), "target 0 holds a device already");
    EXPECT_EQ(insertDisk(m->state(), 0, {{"target", 7}}), "target 7 is the controller's own");
    // The two refusals above must have changed nothing for this to work. 100 MB is 204800 blocks,
    // enough to replace a member of 100000.
    EXPECT_EQ(insertDisk(m->state(), 0, {{"target", 1}, {"sizeMB", "100"}, {"serial", "NEW1"}}), "");
    EXPECT_EQ(findDevice(c, 1)->serial, "NEW1");
    EXPECT_EQ(physDiskAtTarget(c, 1)->state, pd::kStateOnline);
    // The new disk is online at once but holds none of the mirror's data, so it stays marked out
    // of sync while the resync runs.
    EXPECT_NE(physDiskAtTarget(c, 1)->flags & pd::kFlagOutOfSync, 0);
    EXPECT_NE(c.volumes[0].flags & vol::kFlagResyncInProgress, 0);
}

TEST(Hardware, DiskPutInWhereALeftOverDiskWasIsAFreeDisk) {
    auto m = machineFrom(kMirrorWithSpare);
    ASSERT_EQ(failDisk(m->state(), 0, 1), "");
    ASSERT_EQ(pullDisk(m->state(), 0, 1), "");
    ASSERT_EQ(insertDisk(m->state(), 0, {{"target", 1}}), "");
    // The spare has already taken this disk's place, so the record left at target 1 has no volume
    // to go back to. Putting a disk in removes that record, and the target answers as a plain
    // disk.
    EXPECT_EQ(physDiskAtTarget(*m->controller(kPort), 1), nullptr);
    EXPECT_EQ(scsiStatusOf(*m, 1), 0x0000);
}

TEST(Hardware, ChangesThatCannotBeMadeSayWhy) {
    auto m = machineFrom(kMirrorWithSpare);
    EXPECT_EQ(failDisk(m->state(), 0, 5), "there is no disk at target 5 of controller 0");
    // Disk 3 is in no volume, and failing it is allowed. It is done here so that the second
    // attempt finds the disk failed already.
    ASSERT_EQ(failDisk(m->state(), 0, 3), "");
    EXPECT_EQ(failDisk(m->state(), 0, 3), "the disk at target 3 has failed already");
    // Disks and faults given at run time are checked like those of a topology file, and the
    // message names the key with its path.
    EXPECT_EQ(insertDisk(m->state(), 0, {{"target", 9}, {"sizeMB", "x"}}), "disk.sizeMB: 'x' is not a number");
    EXPECT_EQ(addFault(m->state(), {{"knd", "driverError"}}), "fault.knd: unknown key");
    EXPECT_EQ(setAnswering(m->state(), 0, true), "controller 0 answers already");
}

TEST(Hardware, SilencedControllerAnswersNoRequestUntilItAnswersAgain) {
    auto m = machineFrom(kMirrorWithSpare);
    ASSERT_EQ(setAnswering(m->state(), 0, false), "");
    EXPECT_EQ(m->openPort(kPort), 0u) << "the port device still opens";
    Request facts = Request::passThrough(0x03, 3);
    // The error comes from the driver call itself, not from a status in a reply, since a silent
    // controller gives no reply.
    EXPECT_EQ(send(*m, kPort, facts), 1117u);
    ASSERT_EQ(setAnswering(m->state(), 0, true), "");
    Request again = Request::passThrough(0x03, 3);
    EXPECT_EQ(send(*m, kPort, again), 0u);
}

class SharedClock : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("kelpra-hw-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "lab.json") << nlohmann::json::parse(kMirrorWithSpare).dump();
        nlohmann::json topology = nlohmann::json::parse(kMirrorWithSpare);
        // Makes each machine keep its state in lab.json, which is how a change by one reaches the
        // others.
        topology["persist"] = true;
        std::ofstream(dir / "lab.json") << topology.dump();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Each call gives a separate machine on the same file, standing for another process.
    std::shared_ptr<EmulatedMachine> open() {
        std::string error;
        auto machine = EmulatedMachine::fromFile((dir / "lab.json").string(), error);
        EXPECT_TRUE(machine) << error;
        return machine;
    }

    std::filesystem::path dir;
};

// A resync's progress follows from the time the file keeps: every process sees the same, and
// the clock put forward by one is the clock of all.
TEST_F(SharedClock, EveryProcessSeesTheResyncWhereTheKeptClockPutsIt) {
    auto first = open();
    // The spare starts rebuilding at this moment. The second machine is opened afterwards, so it
    // finds the resync already in the file.
    ASSERT_EQ(first->changeHardware([](MachineState& s) { return failDisk(s, 0, 1); }), "");
    auto second = open();
    const uint64_t total = second->currentState().ports[1].controller->volumes[0].resyncTotal;
    // Thirty seconds at 1000 blocks a second are 30000 blocks. Only the first machine is told to
    // move its clock, so the second can know of it through the file alone. The bounds below allow
    // up to one second of real time on top.
    first->advanceClock(30 * 1000);
    const auto remaining = [](EmulatedMachine& m) {
        return m.currentState().ports[1].controller->volumes[0].resyncRemaining;
    };
    const uint64_t seenBySecond = remaining(*second);
    EXPECT_LE(seenBySecond, total - 30000);
    EXPECT_GT(seenBySecond, total - 31000) << "real time adds what the test took, no more";
    // This is read later than the second machine's value, so it can be equal or smaller but not
    // larger.
    EXPECT_LE(remaining(*first), seenBySecond);
    // Now 130 seconds have been added in all, more than the 100 that the rebuild needs, so the
    // second machine must see it finished.
    first->advanceClock(100 * 1000);
    EXPECT_EQ(second->currentState().ports[1].controller->volumes[0].state, vol::kStateOptimal);
}

}  // namespace
}  // namespace kelpra::emu::test
