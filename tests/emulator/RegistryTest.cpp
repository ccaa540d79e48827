// The registry of the emulated machine: the SCSI device map as the library walks it.
#include <gtest/gtest.h>

#include "tests/emulator/Requests.h"

namespace kelpra::emu::test {
namespace {

const std::string kScsi = "HARDWARE\\DEVICEMAP\\SCSI";

std::string bus(unsigned port) { return kScsi + "\\Scsi Port " + std::to_string(port) + "\\Scsi Bus 0"; }

TEST(Registry, DefaultLabShowsPortsDriversAndVisibleTargets) {
    auto machine = lab();
    EXPECT_EQ(machine->subkeys(kScsi), (std::vector<std::string>{"Scsi Port 0", "Scsi Port 1", "Scsi Port 2"}));
    // The path here and the value name further down are spelled in another case than the listed
    // keys: lookups must ignore case, as the Windows registry does.
    const auto driver = machine->queryValue(kScsi + "\\SCSI PORT 1", "Driver");
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->type, 1u);
    // Registry strings keep their terminating NUL here, so the length is passed along: 6 letters +
    // 1 = 7. Without it the std::string would end before the NUL and the comparison would fail.
    EXPECT_EQ(driver->data, std::string("hbampi\0", 7));
    EXPECT_EQ(machine->queryValue(kScsi + "\\scsi port 0", "DRIVER")->data, std::string("atapi\0", 6));

    // The mirror shows at target 0; its second disk and the hot spare do not show.
    EXPECT_EQ(machine->subkeys(bus(1)), (std::vector<std::string>{"Initiator Id 7", "Target Id 0", "Target Id 3",
                                                                  "Target Id 4", "Target Id 5", "Target Id 8"}));
    // Target 6 is listed although its device gives no answer to an INQUIRY, so the map is no proof
    // that a target responds.
    EXPECT_EQ(machine->subkeys(bus(2)),
              (std::vector<std::string>{"Initiator Id 7", "Target Id 0", "Target Id 3", "Target Id 4", "Target Id 5",
                                        "Target Id 6", "Target Id 9"}));
    EXPECT_EQ(machine->subkeys(bus(1) + "\\Target Id 5"), std::vector<std::string>{"Logical Unit Id 0"});
    EXPECT_EQ(machine->queryValue(bus(1) + "\\Target Id 5\\Logical Unit Id 0", "Type")->data,
              std::string("TapePeripheral\0", 15));
    EXPECT_TRUE(machine->openKey(bus(0) + "\\Target Id 0\\Logical Unit Id 0"));
}

TEST(Registry, KeysThatDoNotExistCannotBeOpened) {
    auto machine = lab();
    // Near misses rather than nonsense: "Scsi Port 01" shows that names are matched as text, not
    // as numbers, and targets 1 and 2 are the mirror's hidden second disk and the hidden spare.
    for (const std::string& path :
         {kScsi + "\\Scsi Port 3", kScsi + "\\Scsi Port 01", bus(1) + "\\Target Id 1", bus(1) + "\\Target Id 2",
          bus(1) + "\\Target Id 0\\Logical Unit Id 1", kScsi + "\\Scsi Port 1\\Scsi Bus 1", std::string("SOFTWARE"),
          bus(1) + "\\Initiator Id 6"}) {
        EXPECT_FALSE(machine->openKey(path)) << path;
        EXPECT_TRUE(machine->subkeys(path).empty()) << path;
    }
    // The driver name belongs to the port key; asking the bus key below it finds nothing.
    EXPECT_FALSE(machine->queryValue(bus(1), "Driver"));
}

TEST(Registry, DriverValueFormsAndLogicalUnitsFollowTheTopology) {
    auto machine = machineFrom(R"({"ports": [
        {"port": 0, "driver": "hbampi", "driverType": "REG_EXPAND_SZ"},
        {"port": 1},
        {"port": 2, "driver": "hbampi", "hasBus": false},
        {"port": 5, "driver": "atapi", "devices": [{"target": 3, "type": "disk", "luns": 2}]}]})");
    // Type 2 is REG_EXPAND_SZ, in place of the 1 for REG_SZ seen in the default lab.
    EXPECT_EQ(machine->queryValue(kScsi + "\\Scsi Port 0", "Driver")->type, 2u);
    EXPECT_FALSE(machine->queryValue(kScsi + "\\Scsi Port 1", "Driver"));
    EXPECT_FALSE(machine->openKey(kScsi + "\\Scsi Port 2\\Scsi Bus 0"));
    EXPECT_EQ(machine->subkeys(bus(5)), (std::vector<std::string>{"Initiator Id 255", "Target Id 3"}));
    EXPECT_EQ(machine->subkeys(bus(5) + "\\Target Id 3"),
              (std::vector<std::string>{"Logical Unit Id 0", "Logical Unit Id 1"}));
}

TEST(Registry, FollowsTheRaidConfiguration) {
    auto machine = lab();
    Request remove = Request::raidAction(0x03, 0, 0, 0x00000001);
    ASSERT_EQ(send(*machine, kPortA, remove), 0u);
    ASSERT_EQ(remove.iocStatus(), 0x0000);
    // Both former members show as disks; the hot spare stays hidden.
    EXPECT_TRUE(machine->openKey(bus(1) + "\\Target Id 1\\Logical Unit Id 0"));
    EXPECT_FALSE(machine->openKey(bus(1) + "\\Target Id 2"));
    // Vendor 8, product 16 and revision 4 characters, padded with blanks, plus the NUL make 29.
    // Target 0 was the mirror before; now the same key describes the bare disk.
    EXPECT_EQ(machine->queryValue(bus(1) + "\\Target Id 0\\Logical Unit Id 0", "Identifier")->data,
              std::string("VEXA    VX36LP          0100\0", 29));
}

}  // namespace
}  // namespace kelpra::emu::test
