// Operations run as one group: the pages the configuration read read serve the operations
// after it, a change drops its controller's copies, and each operation still answers its
// own transport failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "lib/Progress.h"
#include "ops/IRLib.h"
#include "ops/OperationGroup.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/LibraryState.h"
#include "tests/support/RequestKinds.h"

namespace {

// Controller numbers and port numbers differ: controller 0 answers on port 1, so a fault meant for
// it has to name port 1.
constexpr unsigned kPortOfController0 = 1;

// The process tables outlive a fixture, so they are reset on both sides of a test. Members are
// destroyed in reverse order, which keeps the lab and its scope alive until the library object is
// gone.
class OperationGroupOnTheLab : public testing::Test {
protected:
    void SetUp() override {
        kelpra::test::resetProcessTables();
        lab->useManualClock();
        lab->setRequestLogLimit(10000);
    }
    void TearDown() override { kelpra::test::resetProcessTables(); }

    void readConfiguration() {
        // The library gets the address of the pointer and may put another buffer there, so the
        // first one comes from malloc and whatever the pointer holds afterwards is freed.
        char* buffer = static_cast<char*>(std::malloc(1));
        buffer[0] = '\0';
        ASSERT_EQ(lib.getControllerConfig(Addr(), &buffer).GetReturnCode(), 0);
        std::free(buffer);
        // Clearing here leaves only the requests sent after the read for sentKinds() to report.
        lab->clearRequestLog();
    }

    // The kinds of the requests sent since the log was last cleared.
    std::vector<std::string> sentKinds() {
        std::vector<std::string> kinds;
        for (const auto& request : lab->requestLog()) kinds.push_back(kelpra::test::requestKind(request.sent));
        // Each call empties the log, so the next one reports only what was sent in between.
        lab->clearRequestLog();
        return kinds;
    }

    std::shared_ptr<kelpra::emu::EmulatedMachine> lab = kelpra::emu::EmulatedMachine::lab();
    kelpra::test::MachineScope scope{lab};
    IRLib lib;
};

const std::vector<std::string> kIndicatorOnly = {"mpi 15 action 01"};

TEST_F(OperationGroupOnTheLab, ProgressAfterTheConfigurationReadsOnlyTheIndicator) {
    // The answers outside a group are the baseline that the grouped answers must equal.
    Progress alone[2];
    readConfiguration();
    for (uint32_t id = 0; id < 2; ++id) ASSERT_EQ(lib.getControllerProgress(Addr(id), alone[id]).GetReturnCode(), 0);
    EXPECT_GT(sentKinds().size(), 2u) << "on its own each progress reads its pages";

    // The group lasts to the end of the test. The configuration is read again because the copies
    // have to come from a read made inside it.
    const OperationGroup together;
    ASSERT_EQ(together.lockError(), 0u);
    readConfiguration();
    for (uint32_t id = 0; id < 2; ++id) {
        Progress progress;
        ASSERT_EQ(lib.getControllerProgress(Addr(id), progress).GetReturnCode(), 0);
        EXPECT_EQ(sentKinds(), kIndicatorOnly) << "controller " << id;
        EXPECT_EQ(progress.getLogicalDrive(), alone[id].getLogicalDrive());
        EXPECT_EQ(progress.getType(), alone[id].getType());
        EXPECT_EQ(progress.getStatus(), alone[id].getStatus());
        EXPECT_EQ(progress.getPercent(), alone[id].getPercent());
    }
}

TEST_F(OperationGroupOnTheLab, AChangeDropsItsControllersCopiesOnly) {
    const OperationGroup together;
    readConfiguration();
    ASSERT_EQ(lib.setAttendanceMode(Addr(0), true).GetReturnCode(), 0);  // a page write
    // The requests of the change itself are dropped, so a page 2 read found below belongs to the
    // progress operation.
    lab->clearRequestLog();
    Progress progress;
    ASSERT_EQ(lib.getControllerProgress(Addr(0), progress).GetReturnCode(), 0);
    const std::vector<std::string> again = sentKinds();
    EXPECT_NE(std::find(again.begin(), again.end(), "config 01/2 action 01"), again.end())
        << "IOC page 2 read again after the change";
    ASSERT_EQ(lib.getControllerProgress(Addr(1), progress).GetReturnCode(), 0);
    EXPECT_EQ(sentKinds(), kIndicatorOnly) << "the other controller's copies stay";
}

TEST_F(OperationGroupOnTheLab, EachOperationAnswersItsOwnTransportFailure) {
    const OperationGroup together;
    // Read before the fault is added, so that the failure falls on the progress operation and not
    // on this read.
    readConfiguration();
    kelpra::emu::Fault fault;
    fault.kind = kelpra::emu::Fault::Kind::DriverError;
    fault.port = kPortOfController0;
    fault.function = 0x15;
    fault.count = 1000;
    fault.error = 1117;
    lab->addFault(fault);
    Progress progress;
    const Ret failed = lib.getControllerProgress(Addr(0), progress);
    EXPECT_EQ(failed.GetReturnCode(), -4);
    EXPECT_EQ(failed.GetIOCTLReturnCode(), 1117);
    EXPECT_EQ(lib.getControllerProgress(Addr(1), progress).GetReturnCode(), 0)
        << "controller 0's failure is not controller 1's answer";
}

}  // namespace
