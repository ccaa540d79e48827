// Every command once against the emulated machine that the library uses by default (the
// built-in lab): nothing is installed in this program.
#include <gtest/gtest.h>

#include <cstdio>
#include <strings.h>

#include "mpi/IOCFacts.h"
#include "mpi/IOCPage2.h"
#include "mpi/IOCPage3.h"
#include "mpi/IOCPage4.h"
#include "mpi/IOUnitPage0.h"
#include "mpi/IOUnitPage2.h"
#include "mpi/PortTable.h"
#include "mpi/RaidAction.h"
#include "mpi/RaidPhysicalDiskPage0.h"
#include "mpi/RaidVolumePage0.h"
#include "mpi/SCSIPortPage1.h"
#include "mpi/SCSIPortPage2.h"
#include "mpi/Win32AdapterInfo.h"
#include "os/Win32.h"

namespace {

// The SCSI port of the first port served by hbampi, or -1.
int firstControllerPort() {
    for (int n = 0; n < 16; ++n) {
        char path[64];
        std::snprintf(path, sizeof path, "HARDWARE\\DEVICEMAP\\SCSI\\SCSI PORT %d", n);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        char driver[16] = {};
        // One byte is held back so that the zero-initialized last element still ends the string if
        // the stored value has no terminator.
        DWORD size = sizeof driver - 1;
        DWORD type = 0;
        const LONG status =
            RegQueryValueExA(key, "Driver", nullptr, &type, reinterpret_cast<LPBYTE>(driver), &size);
        // Closed before the result is examined, so both the match and the next iteration leave no
        // key open.
        RegCloseKey(key);
        if (status == ERROR_SUCCESS && type == REG_SZ && strcasecmp(driver, "hbampi") == 0)
            return n;
    }
    return -1;
}

// Points adapter 0 at whichever SCSI port the lab gives the driver, so the tests can pass 0
// throughout.
class EmulatorRoundTrip : public testing::Test {
protected:
    void SetUp() override {
        const int port = firstControllerPort();
        // A fatal failure here leaves SetUp before -1 is cast to unsigned, and the test body is
        // then not run.
        ASSERT_GE(port, 0) << "the lab has no hbampi port";
        setPortNumber(0, static_cast<unsigned>(port));
    }
    // The port table outlives the fixture object, so the mapping is removed after each test.
    void TearDown() override { clearPortTable(); }
};

TEST_F(EmulatorRoundTrip, AdapterCommandsAnswer) {
    Win32AdapterInfo info(0);
    EXPECT_EQ(info.getRet(), Ret());
    EXPECT_NE(info.getInfo().pciDeviceID, 0u);
    EXPECT_TRUE(IOCFacts(0).isOK());
    EXPECT_TRUE(IOUnitPage0(0).isOK());
    EXPECT_TRUE(IOUnitPage2(0).isOK());
    EXPECT_TRUE(IOCPage3(0).isOK());
    EXPECT_TRUE(IOCPage4(0).isOK());
    EXPECT_TRUE(SCSIPortPage1(0, 0).isOK());
    EXPECT_TRUE(SCSIPortPage2(0, 0).isOK());
}

// Follows the links between pages: IOCPage2 gives the bus and ID of a volume, the volume page
// gives its disk numbers, and each disk page must report the number it was asked for. With no
// active volumes the loop body is not entered.
TEST_F(EmulatorRoundTrip, VolumesAndTheirMembers) {
    IOCPage2 ioc(0);
    ASSERT_TRUE(ioc.isOK());
    for (uint16_t v = 0; v < ioc.getNumActiveVolumes(); ++v) {
        RaidVolumePage0 volume(0, ioc.getVolumeBus(v), ioc.getVolumeID(v));
        ASSERT_TRUE(volume.isOK());
        for (uint16_t m = 0; m < volume.getNumPhysDisks(); ++m) {
            RaidPhysicalDiskPage0 disk(0, volume.getPhysDiskNum(m));
            EXPECT_TRUE(disk.isOK());
            EXPECT_EQ(disk.getPhysDiskNum(), volume.getPhysDiskNum(m));
        }
        RaidAction action(0);
        uint32_t status = 0;
        EXPECT_EQ(action.getVolumeStatus(ioc.getVolumeBus(v), ioc.getVolumeID(v), status).GetReturnCode(), 0);
    }
}

TEST_F(EmulatorRoundTrip, PauseOnErrorRoundTrips) {
    IOUnitPage2 page(0);
    ASSERT_TRUE(page.isOK());
    const bool before = page.getPauseOnError() != 0;
    ASSERT_EQ(page.setPauseOnError(!before).GetReturnCode(), 0);
    // Reads through a new page object, so the result does not rest on what page already holds. A
    // mismatch is not fatal here, which lets the next line still put the old setting back.
    EXPECT_EQ(IOUnitPage2(0).getPauseOnError() != 0, !before);
    EXPECT_EQ(page.setPauseOnError(before).GetReturnCode(), 0);
}

}  // namespace
