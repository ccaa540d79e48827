// The stand-in Win32 calls when memory runs out beneath them: each fails as Windows does, with
// ERROR_NOT_ENOUGH_MEMORY, and no exception reaches the caller.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "os/Win32.h"
#include "tests/support/FixtureMachine.h"

namespace {

using kelpra::test::FixtureMachine;
using kelpra::test::MachineScope;

// A machine with no memory left: every member fails to allocate.
class ExhaustedMachine : public kelpra::os::Machine {
public:
    // Throwing imitates exhaustion without using up real memory. The exception starts inside the
    // machine, so the Win32 function that called it has to catch it and turn it into an error
    // code.
    bool openKey(const std::string&) override { throw std::bad_alloc(); }
    std::optional<kelpra::os::RegistryValue> queryValue(const std::string&, const std::string&) override {
        throw std::bad_alloc();
    }
    std::vector<std::string> subkeys(const std::string&) override { throw std::bad_alloc(); }
    uint32_t openPort(unsigned) override { throw std::bad_alloc(); }
    uint32_t miniportControl(unsigned, uint8_t*, uint32_t) override { throw std::bad_alloc(); }
};

TEST(OutOfMemory, RegistryCallsAnswerNotEnoughMemory) {
    MachineScope scope(std::make_shared<ExhaustedMachine>());
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE", 0, KEY_READ, &key), static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY));
    // A failed open must leave the caller's handle null, so there is nothing to close.
    EXPECT_EQ(key, nullptr);

    // The hive itself opens without asking the machine; what is asked of it then fails.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Driver", nullptr, &type, nullptr, &size), static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY));
    char name[64];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY));
    // The failed query and enumeration leave the handle valid, and closing it succeeds even with
    // this machine installed.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST(OutOfMemory, DeviceCallsFailWithNotEnoughMemory) {
    {
        // The block ends this machine's scope before the next one is installed.
        MachineScope scope(std::make_shared<ExhaustedMachine>());
        SetLastError(0);
        EXPECT_EQ(CreateFileA("\\\\.\\Scsi1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    }

    // A machine that can open ports is needed here, because the exhausted one fails at the open
    // and a control would never be reached.
    auto machine = std::make_shared<FixtureMachine>();
    // The return type must be spelled out: a body that only throws would be deduced as void and
    // would not fit the handler.
    machine->handler = [](unsigned, uint8_t*, uint32_t) -> uint32_t { throw std::bad_alloc(); };
    MachineScope scope(machine);
    HANDLE port = CreateFileA("\\\\.\\Scsi1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    uint8_t buffer[64] = {};
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(port, IOCTL_SCSI_MINIPORT, buffer, sizeof buffer, buffer, sizeof buffer, &returned,
                                 nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // The failed control does not invalidate the handle, so the caller still has to close it.
    EXPECT_TRUE(CloseHandle(port));
}

}  // namespace
