/*
 * The device half of the Win32 layer is called as a Windows program would call it, while the
 * installed machine decides which ports open and what a control answers. A path must first be
 * recognised as a SCSI port, then the handle's access and the control code are checked, and only
 * then does the machine see a request. Failures are read back through the last error, which is
 * kept per thread.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "os/Win32.h"
#include "tests/support/FixtureMachine.h"

namespace {

using kelpra::test::FixtureMachine;
using kelpra::test::MachineScope;

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE openPath(const char* path, DWORD access = kReadWrite) {
    return CreateFileA(path, access, kShare, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(Device, OpensOnlyScsiPortPaths) {
    auto machine = std::make_shared<FixtureMachine>();
    machine->failPort(4, 21);
    MachineScope scope(machine);

    // The prefix is matched without regard to case and the number may have several digits. A
    // missing number or colon, trailing text, another prefix or a number too large gives error 2,
    // while 21 comes from the machine itself.
    struct Case {
        const char* path;
        DWORD error;  // 0: opens
    } cases[] = {
        {"\\\\.\\Scsi2:", 0}, {"\\\\.\\SCSI12:", 0}, {"\\\\.\\Scsi4:", 21}, {"\\\\.\\Scsi:", 2},
        {"\\\\.\\Scsi2", 2},  {"\\\\.\\Scsi2:x", 2}, {"C:\\Scsi2:", 2},     {"\\\\.\\Scsi99999999999:", 2},
    };
    for (const Case& c : cases) {
        // Cleared for each row so that an error left by the previous one cannot satisfy the check.
        SetLastError(0);
        HANDLE h = openPath(c.path);
        if (c.error == 0) {
            EXPECT_NE(h, INVALID_HANDLE_VALUE) << c.path;
            EXPECT_TRUE(CloseHandle(h));
        } else {
            EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.path;
            EXPECT_EQ(GetLastError(), c.error) << c.path;
        }
    }
    // Port 4 is absent: a refused open is not recorded.
    EXPECT_EQ(machine->opened, (std::vector<unsigned>{2, 12}));
}

TEST(Device, MiniportControlAnswersInPlaceAndReportsFailures) {
    auto machine = std::make_shared<FixtureMachine>();
    // Echoing the port into byte 0 shows that the answer lands in the caller's buffer; the
    // returned value becomes the last error.
    machine->handler = [](unsigned port, uint8_t* buffer, uint32_t) -> uint32_t {
        buffer[0] = static_cast<uint8_t>(port);
        return port == 3 ? 1117 : 0;
    };
    MachineScope scope(machine);

    uint8_t buffer[64] = {};
    DWORD returned = 0;
    HANDLE h = openPath("\\\\.\\Scsi5:");
    ASSERT_TRUE(
        DeviceIoControl(h, IOCTL_SCSI_MINIPORT, buffer, sizeof buffer, buffer, sizeof buffer, &returned, nullptr));
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(returned, sizeof buffer);
    EXPECT_FALSE(DeviceIoControl(h, 0x1234, buffer, sizeof buffer, buffer, sizeof buffer, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    CloseHandle(h);

    h = openPath("\\\\.\\Scsi3:");
    EXPECT_FALSE(
        DeviceIoControl(h, IOCTL_SCSI_MINIPORT, buffer, sizeof buffer, buffer, sizeof buffer, &returned, nullptr));
    EXPECT_EQ(GetLastError(), 1117u);
    CloseHandle(h);

    // The miniport control code needs read and write access.
    h = openPath("\\\\.\\Scsi5:", GENERIC_READ);
    EXPECT_FALSE(
        DeviceIoControl(h, IOCTL_SCSI_MINIPORT, buffer, sizeof buffer, buffer, sizeof buffer, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
    // Of the four controls only those to ports 5 and 3 with the right code and access arrive; a
    // failed one still counts.
    EXPECT_EQ(machine->requests.size(), 2u);
}

TEST(Device, LastErrorBelongsToItsThread) {
    SetLastError(77);
    DWORD other = 0;
    // The temporary thread is joined before other is read, so its write is complete by then.
    std::thread([&] { other = GetLastError(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(GetLastError(), 77u);
}

TEST(Device, NullInstallsAnEmptyMachine) {
    MachineScope scope(nullptr);
    HANDLE h = openPath("\\\\.\\Scsi0:");
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE", 0, KEY_READ, &key),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
