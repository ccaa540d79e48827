/*
 * Turns a machine state into plain text for people to read: a full status, a fault list, or a
 * clock span. The full status walks the ports, matches each to the controller number that lookups
 * elsewhere give it, then hands its controller on to be described as volumes, devices, disks
 * without a device and the event queue. The fault list borrows the topology writer, so its wording
 * is that of the topology file. Neither the caller's state nor any file is changed; the text is
 * only returned.
 */
#include "emulator/StateText.h"

#include <nlohmann/json.hpp>

#include "emulator/Firmware.h"
#include "emulator/Hardware.h"
#include "emulator/Topology.h"
#include "emulator/wire/Mpi.h"

namespace kelpra::emu {
namespace {

namespace vol = wire::mpi::volume0;
namespace pd = wire::mpi::physdisk0;

// Any type other than the two mirroring ones, unknown values included, reads as RAID 0.
const char* levelName(uint8_t type) {
    return type == vol::kTypeMirroring ? "RAID 1" : type == vol::kTypeEnhancedMirroring ? "RAID 1E" : "RAID 0";
}

// A state that is neither optimal nor degraded reads as failed, whatever its number.
const char* volumeStateName(uint8_t state) {
    return state == vol::kStateOptimal ? "optimal" : state == vol::kStateDegraded ? "degraded" : "failed";
}

// An unlisted state code is shown as its number. The out-of-sync flag is independent of the state,
// so a disk can read "online, out of sync".
std::string physDiskStateName(const PhysDisk& p) {
    std::string name = p.state == pd::kStateOnline           ? "online"
                       : p.state == pd::kStateMissing        ? "missing"
                       : p.state == pd::kStateFailed         ? "failed"
                       : p.state == pd::kStateInitializing   ? "initializing"
                       : p.state == pd::kStateOfflineRequested ? "offline"
                                                             : "state " + std::to_string(p.state);
    if (p.flags & pd::kFlagOutOfSync)
        name += ", out of sync";
    return name;
}

const char* kindName(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Disk:
            return "disk";
        case DeviceKind::Tape:
            return "tape";
        case DeviceKind::Enclosure:
            return "enclosure";
        case DeviceKind::Cdrom:
            return "cd-rom";
        case DeviceKind::Silent:
            return "device";
    }
    return "device";
}

// The bus is fixed at 0: controller 1, target 4 gives "1:0:4".
std::string where(unsigned number, int target) {
    return std::to_string(number) + ":0:" + std::to_string(target);
}

// What the RAID configuration makes of the disk at a target.
std::string raidRole(Controller& c, const PhysDisk& p) {
    // Membership is tested first, so a disk in a volume is shown as a member even if it also
    // carries a hot spare pool.
    if (const Volume* v = volumeOf(c, p.num))
        return "member of the volume at target " + std::to_string(v->target) + ", " + physDiskStateName(p);
    if (p.hotSparePool != 0)
        return "hot spare (pool " + std::to_string(p.hotSparePool) + "), " + physDiskStateName(p);
    return "physical disk " + std::to_string(p.num) + " of no volume, " + physDiskStateName(p);
}

void describeController(std::string& out, unsigned number, Controller c) {
    for (const Volume& v : c.volumes) {
        out += "  volume at target " + std::to_string(v.target) + ": " + levelName(v.type) + ", " +
               volumeStateName(v.state);
        if (v.flags & vol::kFlagResyncInProgress) {
            // A total of 0 becomes 1 to avoid dividing by zero, and the min keeps the unsigned
            // subtraction from wrapping when more remains than the total. With 1000 blocks in
            // total and 250 remaining, (1000 - 250) * 100 / 1000 gives 75% done.
            const uint64_t total = v.resyncTotal == 0 ? 1 : v.resyncTotal;
            out += ", resync " + std::to_string((total - std::min(v.resyncRemaining, total)) * 100 / total) +
                   "% done (" + std::to_string(v.resyncRemaining) + " of " + std::to_string(v.resyncTotal) +
                   " blocks to go)";
        }
        if ((v.flags & vol::kFlagEnabled) == 0)
            out += ", disabled";
        out += "; members";
        for (uint8_t num : v.members) {
            // A member number with no physical disk entry has no target to show, so the number
            // itself is printed.
            const PhysDisk* p = findPhysDisk(c, num);
            out += " " + (p ? where(number, p->target) : "(physical disk " + std::to_string(num) + ")");
        }
        out += "\n";
    }
    for (const Device& d : c.devices) {
        out += "  " + std::string(kindName(d.kind)) + " " + where(number, d.target) + ": " + d.vendor + " " + d.product;
        if (d.kind == DeviceKind::Disk) {
            // Blocks are 512 bytes, so 2048 make one MB; the division rounds down, and 5000 blocks
            // show as 2 MB.
            out += ", " + std::to_string(d.blocks / 2048) + " MB";
            if (!d.serial.empty())
                out += ", serial " + d.serial;
        }
        if (d.kind == DeviceKind::Silent)
            out += ", answers nothing";
        if (d.failed)
            out += ", failed (answers nothing)";
        if (d.smartTrip)
            out += d.smartReported ? ", predicts a failure (reported)" : ", predicts a failure";
        if (const PhysDisk* p = physDiskAtTarget(c, d.target))
            out += "; " + raidRole(c, *p);
        out += "\n";
    }
    // A configured disk whose target has no device was not met in the loop above, so it gets its
    // line here.
    for (const PhysDisk& p : c.physDisks) {
        if (findDevice(c, p.target) == nullptr)
            out += "  " + where(number, p.target) + ": no disk (pulled); " + raidRole(c, p) + "\n";
    }
    out += "  events: " + std::to_string(c.events.size()) + " queued (the ring keeps " +
           std::to_string(c.eventCapacity) + "), next context " + std::to_string(c.nextContext) + "\n";
}

}  // namespace

