// Discovery's registry rules over small registries: which ports are IR controllers, how they
// are numbered, and which targets a bus key lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ir/Discovery.h"
#include "ir/IRSCSIChannel.h"
#include "ir/IRSystem.h"
#include "ir/RegistryKey.h"
#include "mpi/PortTable.h"
#include "tests/support/FixtureMachine.h"

using kelpra::test::FixtureMachine;
using kelpra::test::MachineScope;

namespace {

// Ends in a backslash because portKey() appends the port's own key name. portKey(3) gives
// HARDWARE\DEVICEMAP\SCSI\SCSI Port 3.
const std::string kScsi = "HARDWARE\\DEVICEMAP\\SCSI\\";

std::string portKey(int n) { return kScsi + "SCSI Port " + std::to_string(n); }

struct DriverCase {
    const char* name;
    std::string data;  // the value's bytes as the registry keeps them
    uint32_t type;
    bool matches;
};

// One instance runs per DriverCase. A new rule about the Driver value needs a new row in the table
// below, not a new test.
class DriverValue : public testing::TestWithParam<DriverCase> {};

// The rule is checked twice with the same bytes, directly through isIRDriver() and again through
// the count that IRSystem takes from a registry, so the two cannot drift apart unnoticed.
TEST_P(DriverValue, MatchesOnlyTheWholeNameAsText) {
    const DriverCase& c = GetParam();
    // An exact-size copy, so that a read past the value's bytes shows under the sanitizer.
    auto bytes = std::make_unique<uint8_t[]>(c.data.size());
    std::copy(c.data.begin(), c.data.end(), bytes.get());
    EXPECT_EQ(discovery::isIRDriver(c.type, bytes.get(), static_cast<uint32_t>(c.data.size())), c.matches);

    // The sole port is number 3, so a count of 1 also shows that the search does not stop at the
    // missing ports 0 to 2.
    auto machine = std::make_shared<FixtureMachine>();
    machine->setValue(portKey(3), "Driver", c.type, c.data);
    MachineScope scope(machine);
    EXPECT_EQ(IRSystem().getControllerCount(), c.matches ? 1 : 0);
}

// Built by length and character, because a std::string made from the literal "\0" would stop at
// the terminator and be empty.
const std::string kZ(1, '\0');

// The text is compared without regard to case up to the first zero byte, or to the end of the data
// when there is none. That is why "hbampi", a zero and "x" still match, while "hbampi2" without a
// terminator must fail although it starts with the right letters. The type counts as well: the
// same bytes as REG_EXPAND_SZ or REG_BINARY are refused.
INSTANTIATE_TEST_SUITE_P(Registry, DriverValue,
                         testing::Values(DriverCase{"lower", "hbampi" + kZ, REG_SZ, true},
                                         DriverCase{"upper", "HBAMPI" + kZ, REG_SZ, true},
                                         DriverCase{"mixed", "Hbampi" + kZ, REG_SZ, true},
                                         DriverCase{"unterminated", "hbampi", REG_SZ, true},
                                         DriverCase{"oddSizeAfterTerminator", "hbampi" + kZ + "x", REG_SZ, true},
                                         DriverCase{"longer", "hbampix" + kZ, REG_SZ, false},
                                         DriverCase{"digit", "hbampi2" + kZ, REG_SZ, false},
                                         DriverCase{"longerUnterminated", "hbampi2", REG_SZ, false},
                                         DriverCase{"shorter", "hbamp" + kZ, REG_SZ, false},
                                         DriverCase{"shorterUnterminated", "hbamp", REG_SZ, false},
                                         DriverCase{"expandString", "hbampi" + kZ, REG_EXPAND_SZ, false},
                                         DriverCase{"binary", "hbampi" + kZ, REG_BINARY, false},
                                         DriverCase{"empty", "", REG_SZ, false},
                                         DriverCase{"other", "atapi" + kZ, REG_SZ, false}),
                         [](const testing::TestParamInfo<DriverCase>& p) { return std::string(p.param.name); });

// The port table outlives a single test, so it is cleared on both sides: a test starts with no
// numbers from an earlier one and leaves none behind.
class Discovery : public testing::Test {
protected:
    void SetUp() override { clearPortTable(); }
    void TearDown() override { clearPortTable(); }

