// The registry as a driver reaches it (the kernel's Zw calls), for the few things the lab's
// driver does there: write and remove the SCSI device map, read its service's settings.
// Paths are absolute kernel paths ("\Registry\Machine\HARDWARE\...").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/Machine.h"

namespace kelpra::lab {

// Creates the key, and any parent that is missing, as volatile keys (gone when the registry
// is next loaded, as a port driver's map is); opens it when it exists. False on failure.
bool createVolatileKey(const std::wstring& path);

// Sets a value of an existing key. A text type (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) holds
// single-byte characters, stored as the registry keeps text, one wide character each.
bool setValue(const std::wstring& path, const std::string& name, const os::RegistryValue& value);

// Removes the key and everything below it; true when it is gone (or was never there).
bool deleteTree(const std::wstring& path);

// A text value of a key; nothing when the key or the value is missing or not text.
std::optional<std::wstring> textValue(const std::wstring& path, const std::wstring& name);

// Sets or (with nothing) removes a text value of an existing key.
void setTextValue(const std::wstring& path, const std::wstring& name, const std::optional<std::wstring>& text);

std::wstring widen(const std::string& text);

}  // namespace kelpra::lab
