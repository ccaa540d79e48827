// The words of the topology format that its reader and its writer share, so that a state
// written out reads back the same: the names of device kinds, busy modes and fault kinds.
#pragma once

#include <optional>
#include <string_view>

#include "emulator/State.h"

namespace kelpra::emu::topology {

const char* deviceKindName(DeviceKind kind);
std::optional<DeviceKind> deviceKindNamed(std::string_view name);
inline constexpr const char* kDeviceKindNames = "disk, tape, enclosure, cdrom, silent";

const char* busyModeName(BusyMode mode);
std::optional<BusyMode> busyModeNamed(std::string_view name);

const char* faultKindName(Fault::Kind kind);
std::optional<Fault::Kind> faultKindNamed(std::string_view name);

}  // namespace kelpra::emu::topology
