/*
 * Remembers four facts per device in fixed arrays that live as long as the process. Each getter
 * and setter first has its controller, bus and target turned into a Slot, and touches its array
 * only if that succeeds. Two different index rules are in use, so an address can be accepted by
 * one pair of tables and refused by the other: controller 0, bus 1, target 3 has a tagged queuing
 * entry but no serial number entry.
 */
#include "lib/DeviceTables.h"

#include <array>
#include <optional>

namespace {

// Bounds controller plus bus, while kControllers bounds the controller alone. The two are equal in
// value but size different tables.
constexpr unsigned kRows = 32;
constexpr unsigned kControllers = 32;
constexpr unsigned kTargets = 16;

std::array<std::array<uint8_t, kTargets>, kRows> taggedQueuing{};
std::array<std::array<int32_t, kTargets>, kRows> lastDeviceType{};
// Static storage: starts empty without an initialiser.
std::array<std::array<std::string, kTargets>, kControllers> knownSerial;
std::array<std::array<uint32_t, kTargets>, kControllers> pfaFlag{};

struct Slot {
    unsigned row;
    unsigned target;
};

// Row = controller + bus, computed wide so that no sum wraps into range.
std::optional<Slot> rowSlot(int controller, unsigned bus, unsigned target) {
    // Controller 1 on bus 2 and controller 3 on bus 0 both give row 3 and share its entries.
    // Controller 1 with bus 4294967295 gives 4294967296 here and is refused; in 32 bits it would
    // wrap to row 0.
    const int64_t row = static_cast<int64_t>(controller) + bus;
    if (row < 0 || row >= kRows || target >= kTargets)
        return std::nullopt;
    return Slot{static_cast<unsigned>(row), target};
}

// Bus 0 only, one row per controller.
std::optional<Slot> busZeroSlot(int controller, unsigned bus, unsigned target) {
    if (controller < 0 || static_cast<unsigned>(controller) >= kControllers || bus != 0 || target >= kTargets)
        return std::nullopt;
    return Slot{static_cast<unsigned>(controller), target};
}

}  // namespace

uint8_t getTaggedQueuing(int controller, unsigned bus, unsigned target) {
    auto slot = rowSlot(controller, bus, target);
    // A 0 can be a stored value, an entry never written or an address out of range; the caller
    // cannot tell them apart.
    return slot ? taggedQueuing[slot->row][slot->target] : 0;
}

void setTaggedQueuing(int controller, unsigned bus, unsigned target, uint8_t value) {
    if (auto slot = rowSlot(controller, bus, target))
        taggedQueuing[slot->row][slot->target] = value;
}

int32_t getLastDeviceType(int controller, unsigned bus, unsigned target) {
    auto slot = rowSlot(controller, bus, target);
    return slot ? lastDeviceType[slot->row][slot->target] : 0;
}

void setLastDeviceType(int controller, unsigned bus, unsigned target, int32_t type) {
    if (auto slot = rowSlot(controller, bus, target))
        lastDeviceType[slot->row][slot->target] = type;
}

// Answers a copy, so a text obtained earlier survives a later setKnownSerial or resetDeviceTables.
std::string getKnownSerial(int controller, unsigned bus, unsigned target) {
    auto slot = busZeroSlot(controller, bus, target);
    return slot ? knownSerial[slot->row][slot->target] : std::string();
}

void setKnownSerial(int controller, unsigned bus, unsigned target, const std::string& serial) {
    if (auto slot = busZeroSlot(controller, bus, target))
        knownSerial[slot->row][slot->target] = serial;
}

uint32_t getPfaFlag(int controller, unsigned bus, unsigned target) {
    auto slot = busZeroSlot(controller, bus, target);
    return slot ? pfaFlag[slot->row][slot->target] : 0;
}

void setPfaFlag(int controller, unsigned bus, unsigned target, uint32_t value) {
    if (auto slot = busZeroSlot(controller, bus, target))
        pfaFlag[slot->row][slot->target] = value;
}

void resetDeviceTables() {
    taggedQueuing = {};
    lastDeviceType = {};
    for (auto& row : knownSerial) row.fill(std::string());
    pfaFlag = {};
}
