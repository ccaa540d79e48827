// Every allocation of a library operation over the lab, failed in turn. Whichever one fails,
// the operation answers -3, keeps nothing that it allocated, and the configuration tree read
// before still answers, its controllers still reaching their own ports. Once the failure
// falls past the operation's last allocation, the operation answers as it does untouched.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "emulator/Emulator.h"
#include "lib/DeviceTables.h"
#include "lib/TransportFailure.h"
#include "model/System.h"
#include "model/XMLBufferWriter.h"
#include "mpi/Event.h"
#include "mpi/PortTable.h"
#include "ops/IRLib.h"
#include "tests/alloc/CountingAllocator.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/LibraryState.h"

using namespace kelpra::test;
namespace emu = kelpra::emu;

namespace {

// More than any operation of the lab allocates; reaching it means the loop never ends.
constexpr uint64_t kMostAllocations = 20000;

std::string render(System* root) {
    char* text = static_cast<char*>(std::malloc(1));
    {
        XMLBufferWriter writer(&text);
        writer.writeElement(root);
    }
    std::string rendered = text != nullptr ? text : "";
    std::free(text);
    return rendered;
}

// What an operation hands back besides its Ret, made before the allocations are numbered.
struct Outputs {
    Outputs() : text(static_cast<char*>(std::malloc(1))) { text[0] = '\0'; }
    ~Outputs() { std::free(text); }
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    char* text;
    std::string events;
    // Moved into a creation, so that the caller's copy allocates nothing.
    AddrCollection mirror = disks(0, {3, 4});
    AddrCollection secondMirror = disks(1, {3, 4});
    Progress progress;
    int count = -1;
};

// The lab, freshly loaded, with the library and the configuration it read.
struct Session {
    Session() {
        resetProcessTables();
        machine->useManualClock();
        char* text = static_cast<char*>(std::malloc(1));
        EXPECT_EQ(lib->getControllerConfig(Addr(), &text).GetReturnCode(), 0);
        std::free(text);
        document = render(lib->getSystem());
        ports = savePortTable();
        progress = lib->getControllerProgress(adapter(1), resync);
    }
    ~Session() {
        lib.reset();
        resetProcessTables();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Whether the tree read before is unchanged and its controllers reach their ports.
    void expectTreeStillAnswers() {
        EXPECT_EQ(render(lib->getSystem()), document);
        EXPECT_EQ(savePortTable(), ports);
        Progress now;
        EXPECT_EQ(lib->getControllerProgress(adapter(1), now), progress);
        EXPECT_EQ(now, resync);
    }

    std::shared_ptr<emu::EmulatedMachine> machine = emu::EmulatedMachine::lab();
    MachineScope scope{machine};
    std::unique_ptr<IRLib> lib = std::make_unique<IRLib>();
    std::string document;
    PortTableImage ports{};
    Ret progress;
    Progress resync;
};

using Operation = std::function<Ret(IRLib&, Outputs&)>;
// What else must hold after the operation failed for want of memory.
using AfterFailure = std::function<void(Session&)>;

struct Case {
    const char* name;
    Operation run;
    AfterFailure check = [](Session&) {};
};

// A creation stopped for want of memory leaves the controller's disks and volumes as they were.
void noDiskOrVolumeLeft(Session& s, unsigned port, std::size_t disksBefore, std::size_t volumesBefore) {
    const emu::Controller* c = s.machine->controller(port);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->physDisks.size(), disksBefore);
    EXPECT_EQ(c->volumes.size(), volumesBefore);
}

const Case kCases[] = {
    {"getControllerConfig", [](IRLib& lib, Outputs& out) { return lib.getControllerConfig(Addr(), &out.text); }},
    {"getControllerCount", [](IRLib& lib, Outputs& out) { return lib.getControllerCount(out.count); }},
    {"getControllerProgress",
     [](IRLib& lib, Outputs& out) { return lib.getControllerProgress(adapter(1), out.progress); }},
    {"getDeviceDriverVersion",
     [](IRLib& lib, Outputs& out) { return lib.getDeviceDriverVersion(adapter(0), &out.text); }},
    {"setPhysicalDeviceState", [](IRLib& lib, Outputs&) { return lib.setPhysicalDeviceState(device(0, 3), 133); }},
    {"createMirror",
     [](IRLib& lib, Outputs& out) { return lib.createLogicalDrive(adapter(0), 1, std::move(out.mirror), 1000, 0); },
     [](Session& s) { noDiskOrVolumeLeft(s, 1, 3, 1); }},
    {"createMirrorOnTheSecondController",
     [](IRLib& lib, Outputs& out) {
         return lib.createLogicalDrive(adapter(1), 1, std::move(out.secondMirror), 1000, 0);
     },
     [](Session& s) { noDiskOrVolumeLeft(s, 2, 3, 1); }},
    {"identifyDrive", [](IRLib& lib, Outputs&) { return lib.identifyPhysicalDrive(device(0, 3), 0); }},
    {"identifyLogicalDrive", [](IRLib& lib, Outputs&) { return lib.identifyPhysicalDrive(logical(0, 0), 0); }},
    {"identifyController", [](IRLib& lib, Outputs&) { return lib.identifyPhysicalDrive(adapter(0), 0); }},
    {"deleteArray", [](IRLib& lib, Outputs&) { return lib.deleteArray(array(0, 0)); }},
    {"deleteLogicalDrive", [](IRLib& lib, Outputs&) { return lib.deleteLogicalDrive(logical(0, 0)); }},
    {"resetAdapterRaidConfig", [](IRLib& lib, Outputs&) { return lib.resetAdapterRaidConfig(adapter(0)); }},
    {"initializeLogicalDrive", [](IRLib& lib, Outputs&) { return lib.initializeLogicalDrive(logical(0, 0)); }},
    {"synchronizeLogicalDrive", [](IRLib& lib, Outputs&) { return lib.synchronizeLogicalDrive(logical(0, 0)); }},
    {"setAdapterChannelInitID", [](IRLib& lib, Outputs&) { return lib.setAdapterChannelInitID(channel(0), 6); }},
    {"setDeviceTransferSpeed", [](IRLib& lib, Outputs&) { return lib.setDeviceTransferSpeed(channel(0), 40); }},
    {"setHardDriveWriteCacheEnable",
     [](IRLib& lib, Outputs&) { return lib.setHardDriveWriteCacheEnable(device(0, 3), true); }},
    {"getHardDriveWriteCacheEnable",
     [](IRLib& lib, Outputs&) { return lib.getHardDriveWriteCacheEnable(device(0, 3)); }},
    {"setAdapterDefective", [](IRLib& lib, Outputs&) { return lib.setAdapterDefective(adapter(0)); }},
    {"setAttendanceMode", [](IRLib& lib, Outputs&) { return lib.setAttendanceMode(adapter(0), true); }},
    {"deleteAllArrays", [](IRLib& lib, Outputs&) { return lib.deleteAllArrays(adapter(0)); }},
    {"getEvents", [](IRLib& lib, Outputs& out) { return lib.getEvents(adapter(0), out.events); }},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EveryAllocationFails : public testing::TestWithParam<Case> {};

TEST_P(EveryAllocationFails, AnswersNoMemoryLeaksNothingAndKeepsTheTree) {
    const Case& c = GetParam();
    Ret untouched;
    {
        Session s;
        Outputs out;
        untouched = c.run(*s.lib, out);
    }
    EXPECT_NE(untouched.GetReturnCode(), -2) << "every case names an object of the lab that suits it";

    uint64_t failAt = 1;
    for (; failAt < kMostAllocations; ++failAt) {
        bool failed = false;
        {
            Session s;
            Outputs out;
            alloc::arm(failAt);
            const Ret answer = c.run(*s.lib, out);
            alloc::disarm();
            failed = alloc::injected();
            if (failed) {
                EXPECT_EQ(answer.GetReturnCode(), -3) << "allocation " << failAt;
                s.expectTreeStillAnswers();
                c.check(s);
            } else {
                EXPECT_EQ(answer, untouched) << "no allocation failed";
            }
        }
        EXPECT_EQ(alloc::liveBlocks(), 0u) << "allocation " << failAt << " failed";
        if (!failed || testing::Test::HasFailure())
            break;
    }
    EXPECT_LT(failAt, kMostAllocations);
    RecordProperty("allocations", static_cast<int>(failAt - 1));
    std::printf("%s: %llu allocations\n", c.name, static_cast<unsigned long long>(failAt - 1));
}

INSTANTIATE_TEST_SUITE_P(Lab, EveryAllocationFails, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// buildChildren answers nothing: it must simply not throw, nor keep what it could not finish.
TEST(AllocationFailure, BuildChildrenNeitherThrowsNorLeaks) {
    for (uint64_t failAt = 1; failAt < kMostAllocations; ++failAt) {
        bool failed = false;
        {
            Session s;
            alloc::arm(failAt);
            s.lib->buildChildren();
            alloc::disarm();
            failed = alloc::injected();
            if (failed) {
                EXPECT_EQ(savePortTable(), s.ports);
            }
        }
        EXPECT_EQ(alloc::liveBlocks(), 0u) << "allocation " << failAt << " failed";
        if (!failed || testing::Test::HasFailure())
            return;
    }
    ADD_FAILURE() << "buildChildren never ran without a failure";
}

// Memory that runs out beneath the library (in a stand-in Win32 call, in the machine) is no
// transport failure: wherever it runs out, a configuration read answers -3 (or, where a retry
// of the request got through, the document it reads untouched), the operation lock is free
// again for another thread, and nothing it took is kept (the lock's handle included).
TEST(AllocationFailure, BeneathTheLibraryAConfigurationReadAnswersNoMemoryAndLetsTheLockGo) {
    std::string untouched;
    {
        Session s;
        Outputs out;
        ASSERT_EQ(s.lib->getControllerConfig(Addr(), &out.text).GetReturnCode(), 0);
        untouched = out.text;
    }
    uint64_t failAt = 1;
    for (; failAt < kMostAllocations; ++failAt) {
        bool failed = false;
        {
            Session s;
            Outputs out;
            alloc::arm(failAt, true);
            const Ret answer = s.lib->getControllerConfig(Addr(), &out.text);
            alloc::disarm();
            failed = alloc::injected();
            if (failed) {
                if (answer.GetReturnCode() == 0)
                    EXPECT_EQ(out.text, untouched) << "allocation " << failAt;
                else
                    EXPECT_EQ(answer.GetReturnCode(), -3) << "allocation " << failAt;
                bool taken = false;
                std::thread other([&] { taken = s.machine->lockOperation(0) == 0 && s.machine->unlockOperation(); });
                other.join();
                EXPECT_TRUE(taken) << "allocation " << failAt;
            }
            clearTransportFailure();  // the note the next operation would clear
        }
        EXPECT_EQ(alloc::liveBlocks(), 0u) << "allocation " << failAt << " failed";
        if (!failed || testing::Test::HasFailure())
            break;
    }
    EXPECT_LT(failAt, kMostAllocations);
}

// A logical drive that could not be looked for is not reported as there.
TEST(AllocationFailure, ObjectExistsAnswersFalseWithoutMemory) {
    Session s;
    ASSERT_TRUE(s.lib->objectExists(logical(0, 0)));
    alloc::arm(1);
    const bool exists = s.lib->objectExists(logical(0, 0));
    alloc::disarm();
    ASSERT_TRUE(alloc::injected());
    EXPECT_FALSE(exists);
}

}  // namespace
