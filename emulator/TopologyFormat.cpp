/*
 * Translates device kinds, busy modes and fault kinds into words and back, with one table per
 * enum. Both directions search the same table, so a word written for a listed value reads back as
 * that value. Reading is exact and case-sensitive, and an unknown word gives nullopt for the
 * caller to report.
 */
#include "emulator/TopologyFormat.h"

#include <array>
#include <utility>

namespace kelpra::emu::topology {
namespace {

// A value found in no pair gets the first name, so the result is never null.
template <typename Enum, size_t N>
const char* nameOf(const std::array<std::pair<Enum, const char*>, N>& names, Enum value) {
    for (const auto& [each, name] : names) {
        if (each == value)
            return name;
    }
    return names[0].second;
}

template <typename Enum, size_t N>
std::optional<Enum> valueNamed(const std::array<std::pair<Enum, const char*>, N>& names, std::string_view name) {
    for (const auto& [each, text] : names) {
        if (name == text)
            return each;
    }
    return std::nullopt;
}

// kDeviceKindNames in the header repeats these words for error messages, so a new kind has to be
// added in both places.
constexpr std::array<std::pair<DeviceKind, const char*>, 5> kDeviceKinds{{
    {DeviceKind::Disk, "disk"},
    {DeviceKind::Tape, "tape"},
    {DeviceKind::Enclosure, "enclosure"},
    {DeviceKind::Cdrom, "cdrom"},
    {DeviceKind::Silent, "silent"},
}};

constexpr std::array<std::pair<BusyMode, const char*>, 3> kBusyModes{{
    {BusyMode::Never, "never"},
    {BusyMode::Always, "always"},
    {BusyMode::AfterFirstInquiry, "afterFirstInquiry"},
}};

constexpr std::array<std::pair<Fault::Kind, const char*>, 3> kFaultKinds{{
    {Fault::Kind::OpenError, "openError"},
    {Fault::Kind::DriverError, "driverError"},
    {Fault::Kind::IocStatus, "iocStatus"},
}};

}  // namespace

const char* deviceKindName(DeviceKind kind) { return nameOf(kDeviceKinds, kind); }
std::optional<DeviceKind> deviceKindNamed(std::string_view name) { return valueNamed(kDeviceKinds, name); }

const char* busyModeName(BusyMode mode) { return nameOf(kBusyModes, mode); }
std::optional<BusyMode> busyModeNamed(std::string_view name) { return valueNamed(kBusyModes, name); }

const char* faultKindName(Fault::Kind kind) { return nameOf(kFaultKinds, kind); }
std::optional<Fault::Kind> faultKindNamed(std::string_view name) { return valueNamed(kFaultKinds, name); }

}  // namespace kelpra::emu::topology