    std::shared_ptr<FixtureMachine> machine = std::make_shared<FixtureMachine>();
};

// Ports 2 and 5 become controllers 0 and 1. Port 0 belongs to another driver, port 7 has no Driver
// value, and port 16 carries the right name but is still not counted.
TEST_F(Discovery, NumbersIRPortsInPortOrder) {
    machine->setString(portKey(0), "Driver", "atapi");
    machine->setString(portKey(2), "Driver", "hbampi");
    machine->setString(portKey(5), "Driver", "Hbampi");
    machine->setString(portKey(16), "Driver", "hbampi");
    machine->addKey(portKey(7));  // no Driver value
    MachineScope scope(machine);
    // Plants a stale entry for controller 9, which the build below must wipe. Without it, the
    // later check for 0 would pass on a table that was merely empty.
    setPortNumber(9, 4);

    IRSystem system;
    EXPECT_EQ(system.getControllerCount(), 2);
    system.buildChildren();

    EXPECT_EQ(getPortNumber(0), 2u);
    EXPECT_EQ(getPortNumber(1), 5u);
    EXPECT_EQ(getPortNumber(9), 0u) << "the table is cleared at the start of a build";
    // A fatal check, because front() on an empty vector is undefined.
    ASSERT_FALSE(machine->opened.empty());
    EXPECT_EQ(machine->opened.front(), 2u);
    for (unsigned port : machine->opened) EXPECT_TRUE(port == 2 || port == 5) << "port " << port;

    // The fixture's controllers answer nothing useful, so none is built; each still used
    // up its number, and a second build gives the same numbers.
    EXPECT_EQ(system.getChildCount(), 0);
    // Run without deleteChildren() in between, so the numbering has to restart at 0 by itself.
    // Numbers carried on from the first build would put port 2 at controller 2.
    system.buildChildren();
    EXPECT_EQ(getPortNumber(0), 2u);
    EXPECT_EQ(getPortNumber(1), 5u);
    system.deleteChildren();
}

// Target 0 has one logical unit and target 3 has two, so three records are expected, target 3
// appearing twice. The 2 in each record is the number the channel below is constructed with.
TEST_F(Discovery, ListsOneRecordPerLogicalUnitOfEachTarget) {
    const std::string bus = portKey(1) + "\\Scsi Bus 0";
    machine->addKey(bus + "\\Initiator Id 7");
    machine->addKey(bus + "\\Target Id 0\\Logical Unit Id 0");
    machine->addKey(bus + "\\Target Id 3\\Logical Unit Id 0");
    machine->addKey(bus + "\\Target Id 3\\Logical Unit Id 1");
    machine->addKey(bus + "\\Target Id x\\Logical Unit Id 0");
    machine->addKey(bus + "\\Target Id 4");                               // no logical unit
    machine->addKey(bus + "\\target id 6\\Logical Unit Id 0");            // the prefix is compared with case
    machine->addKey(bus + "\\Target Id9999999999\\Logical Unit Id 0");    // does not fit 32 bits
    machine->addKey(bus + "\\Target Id 12345678901\\Logical Unit Id 0");  // 20 characters: ends the walk
    // A well-formed name that is missing from the expected list. This is what shows that the
    // overlong name before it ends the walk instead of just being skipped.
    machine->addKey(bus + "\\Target Id 9\\Logical Unit Id 0");
    MachineScope scope(machine);

    RegistryKey key(HKEY_LOCAL_MACHINE, bus.c_str());
    ASSERT_TRUE(key.isOpen());
    IRSCSIChannel channel(nullptr, 2, 7, -1);
    const std::vector<RegistryTarget> expected = {{0, 2}, {3, 2}, {3, 2}};
    EXPECT_EQ(discovery::listRegistryTargets(nullptr, &channel, key.get()), expected);
}

// Registry key names against what a request can address: a target of the bus (0 to 15) and a
// logical unit that fits the request's LUN byte. Anything else is skipped, so that no device
// shows under a number other than the one its commands reach.
struct KeyNameCase {
    const char* name;
    std::string target;  // the target key's name
    std::string unit;    // the logical-unit key below it
    bool listed;
    // Compared when listed is true; the refused rows carry 0 here as filler.
    int32_t targetID;
};

class RegistryKeyNames : public testing::TestWithParam<KeyNameCase> {};

// Each case puts one target with one unit on the bus, so the outcome is either no record or
// exactly one, and a failure points at a single name.
TEST_P(RegistryKeyNames, ListOnlyAddressesTheWireCarries) {
    const KeyNameCase& c = GetParam();
    auto machine = std::make_shared<FixtureMachine>();
    const std::string bus = portKey(1) + "\\Scsi Bus 0";
    machine->addKey(bus + "\\" + c.target + "\\" + c.unit);
    MachineScope scope(machine);

    RegistryKey key(HKEY_LOCAL_MACHINE, bus.c_str());
    ASSERT_TRUE(key.isOpen());
    IRSCSIChannel channel(nullptr, 0, 7, -1);
    const std::vector<RegistryTarget> listed = discovery::listRegistryTargets(nullptr, &channel, key.get());
    if (!c.listed) {
        // The message is evaluated when the check fails, which means the list has a first element
        // by the time front() is called.
        EXPECT_TRUE(listed.empty()) << listed.front().targetID;
        return;
    }
    EXPECT_EQ(listed, (std::vector<RegistryTarget>{{c.targetID, 0}}));
}

// The numbers sit at the edges of the two ranges. Cut down to a byte, 259 would become 3 and unit
// 256 would become 0, so both would pass for other devices if they were not refused. A unit key
// with the expected prefix needs a clean number after it, yet "Unit 9", which lacks the prefix,
// still yields a record for its target.
INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryKeyNames,
    testing::Values(KeyNameCase{"first", "Target Id 0", "Logical Unit Id 0", true, 0},
                    KeyNameCase{"lastOfTheBus", "Target Id 15", "Logical Unit Id 0", true, 15},
                    KeyNameCase{"leadingZeroAndNoBlank", "Target Id05", "Logical Unit Id 0", true, 5},
                    KeyNameCase{"pastTheBus", "Target Id 16", "Logical Unit Id 0", false, 0},
                    KeyNameCase{"wouldWrapToThree", "Target Id 259", "Logical Unit Id 0", false, 0},
                    KeyNameCase{"negative", "Target Id -1", "Logical Unit Id 0", false, 0},
                    KeyNameCase{"tail", "Target Id 3x", "Logical Unit Id 0", false, 0},
                    KeyNameCase{"trailingBlank", "Target Id 3 ", "Logical Unit Id 0", false, 0},
                    KeyNameCase{"lastUnit", "Target Id 3", "Logical Unit Id 255", true, 3},
                    KeyNameCase{"unitPastItsByte", "Target Id 3", "Logical Unit Id 256", false, 0},
                    KeyNameCase{"negativeUnit", "Target Id 3", "Logical Unit Id -1", false, 0},
                    KeyNameCase{"unitTail", "Target Id 3", "Logical Unit Id 1a", false, 0},
                    KeyNameCase{"unitWithoutNumber", "Target Id 3", "Logical Unit Id", false, 0},
                    KeyNameCase{"unitOfAnotherName", "Target Id 3", "Unit 9", true, 3}),
    [](const testing::TestParamInfo<KeyNameCase>& p) { return std::string(p.param.name); });

}  // namespace
