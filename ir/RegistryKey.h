// RegistryKey: one key of the local-machine hive opened for reading, closed when the object
// goes, so that every key is closed before the step that opened it ends.
#pragma once

#include "os/Win32.h"

class RegistryKey {
public:
    // Opens path below parent with KEY_READ; isOpen() tells whether that worked.
    RegistryKey(HKEY parent, const char* path) {
        if (RegOpenKeyExA(parent, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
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
