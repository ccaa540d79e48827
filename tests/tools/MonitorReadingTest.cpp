// What check and metrics ask of the library in one run, counted in the emulator's request log
// on the built-in lab: one configuration read, then the event logs and the progress.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "emulator/Emulator.h"
#include "ops/IRLib.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/LibraryState.h"
#include "tools/monitor/MonitorReading.h"

namespace kelpra::tool {
namespace {

constexpr size_t kLogEveryRequest = 100000;

class MonitorReadingOnTheLab : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetProcessTables();
        lab->setRequestLogLimit(kLogEveryRequest);
    }
    void TearDown() override { test::resetProcessTables(); }

    std::shared_ptr<emu::EmulatedMachine> lab = emu::EmulatedMachine::lab();
    test::MachineScope scope{lab};
};

// The driver requests of one configuration read by a process that has read nothing yet.
size_t requestsOfOneRead(emu::EmulatedMachine& lab) {
    IRLib lib;
    char* buffer = static_cast<char*>(std::malloc(1));
    buffer[0] = '\0';
    lab.clearRequestLog();
    EXPECT_EQ(lib.getControllerConfig(Addr(), &buffer).GetReturnCode(), 0);
    std::free(buffer);
    return lab.requestLog().size();
}

TEST_F(MonitorReadingOnTheLab, ReadsTheConfigurationOnceAndKeepsTheSmartTripOfTheEventLog) {
    const size_t oneRead = requestsOfOneRead(*lab);
    test::resetProcessTables();
    lab->clearRequestLog();

    IRLib lib;
    std::string error;
    const std::optional<MonitorReading> reading = readForMonitoring(lib, error);
    ASSERT_TRUE(reading) << error;
    const size_t requests = lab->requestLog().size();
    EXPECT_LE(requests, 170u) << "a configuration read alone takes " << oneRead;
    EXPECT_LT(requests, oneRead * 3 / 2) << "a configuration read alone takes " << oneRead;

    // Disk 1:0:4 reported its SMART trip as an event; the document read before the event log
    // does not show it yet, the reading does.
    const ControllerView* controller = reading->view.findController(1);
    ASSERT_NE(controller, nullptr);
    const DiskView* disk = controller->findDisk(test::device(1, 4));
    ASSERT_NE(disk, nullptr);
    EXPECT_FALSE(disk->pfaError);
    EXPECT_TRUE(disk->smartTrip());
    for (const DiskView& other : controller->disks) EXPECT_EQ(other.smartTrip(), other.device == 4) << other.address();
}

}  // namespace
}  // namespace kelpra::tool
