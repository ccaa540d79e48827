/*
 * Converts a whole machine state into one JSON tree that can be stored as text. Control runs top
 * down: stateToJson walks the ports, hands each controller and its devices to the helpers above
 * it, then adds the faults. Ids, masks and raw bytes become hex strings, while counts and plain
 * settings stay numbers. Several keys are left out when the field holds its usual value, so a
 * reader has to supply the same default for an absent key. The state is only read, and the tree is
 * returned by value.
 */
#include "emulator/Topology.h"

#include <algorithm>
#include <cstdio>

#include "emulator/TopologyFormat.h"
#include "emulator/wire/Mpi.h"

namespace kelpra::emu {
namespace {

using nlohmann::json;
namespace vol = wire::mpi::volume0;

// Two lower-case digits per byte, high half first, with no prefix or separator: bytes 0A FF give
// "0aff". A length of 0 gives an empty string.
std::string toHex(const uint8_t* data, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}

// The digits argument is a minimum width that excludes the "0x", so 0x30 with 4 digits gives
// "0x0030" and a larger value grows instead of being cut. A full 64-bit value needs 2 + 16
// characters and the terminator, 19 of the 24 bytes.
std::string hexNumber(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

// JSON object keys must be strings, so the block address becomes decimal text.
json sectorsToJson(const SectorStore& store) {
    json out = json::object();
    for (const auto& [lba, sector] : store) {
        // Zero-filled sectors are dropped to keep the output small, which makes them
        // indistinguishable from sectors that were never stored.
        if (std::all_of(sector.begin(), sector.end(), [](uint8_t b) { return b == 0; }))
            continue;
        out[std::to_string(lba)] = toHex(sector.data(), sector.size());
    }
    return out;
}

json deviceToJson(const Device& d) {
    json j;
    j["target"] = d.target;
    j["type"] = topology::deviceKindName(d.kind);
    if (d.luns != 1)
        j["luns"] = d.luns;
    j["vendor"] = d.vendor;
    j["product"] = d.product;
    j["revision"] = d.revision;
    // These fields are written for disks only; values held by a device of another kind do not
    // reach the output.
    if (d.kind == DeviceKind::Disk) {
        j["serial"] = d.serial;
        j["fru"] = d.fru;
        j["blocks"] = d.blocks;
        j["busWidth"] = d.busWidth;
        j["cmdQue"] = d.cmdQue;
        j["writeCache"] = d.writeCache;
        j["writeCacheChangeable"] = d.writeCacheChangeable;
        j["iePage"] = toHex(d.iePage.data(), d.iePage.size());
        j["smartTrip"] = d.smartTrip;
        j["smartReported"] = d.smartReported;
    }
    j["unitAttention"] = d.unitAttention;
    if (d.failed)
        j["failed"] = true;
    j["busy"] = topology::busyModeName(d.busy);
    // This tests the store and not the converted result, so a store holding only zero sectors
    // still yields an empty "sectors" object.
    if (!d.sectors.empty())
        j["sectors"] = sectorsToJson(d.sectors);
    if (!d.slots.empty())
        j["slots"] = d.slots;
    if (!d.slotStatus.empty()) {
        json status = json::object();
        for (const auto& [slotTarget, word] : d.slotStatus) status[std::to_string(slotTarget)] = hexNumber(word, 8);
        j["slotStatus"] = status;
    }
    return j;
}

json controllerToJson(const Controller& c) {
    json j;
    j["pciDeviceId"] = hexNumber(c.pciDeviceId, 4);
    j["pciRevision"] = c.pciRevision;
    j["subsystemId"] = hexNumber(c.subsystemId, 4);
    j["subsystemVendorId"] = hexNumber(c.subsystemVendorId, 4);
    j["mpiPortNumber"] = c.mpiPortNumber;
    j["firmwareVersion"] = hexNumber(c.firmwareVersion, 8);
    j["biosVersion"] = hexNumber(c.biosVersion, 8);
    j["driverVersion"] = c.driverVersion;
    j["iocNumber"] = c.iocNumber;
    // As text, all 64 bits survive even in JSON readers that keep numbers as doubles.
    j["uniqueValue"] = hexNumber(c.uniqueValue, 16);
    j["capabilities"] = hexNumber(c.capabilities, 8);
    j["maxVolumes"] = c.maxVolumes;
    j["maxPhysDisks"] = c.maxPhysDisks;
    j["initiatorId"] = c.initiatorId;
    j["ioUnitFlags"] = hexNumber(c.ioUnit2Nvram, 8);
    j["ioUnitFlagsCurrent"] = hexNumber(c.ioUnit2Current, 8);
    j["raidConfigValid"] = c.raidConfigValid;
    j["alwaysReplyFrames"] = c.alwaysReplyFrames;
    j["resyncRate"] = c.resyncRate;
    j["eventMask"] = hexNumber(c.eventMask, 8);
    j["eventCapacity"] = c.eventCapacity;
    j["nextEventContext"] = c.nextContext;
    // Creating the array before the loop makes an empty list appear as [] instead of a missing
    // key.
    j["devices"] = json::array();
    for (const Device& d : c.devices) j["devices"].push_back(deviceToJson(d));
    j["physDisks"] = json::array();
    for (const PhysDisk& p : c.physDisks) {
        // A brace list whose items are all pairs starting with a string becomes one JSON object,
        // so this appends a single object per disk.
        j["physDisks"].push_back({{"num", p.num},
                                  {"target", p.target},
                                  {"hotSparePool", p.hotSparePool},
                                  {"state", p.state},
                                  {"flags", p.flags},
                                  {"settings", p.settings},
                                  {"smartCount", p.smartCount}});
    }
    j["volumes"] = json::array();
    for (const Volume& v : c.volumes) {
        // Volumes refer to members by physical disk number, but the output names them by target.
        // With disk 0 at target 2 and disk 1 at target 5, members {1, 0} become [5, 2]. A number
        // that matches no disk adds nothing.
        json members = json::array();
        for (uint8_t num : v.members) {
            for (const PhysDisk& p : c.physDisks) {
                if (p.num == num)
                    members.push_back(p.target);
            }
        }
        // The flags byte is split into named booleans: 0x05 gives enabled true and quiesced false,
        // and its 0x04 bit adds the resync block below. The inactive key comes from its own field,
        // not from a flag bit.
        json jv = {{"target", v.target},
                   {"bus", v.bus},
                   {"type", v.type},
                   {"members", members},
                   {"maps", v.maps},
                   {"state", v.state},
                   {"enabled", (v.flags & vol::kFlagEnabled) != 0},
                   {"quiesced", (v.flags & vol::kFlagQuiesced) != 0},
                   {"inactive", v.inactive},
                   {"settings", hexNumber(v.settings, 4)},
                   {"hotSparePool", v.hotSparePool},
                   {"maxLba", v.maxLba},
                   {"stripeSize", v.stripeSize}};
        if (v.flags & vol::kFlagResyncInProgress) {
            jv["resync"] = {{"total", v.resyncTotal}, {"remaining", v.resyncRemainingSince}};
            // The sentinel is not a real time, so "since" is left out while the resync has no
            // start time.
            if (v.resyncSinceMs != Volume::kNotStarted)
                jv["resync"]["since"] = v.resyncSinceMs;
        }
        if (!v.sectors.empty())
            jv["sectors"] = sectorsToJson(v.sectors);
        j["volumes"].push_back(jv);
    }
    j["seps"] = json::array();
    for (const Sep& s : c.seps) j["seps"].push_back({{"target", s.target}, {"bus", s.bus}});
    j["maxSep"] = c.maxSep;
    j["events"] = json::array();
    for (const EventRecord& e : c.events)
        j["events"].push_back(
            {{"code", e.code}, {"context", e.context}, {"data", toHex(e.data.data(), e.data.size())}});
    return j;
}

}  // namespace

json stateToJson(const MachineState& state) {
    json j;
    if (!state.stateFile.empty())
        j["stateFile"] = state.stateFile;
    if (state.persistInPlace)
        j["persist"] = true;
    if (state.clockAheadMs != 0)
        j["clockAheadMs"] = state.clockAheadMs;
    j["ports"] = json::array();
    for (const Port& p : state.ports) {
        json jp;
        jp["port"] = p.number;
        if (p.driver)
            jp["driver"] = *p.driver;
        // Type 1 (REG_SZ) is the default and is omitted; 2 gives REG_EXPAND_SZ, and every other
        // value is written as REG_BINARY.
        if (p.driverType != 1)
            jp["driverType"] = p.driverType == 2 ? "REG_EXPAND_SZ" : "REG_BINARY";
        if (p.openError != 0)
            jp["openError"] = p.openError;
        if (!p.hasBus)
            jp["hasBus"] = false;
        if (!p.answers)
            jp["answers"] = false;
        if (p.controller)
            jp["controller"] = controllerToJson(*p.controller);
        // Unlike a controller's list, an empty device list on the port itself leaves the key out.
        if (!p.devices.empty()) {
            jp["devices"] = json::array();
            for (const Device& d : p.devices) jp["devices"].push_back(deviceToJson(d));
        }
        j["ports"].push_back(jp);
    }
    if (!state.faults.empty()) {
        j["faults"] = json::array();
        for (const Fault& f : state.faults) {
            json jf = {{"kind", topology::faultKindName(f.kind)}};
            // The optional criteria are tested for presence, not value, so a port of 0 is still
            // written.
            if (f.port)
                jf["port"] = *f.port;
            if (f.controlCode)
                jf["controlCode"] = hexNumber(*f.controlCode, 8);
            if (f.driverFunction)
                jf["driverFunction"] = *f.driverFunction;
            if (f.function)
                jf["function"] = hexNumber(*f.function, 2);
            if (f.action)
                jf["action"] = *f.action;
            if (f.pageType)
                jf["pageType"] = *f.pageType;
            if (f.pageNumber)
                jf["pageNumber"] = *f.pageNumber;
            if (f.opcode)
                jf["opcode"] = hexNumber(*f.opcode, 2);
            // Bus and id share one string, such as "0:3" for bus 0, id 3, so the key needs both to
            // be set.
            if (f.targetBus && f.targetID)
                jf["target"] = std::to_string(*f.targetBus) + ":" + std::to_string(*f.targetID);
            // An nth of 0 stands for every match and is written as its own key, so "every" and
            // "nth" never appear together.
            if (f.nth == 0)
                jf["every"] = true;
            else
                jf["nth"] = f.nth;
            if (f.count != 1)
                jf["count"] = f.count;
            jf["error"] = f.error;
            jf["iocStatus"] = hexNumber(f.iocStatus, 4);
            jf["logInfo"] = hexNumber(f.logInfo, 8);
            jf["seen"] = f.seen;
            j["faults"].push_back(jf);
        }
    }
    return j;
}

}  // namespace kelpra::emu
