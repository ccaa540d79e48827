#include "tools/view/ConfigJson.h"

#include "tools/view/Codes.h"

namespace kelpra::tool {
namespace {

using Json = nlohmann::ordered_json;

// The number stays beside the word so that a script can test a code even when the word is "unknown
// (...)".
Json coded(CodeSet set, int64_t value) {
    Json code;
    code["value"] = value;
    code["name"] = decodeCode(set, value);
    return code;
}

// Passes the attributes on as the text they had in the document, without turning them into
// numbers. Should a name occur twice, the later value replaces the earlier one.
Json attributesJson(const Attributes& attributes) {
    // Starts as an object, since a default Json is null and an element without attributes would
    // then come out as null instead of {}.
    Json object = Json::object();
    for (const auto& [name, value] : attributes) object[name] = value;
    return object;
}

// The braces become an object because each inner list is a pair that starts with a string; an
// entry of another shape would turn the whole into an array.
Json progressJson(const ProgressView& p) {
    return Json{{"logicalDrive", p.logicalDrive},
                {"type", coded(CodeSet::kProgressType, p.type)},
                {"status", coded(CodeSet::kProgressStatus, p.status)},
                {"percent", p.percent}};
}

// Writes the members that disks, tapes and enclosures share. The callers run it first, which puts
// these members ahead of their own in the ordered output.
void putDevice(Json& out, const DeviceView& d) {
    out["address"] = d.address();
    out["channel"] = d.channel;
    out["device"] = d.device;
    // Units of one target share the same address, so this number is what tells them apart.
    out["lun"] = d.lun;
    out["deviceType"] = coded(CodeSet::kDeviceType, d.deviceType);
    out["state"] = coded(CodeSet::kDeviceState, d.state);
    out["vendor"] = d.vendor;
    out["model"] = d.model;
    out["serialNumber"] = d.serialNumber;
    out["firmwareLevel"] = d.firmwareLevel;
    out["fruNumber"] = d.fruNumber;
}

// The SCSI status is the one coded value a tape has beyond the shared device members.
Json tapeJson(const TapeView& t) {
    Json out;
    putDevice(out, t);
    out["scsiStatus"] = coded(CodeSet::kScsiStatus, t.scsiStatus);
    out["attributes"] = attributesJson(t.attributes);
    return out;
}

// An enclosure adds nothing but its raw attributes to the shared members.
Json enclosureJson(const EnclosureView& e) {
    Json out;
    putDevice(out, e);
    out["attributes"] = attributesJson(e.attributes);
    return out;
}

// The devices on the channel are not nested here; they appear in the controller's own lists and
// are related to the channel by number.
Json channelJson(const ChannelView& ch) {
    return Json{{"address", ch.address()},
                {"channelID", ch.channelID},
                {"type", ch.type},
                {"initiatorID", ch.initiatorID},
                {"transferSpeed", ch.transferSpeed},
                {"attributes", attributesJson(ch.attributes)}};
}

}  // namespace

Json diskJson(const ControllerView& c, const DiskView& d) {
    Json out;
    putDevice(out, d);
    const DiskRole role = diskRole(c, d);
    out["role"] = diskRoleName(role);
    const VolumeView* volume = volumeOf(c, d);
    out["volume"] = volume ? Json(volume->address()) : Json(nullptr);
    // A drive that did not answer has no size, write cache or SMART state that was read.
    out["sizeMB"] = d.answered() ? Json(d.sizeMB) : Json(nullptr);
    out["answered"] = d.answered();
    out["smartTrip"] = d.answered() ? Json(d.smartTrip()) : Json(nullptr);
    out["pfaError"] = d.pfaError;
    out["writeCache"] = d.answered() ? coded(CodeSet::kWriteCache, d.writeCache) : Json(nullptr);
    out["writeCacheChangeable"] = d.writeCacheChangeable;
    out["osPartition"] = d.osPartition;
    out["gptPartition"] = d.gptPartition;
    out["physDiskNum"] = d.physDiskNum == code::kNoPhysDisk ? Json(nullptr) : Json(d.physDiskNum);
    out["attributes"] = attributesJson(d.attributes);
    return out;
}

Json volumeJson(const ControllerView& c, const VolumeView& v) {
    Json out;
    out["address"] = v.address();
    out["array"] = v.arrayAddress();
    out["arrayID"] = v.arrayID;
    out["logicalDriveID"] = v.hasLogicalDrive() ? Json(v.logicalDriveID) : Json(nullptr);
    if (v.hasLogicalDrive()) {
        out["raidLevel"] = coded(CodeSet::kRaidLevel, v.raidLevel);
        out["state"] = coded(CodeSet::kLogicalDriveState, v.state);
        out["flags"] = v.flagWords();
        out["blockedAccess"] = v.blockedAccess;
        out["writeCacheMode"] = coded(CodeSet::kWriteCacheMode, v.writeCacheMode);
        out["sizeMB"] = v.dataSpaceMB;
        out["paritySpaceMB"] = v.paritySpaceMB;
    } else {
        // An array without a logical drive: the same members, none of them known.
        out["raidLevel"] = Json(nullptr);
        out["state"] = Json(nullptr);
        out["flags"] = Json(nullptr);
        out["blockedAccess"] = Json(nullptr);
        out["writeCacheMode"] = Json(nullptr);
        out["sizeMB"] = v.arraySizeMB;
        out["paritySpaceMB"] = Json(nullptr);
    }
    out["nestedLevel"] = coded(CodeSet::kNestedLevel, v.nestedLevel);
    Json members = Json::array();
    for (const MemberView& m : v.members) {
        members.push_back(Json{{"address", std::to_string(c.id) + ":" + std::to_string(m.channel) + ":" +
                                               std::to_string(m.device)},
                               {"startSector", m.startSector},
                               {"numSectors", m.numSectors},
                               {"map", m.reserved}});
    }
    out["members"] = members;
    const std::optional<ProgressView> resync = v.resync();
    out["resync"] = resync ? progressJson(*resync) : Json(nullptr);
    out["arrayAttributes"] = attributesJson(v.arrayAttributes);
    out["attributes"] = attributesJson(v.attributes);
    return out;
}

// Gathers everything under one controller. Each list starts as an explicit empty array, so a
// controller without tapes, for example, gives [] and not null.
Json controllerJson(const ControllerView& c) {
    Json out;
    out["id"] = c.id;
    // Constant because a controller has a view only if the document described it; the numbers that
    // gave none are listed by configJson under "silentControllers".
    out["answering"] = true;
    out["type"] = coded(CodeSet::kControllerType, c.type);
    out["status"] = coded(CodeSet::kControllerStatus, c.status);
    out["firmwareVersion"] = c.firmwareVersion;
    out["biosVersion"] = c.biosVersion;
    out["driverVersion"] = c.driverVersion;
    out["unattended"] = c.unattended;
    out["mode"] = c.attendanceName();
    out["raidLevels"] = Json{{"raid0", c.raid0}, {"raid1", c.raid1}, {"raid1E", c.raid1E}};
    out["maxArrays"] = c.maxArrays;
    out["maxDevicesPerArray"] = c.maxDevicesPerArray;
    out["ioUnitUniqueID"] = c.ioUnitUniqueID;
    out["progress"] = c.progress ? progressJson(*c.progress) : Json(nullptr);
    Json channels = Json::array();
    for (const ChannelView& ch : c.channels) channels.push_back(channelJson(ch));
    out["channels"] = channels;
    Json volumes = Json::array();
    for (const VolumeView& v : c.volumes) volumes.push_back(volumeJson(c, v));
    out["volumes"] = volumes;
    Json disks = Json::array();
    for (const DiskView& d : c.disks) disks.push_back(diskJson(c, d));
    out["disks"] = disks;
    Json spares = Json::array();
    // Addresses only, as the full objects already stand under "disks".
    for (const DiskView* d : c.hotSpares()) spares.push_back(d->address());
    out["hotSpares"] = spares;
    Json tapes = Json::array();
    for (const TapeView& t : c.tapes) tapes.push_back(tapeJson(t));
    out["tapes"] = tapes;
    Json enclosures = Json::array();
    for (const EnclosureView& e : c.enclosures) enclosures.push_back(enclosureJson(e));
    out["enclosures"] = enclosures;
    out["attributes"] = attributesJson(c.attributes);
    out["featureAttributes"] = attributesJson(c.featureAttributes);
    return out;
}

Json configJson(const ConfigView& view) {
    Json out;
    out["registryCount"] = view.registryCount < 0 ? Json(nullptr) : Json(view.registryCount);
    out["silentControllers"] = view.silentControllers();
    Json unread = Json::array();
    for (const UnreadControllerView& failed : view.unread)
        unread.push_back({{"id", failed.id}, {"error", failed.error}, {"reason", failed.reason}});
    out["unreadControllers"] = unread;
    out["ports"] = view.ports;  // the SCSI port of each controller number
    Json controllers = Json::array();
    for (const ControllerView& c : view.controllers) controllers.push_back(controllerJson(c));
    out["controllers"] = controllers;
    return out;
}

// Finds the controller first and then the object inside it. The result carries "kind" and a member
// of that same name, so a script can tell which form it got; null means that nothing stands at the
// address.
Json objectJson(const ConfigView& view, const Addr& address) {
    const ControllerView* c = view.findController(static_cast<int32_t>(address.getAdapterID()));
    if (!c)
        return Json(nullptr);
    switch (address.getType()) {
        case AddrType::ADAPTER:
            return Json{{"kind", "controller"}, {"controller", controllerJson(*c)}};
        case AddrType::CHANNEL:
            if (const ChannelView* ch = c->findChannel(address))
                return Json{{"kind", "channel"}, {"channel", channelJson(*ch)}};
            break;
        // One address form covers three kinds of device, so the lists are tried in turn and the
        // first match decides the kind.
        case AddrType::DEVICE:
            if (const DiskView* d = c->findDisk(address))
                return Json{{"kind", "disk"}, {"disk", diskJson(*c, *d)}};
            if (const TapeView* t = c->findTape(address))
                return Json{{"kind", "tape"}, {"tape", tapeJson(*t)}};
            if (const EnclosureView* e = c->findEnclosure(address))
                return Json{{"kind", "enclosure"}, {"enclosure", enclosureJson(*e)}};
            break;
        case AddrType::ARRAY:
        // Both forms lead to a volume; findVolume looks at the address type itself to decide
        // whether the logical drive number must match too.
        case AddrType::LOGICAL:
            if (const VolumeView* v = c->findVolume(address))
                return Json{{"kind", "volume"}, {"volume", volumeJson(*c, *v)}};
            break;
        case AddrType::INVALID:
            break;
    }
    // Reached from the cases that found no object as well as from an invalid address.
    return Json(nullptr);
}

}  // namespace kelpra::tool