std::string describeMachine(const MachineState& state) {
    MachineState copy = state;  // the lookups of the firmware's rules take their state as it is, unconst
    std::string out = copy.clockAheadMs == 0 ? "clock: real time\n"
                                             : "clock: " + durationText(copy.clockAheadMs) + " ahead of real time\n";
    for (Port& p : copy.ports) {
        unsigned number = 0;
        bool listed = false;
        // Numbers are tried from 0 until the lookup returns null. The match is by address, so the
        // lookup must run on the same copy that p refers to.
        for (unsigned n = 0; Port* candidate = portOfController(copy, n); ++n) {
            if (candidate == &p) {
                number = n;
                listed = true;
            }
        }
        // A port without a controller number, or without an IR controller, gets one line and no
        // details; only the numbered one is marked as having no IR controller.
        if (!listed || !p.controller) {
            out += "port " + std::to_string(p.number) + ": driver " + p.driver.value_or("(none)") +
                   (listed ? ", no IR controller" : "") + "\n";
            continue;
        }
        out += "controller " + std::to_string(number) + " (port " + std::to_string(p.number) + "): " +
               (p.answers ? "answers" : "does not answer (lab silence)") + "\n";
        describeController(out, number, *p.controller);
    }
    out += copy.faults.empty() ? "faults: none\n" : "faults: " + std::to_string(copy.faults.size()) + " (lab fault list)\n";
    return out;
}

std::string describeFaults(const MachineState& state) {
    if (state.faults.empty())
        return "no faults\n";
    // Holding nothing but the faults, this state keeps ports and devices out of the JSON. The
    // early return above matters too: indexing a const JSON object by key requires that key to
    // exist.
    MachineState faultsOnly;
    faultsOnly.faults = state.faults;
    const nlohmann::json written = stateToJson(faultsOnly);
    std::string out;
    for (size_t i = 0; i < written["faults"].size(); ++i)
        out += std::to_string(i + 1) + " " + written["faults"][i].dump() + "\n";
    return out;
}

// Each unit takes its whole count and leaves the remainder to the next, so the table must run from
// largest to smallest. 9000000 ms gives 2 hours, then 1800000 ms gives 30 minutes: "2h30m". Units
// that count zero are left out, so 86460000 ms reads "1d1m".
std::string durationText(int64_t ms) {
    if (ms <= 0)
        return "0s";
    std::string text;
    const struct {
        int64_t size;
        const char* unit;
    } units[] = {{24LL * 3600 * 1000, "d"}, {3600 * 1000, "h"}, {60 * 1000, "m"}, {1000, "s"}, {1, "ms"}};
    for (const auto& u : units) {
        if (ms >= u.size) {
            text += std::to_string(ms / u.size) + u.unit;
            ms %= u.size;
        }
    }
    return text;
}

}  // namespace kelpra::emu
