/*
 * Applies outside changes to a simulated machine: disks are lost or added, a failure prediction is
 * set, a port stops or resumes answering, a fault is stored. Operations on a disk resolve the
 * controller number to a listed port and its controller, change the device list or the disk's
 * flags, and only then call the firmware code, which reacts to what it finds and raises the
 * events. Refusals come before the first change, so a returned reason means the state is as it
 * was.
 */
#include "emulator/Hardware.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <nlohmann/json.hpp>

#include "emulator/Firmware.h"
#include "emulator/Topology.h"
#include "emulator/wire/Mpi.h"

namespace kelpra::emu {
namespace {

using namespace wire::mpi;

constexpr unsigned kRegistryPorts = 16;  // discovery walks Scsi Port 0 to 15
constexpr const char* kIRDriver = "hbampi";

// The lengths are compared first because std::equal takes its range from the port's text alone and
// would run past kIRDriver on a longer one. Only the port's text is lowered, so kIRDriver has to
// stay in lower case. "HBAMPI" on port 3 with driver type 1 matches; the same text on port 16 does
// not.
bool listedAsIRPort(const Port& p) {
    if (!p.driver || p.driverType != 1 || p.number >= kRegistryPorts || p.driver->size() != std::strlen(kIRDriver))
        return false;
    return std::equal(p.driver->begin(), p.driver->end(), kIRDriver,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The controller and its disk at `target`; `why` says what is missing.
Controller* controllerOf(MachineState& state, unsigned controller, std::string& why) {
    // Two failures are told apart: a number beyond the listed ports, and a port whose driver
    // matches but which holds no controller state.
    Port* p = portOfController(state, controller);
    if (p == nullptr) {
        why = "there is no controller " + std::to_string(controller);
        return nullptr;
    }
    if (!p->controller) {
        why = "port " + std::to_string(p->number) + " has no IR controller behind it";
        return nullptr;
    }
    return &*p->controller;
}

// The pointer refers into the controller's device list, and pullDisk derives an index from it;
// adding or erasing a device invalidates it.
Device* diskOf(Controller& c, unsigned controller, int target, std::string& why) {
    Device* d = findDevice(c, target);
    if (d == nullptr || d->kind != DeviceKind::Disk) {
        why = "there is no disk at target " + std::to_string(target) + " of controller " + std::to_string(controller);
        return nullptr;
    }
    return d;
}

// Byte 0 carries the target and byte 2 the reason; the other six stay zero.
void raiseDeviceEvent(Controller& c, int target, uint8_t reason) {
    std::array<uint8_t, 8> data{};
    data[0] = static_cast<uint8_t>(target);
    data[2] = reason;
    raiseEvent(c, event::kScsiDeviceStatusChange, data);
}

// The firmware finds a disk gone or failed: a physical disk takes the state, a plain disk
// is reported as not responding.
void diskLost(Controller& c, int target, uint8_t physDiskState) {
    // Works from the target number because pullDisk has erased the device by now; the PhysDisk
    // entry is a separate record that outlives it.
    if (PhysDisk* p = physDiskAtTarget(c, target))
        setPhysDiskState(c, *p, physDiskState);
    else
        raiseDeviceEvent(c, target, event::kDeviceNotResponding);
}

}  // namespace

// The number is a position among the listed ports, not a port number: listed ports 2 and 5 are
// controllers 0 and 1. Sorting pointers leaves state.ports in its own order, and the result points
// into that list.
Port* portOfController(MachineState& state, unsigned controller) {
    std::vector<Port*> listed;
    for (Port& p : state.ports) {
        if (listedAsIRPort(p))
            listed.push_back(&p);
    }
    std::sort(listed.begin(), listed.end(), [](const Port* a, const Port* b) { return a->number < b->number; });
    return controller < listed.size() ? listed[controller] : nullptr;
}

std::string failDisk(MachineState& state, unsigned controller, int target) {
    std::string why;
    Controller* c = controllerOf(state, controller, why);
    Device* d = c ? diskOf(*c, controller, target, why) : nullptr;
    if (d == nullptr)
        return why;
    if (d->failed)
        return "the disk at target " + std::to_string(target) + " has failed already";
    // The device stays in the list with its flag set, so insertDisk refuses this target until
    // pullDisk has removed the disk.
    d->failed = true;
    diskLost(*c, target, physdisk0::kStateFailed);
    return "";
}

std::string pullDisk(MachineState& state, unsigned controller, int target) {
    std::string why;
    Controller* c = controllerOf(state, controller, why);
    Device* d = c ? diskOf(*c, controller, target, why) : nullptr;
    if (d == nullptr)
        return why;
    // Erased before the firmware reacts, so that its lookups no longer find the disk. d is invalid
    // from here on, and only the target is passed along.
    c->devices.erase(c->devices.begin() + (d - c->devices.data()));
    diskLost(*c, target, physdisk0::kStateMissing);
    return "";
}

std::string insertDisk(MachineState& state, unsigned controller, const nlohmann::json& disk) {
    std::string why;
    Controller* c = controllerOf(state, controller, why);
    if (c == nullptr)
        return why;
    Device d;
    if (!deviceFromJson(disk, d, why, "disk"))
        return why;
    if (d.kind != DeviceKind::Disk)
        return "only a disk can be put in";
    if (d.target == c->initiatorId)
        return "target " + std::to_string(d.target) + " is the controller's own";
    if (findDevice(*c, d.target) != nullptr || findVolume(*c, 0, d.target) != nullptr)
        return "target " + std::to_string(d.target) + " holds a device already";
    // No device holds this target at this point, so a physical disk found here is one whose device
    // is gone.
    PhysDisk* missing = physDiskAtTarget(*c, d.target);
    Volume* volume = missing ? volumeOf(*c, missing->num) : nullptr;
    // A stripe keeps no second copy, so there is nothing to rebuild a new disk from.
    if (volume != nullptr && volume->type == volume0::kTypeStriping)
        return "target " + std::to_string(d.target) + " belongs to the failed stripe at target " +
               std::to_string(volume->target) + "; delete it first";
    // Copied out because d is moved from on the next line.
    const int target = d.target;
    c->devices.push_back(std::move(d));
    // Keeps the list ordered by target. Growing and sorting it invalidates Device pointers, but
    // missing and volume point into other lists and stay valid.
    std::sort(c->devices.begin(), c->devices.end(), [](const Device& a, const Device& b) { return a.target < b.target; });
    if (missing == nullptr) {
        raiseDeviceEvent(*c, target, event::kDeviceAdded);
        return "";
    }
    if (volume == nullptr) {
        // A physical disk of no volume whose disk left the bus: the new disk is not it.
        const uint8_t num = missing->num;
        // The number was copied first because the erase leaves missing pointing at another entry
        // or past the end.
        c->physDisks.erase(c->physDisks.begin() + (missing - c->physDisks.data()));
        raiseRaidEvent(*c, nullptr, event::kRaidPhysDiskDeleted, num);
        raiseDeviceEvent(*c, target, event::kDeviceAdded);
        return "";
    }
    // The new disk takes the missing member's place and the volume rebuilds onto it.
    missing->state = physdisk0::kStateOnline;
    // The member is online but its data is stale, which this flag records. Its number stays the
    // same, so the volume's member list needs no change.
    missing->flags |= physdisk0::kFlagOutOfSync;
    raiseRaidEvent(*c, volume, event::kRaidPhysDiskStatusChanged, missing->num);
    startResync(*c, *volume);
    raiseRaidEvent(*c, volume, event::kRaidVolumeStatusChanged, missing->num);
    return "";
}

std::string tripSmart(MachineState& state, unsigned controller, int target) {
    std::string why;
    Controller* c = controllerOf(state, controller, why);
    Device* d = c ? diskOf(*c, controller, target, why) : nullptr;
    if (d == nullptr)
        return why;
    if (d->smartTrip)
        return "the disk at target " + std::to_string(target) + " predicts a failure already";
    d->smartTrip = true;
    // Cleared so that the new trip can be reported. The result of the report is ignored: when no
    // event is due yet, smartTrip stays set for a later call.
    d->smartReported = false;
    reportSmartTrip(*c, *d);
    return "";
}

std::string setAnswering(MachineState& state, unsigned controller, bool answers) {
    // Uses the port itself, not controllerOf, so a listed port without an IR controller can be
    // switched too.
    Port* p = portOfController(state, controller);
    if (p == nullptr)
        return "there is no controller " + std::to_string(controller);
    if (p->answers == answers)
        return "controller " + std::to_string(controller) + (answers ? " answers already" : " does not answer already");
    p->answers = answers;
    return "";
}

std::string addFault(MachineState& state, const nlohmann::json& fault) {
    Fault f;
    std::string why;
    if (!faultFromJson(fault, f, why, "fault"))
        return why;
    // The fault is parsed before the count is checked, so a malformed one gets its parse error
    // even when the list is full.
    if (state.faults.size() >= kMostFaults)
        return "the lab holds " + std::to_string(kMostFaults) + " faults, the most it may";
    state.faults.push_back(f);
    return "";
}

}  // namespace kelpra::emu
