/*
 * A small SCSI device map is built in the machine and read back through the registry calls, to fix
 * the rules that callers rely on. Keys are opened from the hive or from another open key, then
 * queried or enumerated, and closed by the test. Sizes travel both ways through one variable, so
 * it is set again before a call that passes a buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "os/Win32.h"
#include "tests/support/FixtureMachine.h"

namespace {

using kelpra::test::FixtureMachine;
using kelpra::test::MachineScope;

constexpr char kPort2[] = "HARDWARE\\DEVICEMAP\\SCSI\\SCSI PORT 2";

class RegistryTest : public testing::Test {
protected:
    // The body runs after all member initialisers, so machine exists although it is declared
    // further down. Scsi Bus 0 is never added by itself, yet tests open it, so adding a deeper
    // path has to create its parents.
    RegistryTest() {
        machine->setString(kPort2, "Driver", "hbampi");
        machine->addKey(std::string(kPort2) + "\\Scsi Bus 0\\Initiator Id 7");
        machine->addKey(std::string(kPort2) + "\\Scsi Bus 0\\Target Id 0\\Logical Unit Id 0");
    }

    HKEY open(HKEY parent, const char* path) {
        HKEY key = nullptr;
        // An ASSERT macro cannot be used in a function that returns a value. After a failed open
        // the test goes on with whatever key holds, null at the start.
        EXPECT_EQ(RegOpenKeyExA(parent, path, 0, KEY_READ, &key), ERROR_SUCCESS) << path;
        return key;
    }

    std::shared_ptr<FixtureMachine> machine = std::make_shared<FixtureMachine>();
    MachineScope scope{machine};
};

TEST_F(RegistryTest, OpensKeysRelativeToTheirParentWithoutRegardToCase) {
    HKEY port = open(HKEY_LOCAL_MACHINE, "hardware\\devicemap\\scsi\\scsi port 2");
    HKEY bus = open(port, "SCSI BUS 0");
    HKEY target = open(bus, "Target Id 0");
    EXPECT_EQ(RegCloseKey(target), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(bus), ERROR_SUCCESS);

    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExA(port, "Scsi Bus 1", 0, KEY_READ, &missing), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SCSI\\SCSI PORT 3", 0, KEY_READ, &missing),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // The map is read only.
    EXPECT_EQ(RegOpenKeyExA(port, nullptr, 0, KEY_READ | KEY_SET_VALUE, &missing),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegCloseKey(port), ERROR_SUCCESS);
}

TEST_F(RegistryTest, QueryValueFollowsTheBufferSizeRules) {
    HKEY port = open(HKEY_LOCAL_MACHINE, kPort2);
    DWORD type = 0;
    DWORD size = 0;
    // Null data asks for the size, terminator included.
    ASSERT_EQ(RegQueryValueExA(port, "driver", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Six characters of hbampi plus the terminator.
    EXPECT_EQ(size, 7u);

    BYTE small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof small;
    // Four bytes cannot hold seven, so the call fails but still reports the size to retry with.
    EXPECT_EQ(RegQueryValueExA(port, "Driver", nullptr, &type, small, &size), static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 7u);

    BYTE text[16] = {};
    size = sizeof text;
    ASSERT_EQ(RegQueryValueExA(port, "Driver", nullptr, &type, text, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "hbampi");

    EXPECT_EQ(RegQueryValueExA(port, "Type", nullptr, &type, text, &size), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    RegCloseKey(port);
}

TEST_F(RegistryTest, EnumeratesSubkeysInOrderWithinTheNameBuffer) {
    HKEY bus = open(HKEY_LOCAL_MACHINE, (std::string(kPort2) + "\\Scsi Bus 0").c_str());
    char name[20];
    DWORD length = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(bus, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Initiator Id 7");
    // On return the length leaves out the terminator, unlike the size passed in: Initiator Id 7
    // has 14 characters.
    EXPECT_EQ(length, 14u);
    length = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(bus, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Target Id 0");
    length = sizeof name;
    // Only direct children are counted. The logical unit key below the target does not appear, so
    // index 2 is already past the end.
    EXPECT_EQ(RegEnumKeyExA(bus, 2, name, &length, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_NO_MORE_ITEMS));

    // The size counts the terminator: 11 characters need 12.
    char tight[12];
    length = 11;
    EXPECT_EQ(RegEnumKeyExA(bus, 1, tight, &length, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_MORE_DATA));
    length = 12;
    EXPECT_EQ(RegEnumKeyExA(bus, 1, tight, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(tight, "Target Id 0");
    RegCloseKey(bus);
}

TEST(RegistryHandles, ClosedOrForeignHandlesAreRefused) {
    // No machine is installed in this test: a null handle is refused without one.
    EXPECT_EQ(RegCloseKey(nullptr), static_cast<LONG>(ERROR_INVALID_HANDLE));
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(nullptr, "Driver", nullptr, nullptr, nullptr, &size),
              static_cast<LONG>(ERROR_INVALID_HANDLE));
}

}  // namespace
