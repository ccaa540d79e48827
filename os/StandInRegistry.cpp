// The registry functions of os/Win32StandIn.h over the current machine.
#include <cstring>
#include <string>

#include "os/Machine.h"
#include "os/StandInMemory.h"
#include "os/Win32StandIn.h"

// An open key: its path below the local-machine hive ("" for the hive itself).
struct HKEY__ {
    // Checked by isKey before a key's path is used; closeKey clears it.
    static constexpr uint32_t kTag = 0x4B455931;  // "KEY1"
    uint32_t tag = kTag;
    std::string path;
};

namespace {

// The root from which other keys are opened. It is a static object, not a heap one, so closeKey
// must never delete it.
HKEY__ localMachine{HKEY__::kTag, ""};

bool isKey(HKEY key) { return key != nullptr && key->tag == HKEY__::kTag; }

// Joins without a leading separator: "" and "HARDWARE" give "HARDWARE", and adding "DEVICEMAP" to
// that gives "HARDWARE\DEVICEMAP". A null or empty subkey names the parent itself, so opening it
// yields a second handle to the same key.
std::string childPath(const std::string& parent, const char* subKey) {
    if (subKey == nullptr || *subKey == '\0')
        return parent;
    if (parent.empty())
        return subKey;
    return parent + '\\' + subKey;
}

LONG openKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult) {
    if (!isKey(hKey) || phkResult == nullptr)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    // The map is read only.
    if ((samDesired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0)
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    std::string path = childPath(hKey->path, lpSubKey);
    // An empty path is the hive itself, which exists without asking the machine. The caller's
    // result is written only once the key is known to exist.
    if (!path.empty() && !kelpra::os::currentMachine()->openKey(path))
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    *phkResult = new HKEY__{HKEY__::kTag, std::move(path)};
    return ERROR_SUCCESS;
}

LONG queryValue(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!isKey(hKey))
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr))
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    // A null name asks for the key's unnamed value, the same as an empty one.
    auto value = kelpra::os::currentMachine()->queryValue(hKey->path, lpValueName ? lpValueName : "");
    if (!value)
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    // Written before the size is checked, so the caller learns the type even when only asking for
    // the size or when the buffer is too small.
    if (lpType != nullptr)
        *lpType = value->type;
    const auto size = static_cast<DWORD>(value->data.size());
    // A size query: the caller can allocate this many bytes and call again. With both pointers
    // null, the call only tests that the value exists.
    if (lpData == nullptr) {
        if (lpcbData != nullptr)
            *lpcbData = size;
        return ERROR_SUCCESS;
    }
    if (*lpcbData < size) {
        *lpcbData = size;
        // No partial data is copied; the caller's count now holds the size needed for a retry.
        return static_cast<LONG>(ERROR_MORE_DATA);
    }
    std::memcpy(lpData, value->data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG enumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
             LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (!isKey(hKey))
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    // The list is fetched anew on each call, so an index is a position in the current list and no
    // enumeration state is kept in the key.
    const std::vector<std::string> names = kelpra::os::currentMachine()->subkeys(hKey->path);
    if (dwIndex >= names.size())
        return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    const std::string& name = names[dwIndex];
    // Equality fails too, because the terminator needs room: a name of 5 characters needs a count
    // of 6. The caller's count is left unchanged here.
    if (name.size() >= *lpcchName)
        return static_cast<LONG>(ERROR_MORE_DATA);
    // The extra byte copies the terminator, which the length reported next leaves out.
    std::memcpy(lpName, name.c_str(), name.size() + 1);
    *lpcchName = static_cast<DWORD>(name.size());
    // Keys have no class here, so it is answered as an empty string of length 0.
    if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0)
        lpClass[0] = '\0';
    if (lpcchClass != nullptr)
        *lpcchClass = 0;
    if (lpftLastWriteTime != nullptr)
        *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG closeKey(HKEY hKey) {
    if (!isKey(hKey))
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    // Closing the root succeeds and does nothing, so it stays usable afterwards.
    if (hKey == &localMachine)
        return ERROR_SUCCESS;
    hKey->tag = 0;
    delete hKey;
    return ERROR_SUCCESS;
}

// The registry functions return their error code directly, so unlike the device fallbacks this one
// leaves the last error alone.
LONG noMemory() { return static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY); }

}  // namespace

HKEY const HKEY_LOCAL_MACHINE = &localMachine;

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    const kelpra::os::SystemCallScope inSystem;
    return kelpra::os::answerWithoutThrowing([&] { return openKey(hKey, lpSubKey, samDesired, phkResult); }, noMemory);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    const kelpra::os::SystemCallScope inSystem;
    return kelpra::os::answerWithoutThrowing(
        [&] { return queryValue(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData); }, noMemory);
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    const kelpra::os::SystemCallScope inSystem;
    return kelpra::os::answerWithoutThrowing(
        [&] { return enumKey(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass, lpftLastWriteTime); },
        noMemory);
}

LONG RegCloseKey(HKEY hKey) {
    const kelpra::os::SystemCallScope inSystem;
    // Closing allocates nothing, so no out-of-memory answer is needed around it.
    return closeKey(hKey);
}
