// RegistryKey: one key of the local-machine hive opened for reading, closed when the object
// goes, so that every key is closed before the step that opened it ends.
//
// Only ERROR_FILE_NOT_FOUND means that a key is not there. Any other error of an open, a
// query or an enumeration says nothing about the key: it is noted for the operation
// (lib/TransportFailure.h), which then answers the error instead of a smaller configuration.
#pragma once

#include "lib/TransportFailure.h"
#include "os/Win32.h"

// Notes a registry call's answer unless it is success or one of the answers `expected`
// allows (ERROR_FILE_NOT_FOUND, ERROR_NO_MORE_ITEMS, ...); answers whether it was success.
inline bool registryAnswer(LONG answer, const char* call, const char* path, LONG expected = ERROR_FILE_NOT_FOUND,
                           LONG alsoExpected = ERROR_SUCCESS) {
    if (answer == ERROR_SUCCESS)
        return true;
    if (answer != expected && answer != alsoExpected)
        noteTransportFailure(-1, 0, call, path, static_cast<uint32_t>(answer));
    return false;
}

class RegistryKey {
public:
    // Opens path below parent with KEY_READ; isOpen() tells whether that worked.
    RegistryKey(HKEY parent, const char* path) {
        if (!registryAnswer(RegOpenKeyExA(parent, path, 0, KEY_READ, &key), "registry open", path))
            key = nullptr;
    }
    ~RegistryKey() {
        if (key != nullptr)
            RegCloseKey(key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool isOpen() const { return key != nullptr; }
    HKEY get() const { return key; }

private:
    HKEY key = nullptr;
};
