/*
 * Renders a parsed configuration as text: statusText as six tables, briefText as short lines, and
 * showText as every attribute of one object with its meaning. missingObject and notAHardDrive
 * explain why an address cannot be used and list the addresses that could be. showText calls
 * missingObject first and depends on its empty answer, because it then dereferences the lookups
 * without testing them again. The helpers write "-" for an absent value, which keeps the columns
 * of a table filled.
 */
#include "tools/view/StatusText.h"

#include <algorithm>
#include <tuple>

#include "tools/view/Codes.h"
#include "tools/view/Table.h"

namespace kelpra::tool {
namespace {

std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }

// An empty list gives an empty string; callers that need a visible mark add the "-" themselves.
std::string joined(const std::vector<std::string>& words, const char* separator) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty())
            text += separator;
        text += word;
    }
    return text;
}

// Lists the levels whose flags are set on the controller, not those in use by its volumes: raid1
// and raid1E give "1, 1E".
std::string raidLevels(const ControllerView& c) {
    std::vector<std::string> levels;
    if (c.raid0)
        levels.emplace_back("0");
    if (c.raid1)
        levels.emplace_back("1");
    if (c.raid1E)
        levels.emplace_back("1E");
    return levels.empty() ? "-" : joined(levels, ", ");
}

// Members are separated by a single space and their addresses hold none, which briefText relies on
// when it turns the spaces into commas.
std::string memberList(const VolumeView& volume) {
    std::vector<std::string> members;
    for (const MemberView& member : volume.members)
        members.push_back(std::to_string(volume.adapter) + ":" + std::to_string(member.channel) + ":" +
                          std::to_string(member.device));
    return members.empty() ? "-" : joined(members, " ");
}

// A resync that has just begun shows "0%"; "-" means that there is none.
std::string resyncText(const VolumeView& volume) {
    const std::optional<ProgressView> resync = volume.resync();
    if (!resync)
        return "-";
    return std::to_string(resync->percent) + "%";
}

std::string roleText(const ControllerView& c, const DiskView& disk) {
    const DiskRole role = diskRole(c, disk);
    // The result of volumeOf is dereferenced untested, so diskRole may answer kMember only for a
    // disk that volumeOf can place in a volume.
    if (role == DiskRole::kMember)
        return "member of " + volumeOf(c, disk)->address();
    return diskRoleName(role);
}

// An empty table shrinks to one line such as "Tapes: none", so each section appears in the output
// even with nothing to list.
std::string section(const std::string& title, const Table& table) {
    if (table.empty())
        return title + ": none\n";
    return title + "\n" + table.render();
}

// --- show ---

// One attribute as `show` prints it: the raw value, then its meaning where it has one.
std::string meaningOf(const std::string& element, const std::string& name, const std::string& value) {
    const std::optional<CodeSet> set = codeSetOf(element, name);
    int64_t number = 0;
    // stoll throws when the text does not start with a number or the number is out of range. Such
    // values, a vendor name for example, simply get no meaning.
    try {
        number = std::stoll(value);
    } catch (const std::exception&) {
        return "";
    }
    // A code set for this element and attribute takes precedence over the size and special value
    // rules below. A number missing from the set is still marked, as "unknown code".
    if (set) {
        const CodeEntry* entry = findCode(*set, number);
        return entry ? std::string(entry->name) + ": " + entry->meaning : "unknown code";
    }
    // The element is part of the test because the same attribute name may mean something else
    // elsewhere: "size" is taken as megabytes only for HardDrive and Array.
    const bool sizeInMB = (element == "HardDrive" && name == "size") ||
                          (element == "Array" && (name == "size" || name == "freeSpace")) ||
                          (element == "LogicalDrive" && (name == "dataSpace" || name == "paritySpace"));
    if (sizeInMB)
        return "MB, " + sizeText(number);
    if (name == "physDiskNum" && number == code::kNoPhysDisk)
        return "none: not a RAID physical disk";
    if (name == "transferSpeed" && number == -1)
        return "not reported";
    return "";
}

void appendAttributes(std::string& out, const std::string& element, const Attributes& attributes) {
    // The table serves only to align the three columns: name, quoted raw value and meaning. The
    // quotes make an empty value or trailing blanks visible.
    Table table({"", "", ""});
    for (const auto& [name, value] : attributes) table.add({"  " + name, "\"" + value + "\"", meaningOf(element, name, value)});
    // Without the empty header line.
    const std::string text = table.render();
    // Cuts through the first line end, which closes the header line. Without a line end, npos + 1
    // wraps to 0 and the text is kept whole.
    out += text.substr(text.find('\n') + 1);
}


// The order is disks, tapes, then enclosures, each kind as the view holds it and not sorted by
// address.
std::vector<std::string> deviceAddresses(const ControllerView& c) {
    std::vector<std::string> addresses;
    for (const DiskView& d : c.disks) addresses.push_back(d.address());
    for (const TapeView& d : c.tapes) addresses.push_back(d.address());
    for (const EnclosureView& d : c.enclosures) addresses.push_back(d.address());
    return addresses;
}

// With `arrays` every volume is listed by its array address. Without it, an array that holds no
// logical drive is left out, since it has no logical drive address to offer.
std::vector<std::string> volumeAddresses(const ControllerView& c, bool arrays) {
    std::vector<std::string> addresses;
    for (const VolumeView& v : c.volumes) {
        if (arrays || v.hasLogicalDrive())
            addresses.push_back(arrays ? v.arrayAddress() : v.address());
    }
    return addresses;
}

// `what` is the full name of the missing object and `kind` a singular noun that takes a plain "s".
// For example: "there is no channel 1:3 on controller 1; its channel is 1:0", or "its devices are
// 1:0:2 and 1:0:3" when there are two.
std::string nothingAmong(const std::string& what, const std::string& kind, const std::vector<std::string>& existing) {
    if (existing.empty())
        return "there is no " + what + "; it has no " + kind + "s";
    return "there is no " + what + "; its " + kind + (existing.size() == 1 ? " is " : "s are ") + listWords(existing);
}

// Serves array and logical drive addresses alike. The output goes from the array to its logical
// drive and then to the members; an array without a logical drive ends after its own attributes.
void showVolume(std::string& out, const ControllerView& c, const VolumeView& v) {
    out += "Array " + v.arrayAddress() + "\n";
    appendAttributes(out, "Array", v.arrayAttributes);
    if (!v.hasLogicalDrive())
        return;
    out += "Logical drive " + v.address() + ": " + v.levelName() + ", " + v.stateName() + "\n";
    appendAttributes(out, "LogicalDrive", v.attributes);
    if (v.progress) {
        out += "  progress: " + decodeCode(CodeSet::kProgressType, v.progress->type) + ", " +
               decodeCode(CodeSet::kProgressStatus, v.progress->status) + ", " + std::to_string(v.progress->percent) +
               "%\n";
    }
    for (const MemberView& m : v.members) {
        const std::string address =
            std::to_string(c.id) + ":" + std::to_string(m.channel) + ":" + std::to_string(m.device);
        out += "Member " + address + "\n";
        appendAttributes(out, "Chunk", m.attributes);
    }
}

}  // namespace

// Gives "" for no words, "a" for one, "a and b" for two and "a, b and c" for three. It is used
// outside this unnamed namespace, which is therefore closed before it and opened again after it.
std::string listWords(const std::vector<std::string>& words) {
    if (words.size() <= 1)
        return words.empty() ? "" : words[0];
    std::vector<std::string> head(words.begin(), words.end() - 1);
    return joined(head, ", ") + " and " + words.back();
}

namespace {

// The disks by address: the document lists them as the registry and the RAID configuration
// met them, so a disk put in later comes after its neighbours.
std::vector<const DiskView*> disksByAddress(const ControllerView& c) {
    // The pointers refer into c.disks, so the result is usable only while that controller view
    // exists and its disk list is unchanged.
    std::vector<const DiskView*> disks;
    for (const DiskView& d : c.disks) disks.push_back(&d);
    // Orders by channel, then device, then lun. The sort is stable, so disks with equal addresses
    // keep the order of the document.
    std::stable_sort(disks.begin(), disks.end(), [](const DiskView* a, const DiskView* b) {
        return std::tie(a->channel, a->device, a->lun) < std::tie(b->channel, b->device, b->lun);
    });
    return disks;
}

// A disk that did not answer has no size that was read.
std::string diskSize(const DiskView& d) { return d.answered() ? sizeText(d.sizeMB) : "-"; }

}  // namespace

// Fills all six tables in one pass over the controllers and joins them at the end, so each table
// lists its rows by controller number.
std::string statusText(const ConfigView& view) {
    Table controllers({"CONTROLLER", "PORT", "TYPE", "STATUS", "FIRMWARE", "BIOS", "DRIVER", "MODE", "RAID", "VOLUMES"});
    Table volumes({"VOLUME", "LEVEL", "STATE", "FLAGS", "SIZE", "MEMBERS", "RESYNC"});
    Table disks({"DISK", "ROLE", "STATE", "VENDOR", "PRODUCT", "SERIAL", "SIZE", "WRITE CACHE", "SMART"});
    Table spares({"HOT SPARE", "STATE", "PRODUCT", "SERIAL", "SIZE"});
    Table tapes({"TAPE", "VENDOR", "PRODUCT", "FIRMWARE", "SCSI STATUS"});
    Table enclosures({"ENCLOSURE", "VENDOR", "PRODUCT", "FIRMWARE"});

    // Controllers in number order, with those the registry lists that did not answer.
    const std::vector<int32_t> silent = view.silentControllers();
    // The upper bound covers both sources: a registry count of 2 reaches id 1, and a controller
    // that was read with id 3 raises it to 3. With a count of 0 and no controllers it is -1 and
    // the loop does not run.
    int32_t highest = view.registryCount - 1;
    for (const ControllerView& c : view.controllers) highest = std::max(highest, c.id);
    for (int32_t id = 0; id <= highest; ++id) {
        const ControllerView* c = view.findController(id);
        const std::optional<unsigned> port = view.portOf(id);
        const std::string portText = port ? std::to_string(*port) : "-";
        // An id without a view gets a row only if it is known to be silent or unread; any other
        // number in the range is skipped. Nothing can be added to the other tables for it.
        if (!c) {
            if (std::find(silent.begin(), silent.end(), id) != silent.end())
                controllers.add({std::to_string(id), portText, "-", "not answering", "-", "-", "-", "-", "-", "-"});
            if (view.findUnread(id))
                controllers.add({std::to_string(id), portText, "-", "not read", "-", "-", "-", "-", "-", "-"});
            continue;
        }
        // The cells have to follow the order of the headers above. The last one compares the
        // volumes present with the controller's limit, for example "1 of 2".
        controllers.add({std::to_string(c->id), portText, c->typeName(), c->statusName(), c->firmwareVersion, c->biosVersion,
                         c->driverVersion, c->attendanceName(), raidLevels(*c),
                         std::to_string(c->volumes.size()) + " of " + std::to_string(c->maxArrays)});
        for (const VolumeView& v : c->volumes) {
            // An array without a logical drive still gets a row, with the size of the array in
            // place of the data space.
            const std::vector<std::string> flags = v.flagWords();
            volumes.add({v.address(), v.levelName(), v.stateName(), flags.empty() ? "-" : joined(flags, ", "),
                         sizeText(v.hasLogicalDrive() ? v.dataSpaceMB : v.arraySizeMB), memberList(v), resyncText(v)});
        }
        // For a disk that did not answer, size, write cache and SMART are all "-", so that a
        // default value is not shown as if it had been read.
        for (const DiskView* d : disksByAddress(*c)) {
            disks.add({d->label(), roleText(*c, *d), d->stateName(), orDash(d->vendor), orDash(d->model),
                       orDash(d->serialNumber), diskSize(*d), d->answered() ? d->writeCacheName() : "-",
                       !d->answered() ? "-" : d->smartTrip() ? "trip" : "ok"});
        }
        // A second pass over the same disks: a hot spare appears in the disk table and again in
        // the table of spares.
        for (const DiskView* d : disksByAddress(*c)) {
            if (diskRole(*c, *d) == DiskRole::kHotSpare)
                spares.add({d->label(), d->stateName(), orDash(d->model), orDash(d->serialNumber), diskSize(*d)});
        }
        for (const TapeView& t : c->tapes) {
            tapes.add({t.label(), orDash(t.vendor), orDash(t.model), orDash(t.firmwareLevel),
                       decodeCode(CodeSet::kScsiStatus, t.scsiStatus)});
        }
        for (const EnclosureView& e : c->enclosures)
            enclosures.add({e.label(), orDash(e.vendor), orDash(e.model), orDash(e.firmwareLevel)});
    }

    // The newline before each later section separates it from the one above with a blank line.
    std::string out = section("Controllers", controllers);
    out += "\n" + section("Volumes", volumes);
    out += "\n" + section("Disks", disks);
    out += "\n" + section("Hot spares", spares);
    out += "\n" + section("Tapes", tapes);
    out += "\n" + section("Enclosures", enclosures);
    return out;
}

// Writes one line for each controller and volume, in the controller order of statusText, but
// leaves out disks and other devices. Every row fills five cells, with empty ones where a line is
// shorter.
std::string briefText(const ConfigView& view) {
    Table lines({"", "", "", "", ""});
    const std::vector<int32_t> silent = view.silentControllers();
    int32_t highest = view.registryCount - 1;
    for (const ControllerView& c : view.controllers) highest = std::max(highest, c.id);
    for (int32_t id = 0; id <= highest; ++id) {
        const ControllerView* c = view.findController(id);
        if (!c) {
            if (std::find(silent.begin(), silent.end(), id) != silent.end())
                lines.add({"controller", std::to_string(id), "not answering", "", ""});
            if (view.findUnread(id))
                lines.add({"controller", std::to_string(id), "not read", "", ""});
            continue;
        }
        lines.add({"controller", std::to_string(id), c->statusName(), "", ""});
        for (const VolumeView& v : c->volumes) {
            std::string members = memberList(v);
            // Commas keep the member list a single word, "1:0:2,1:0:3", for a reader that splits
            // the line at blanks. A volume without members stays "-".
            std::replace(members.begin(), members.end(), ' ', ',');
            lines.add({"volume", v.address(), v.stateName(), members, "resync " + resyncText(v)});
        }
    }
    if (lines.empty())
        return "no controllers\n";
    // Without the empty header line, and without the blanks that pad short lines.
    const std::string text = lines.render();
    std::string out;
    // Starts behind the empty header line and copies the rest line by line.
    size_t start = text.find('\n') + 1;
    while (start < text.size()) {
        // If the last line has no line end, `end` is npos: substr then takes the remaining text,
        // and `start` is set to the size below to stop the loop.
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// Returns an empty string when the object exists, otherwise one line that says what is missing and
// what is there instead. The controller is checked first, because the other lookups need its view.
std::string missingObject(const ConfigView& view, const Addr& address) {
    const uint32_t adapter = address.getAdapterID();
    const ControllerView* c = view.findController(static_cast<int32_t>(adapter));
    if (!c) {
        std::vector<std::string> ids;
        for (const ControllerView& each : view.controllers) ids.push_back(std::to_string(each.id));
        const std::string what = "controller " + std::to_string(adapter);
        // Silent and unread controllers are absent from view.controllers, so they have to be
        // tested before the answers that say there is no such controller.
        const std::vector<int32_t> silent = view.silentControllers();
        if (std::find(silent.begin(), silent.end(), static_cast<int32_t>(adapter)) != silent.end())
            return what + " is listed by the registry but does not answer";
        if (const UnreadControllerView* failed = view.findUnread(static_cast<int32_t>(adapter)))
            return what + " could not be read: " + failed->reason;
        if (ids.empty())
            return "there is no " + what + "; no controller answers";
        return "there is no " + what + "; the controller" + (ids.size() == 1 ? " is " : "s are ") + listWords(ids);
    }
    switch (address.getType()) {
        case AddrType::ADAPTER:
            return "";
        case AddrType::CHANNEL: {
            if (c->findChannel(address))
                return "";
            std::vector<std::string> channels;
            for (const ChannelView& ch : c->channels) channels.push_back(ch.address());
            return nothingAmong("channel " + std::to_string(adapter) + ":" + std::to_string(address.getChannelID()) +
                                    " on controller " + std::to_string(adapter),
                                "channel", channels);
        }
        // An address of this type may belong to a disk, a tape or an enclosure, and any of the
        // three counts as found.
        case AddrType::DEVICE:
            if (c->findDisk(address) || c->findTape(address) || c->findEnclosure(address))
                return "";
            return nothingAmong("device " + std::to_string(adapter) + ":" + std::to_string(address.getChannelID()) +
                                    ":" + std::to_string(address.getDeviceID()) + " on controller " +
                                    std::to_string(adapter),
                                "device", deviceAddresses(*c));
        case AddrType::ARRAY:
            if (c->findVolume(address))
                return "";
            return nothingAmong("array " + std::to_string(adapter) + "/" + std::to_string(address.getArrayID()) +
                                    " on controller " + std::to_string(adapter),
                                "array", volumeAddresses(*c, true));
        // The lookup is the same as for an array; only the wording and the alternatives differ,
        // which here leave out arrays without a logical drive.
        case AddrType::LOGICAL:
            if (c->findVolume(address))
                return "";
            return nothingAmong("logical drive " + std::to_string(adapter) + "/" +
                                    std::to_string(address.getArrayID()) + "/" +
                                    std::to_string(address.getLogicalDriveID()) + " on controller " +
                                    std::to_string(adapter),
                                "logical drive", volumeAddresses(*c, false));
        case AddrType::INVALID:
            break;
    }
    return "nothing answers at that address";
}

// An empty result does not prove that the address is a hard drive: it is also returned for an
// unknown controller, another type of address, or a place where no device is found. missingObject
// covers the absent ones.
std::string notAHardDrive(const ConfigView& view, const Addr& address) {
    const ControllerView* c = view.findController(static_cast<int32_t>(address.getAdapterID()));
    if (!c || address.getType() != AddrType::DEVICE || c->findDisk(address))
        return "";
    const char* kind = c->findTape(address) ? "a tape drive" : c->findEnclosure(address) ? "an enclosure processor" : nullptr;
    if (!kind)
        return "";
    std::vector<std::string> drives;
    for (const DiskView& d : c->disks) drives.push_back(d.address());
    const std::string text = std::to_string(c->id) + ":" + std::to_string(address.getChannelID()) + ":" +
                             std::to_string(address.getDeviceID()) + " is " + kind + ", not a hard drive";
    if (drives.empty())
        return text + "; controller " + std::to_string(c->id) + " has no hard drives";
    // Reads for example "1:0:6 is a tape drive, not a hard drive; the hard drives of controller 1
    // are 1:0:2 and 1:0:3".
    return text + "; the hard drive" + (drives.size() == 1 ? " of controller " + std::to_string(c->id) + " is "
                                                            : "s of controller " + std::to_string(c->id) + " are ") +
           listWords(drives);
}

std::optional<std::string> showText(const ConfigView& view, const Addr& address, std::string& error) {
    // This assignment also clears an old message in `error` when the object exists.
    error = missingObject(view, address);
    if (!error.empty())
        return std::nullopt;
    // The dereference depends on the check above: missingObject returns a message whenever
    // findController finds nothing.
    const ControllerView& c = *view.findController(static_cast<int32_t>(address.getAdapterID()));
    std::string out;
    switch (address.getType()) {
        case AddrType::ADAPTER:
            out += "Controller " + std::to_string(c.id) + ": " + c.typeName() + ", " + c.statusName() + ", " +
                   c.attendanceName() + "\n";
            appendAttributes(out, "Controller", c.attributes);
            out += "Features: RAID " + raidLevels(c) + "\n";
            appendAttributes(out, "AdapterFeatures", c.featureAttributes);
            if (c.progress) {
                out += "Progress: logical drive " + std::to_string(c.progress->logicalDrive) + ", " +
                       decodeCode(CodeSet::kProgressType, c.progress->type) + ", " +
                       decodeCode(CodeSet::kProgressStatus, c.progress->status) + ", " +
                       std::to_string(c.progress->percent) + "%\n";
            }
            // joined gives "" for an empty list, which orDash turns into "-".
            out += "Volumes: " + orDash(joined(volumeAddresses(c, false), " ")) + "\n";
            out += "Devices: " + orDash(joined(deviceAddresses(c), " ")) + "\n";
            return out;
        case AddrType::CHANNEL:
            if (const ChannelView* ch = c.findChannel(address)) {
                out += "Channel " + ch->address() + "\n";
                appendAttributes(out, "Channel", ch->attributes);
                out += "Devices: " + orDash(joined(deviceAddresses(c), " ")) + "\n";
            }
            return out;
        case AddrType::DEVICE:
            if (const DiskView* d = c.findDisk(address)) {
                const std::string role = roleText(c, *d);
                // A role with the same name as the state is left out, so the word is not printed
                // twice.
                out += "Disk " + d->address() + ": " + d->stateName() + (role == d->stateName() ? "" : ", " + role) +
                       (d->smartTrip() ? ", predicts a failure (SMART trip)" : "") + "\n";
                appendAttributes(out, "HardDrive", d->attributes);
            } else if (const TapeView* t = c.findTape(address)) {
                out += "Tape drive " + t->address() + "\n";
                appendAttributes(out, "TapeDrive", t->attributes);
            } else if (const EnclosureView* e = c.findEnclosure(address)) {
                out += "Enclosure " + e->address() + "\n";
                appendAttributes(out, "Enclosure", e->attributes);
            }
            return out;
        case AddrType::ARRAY:
        case AddrType::LOGICAL:
            // findVolume is not tested here, because missingObject made the same lookup for both
            // address types and found a volume.
            showVolume(out, c, *c.findVolume(address));
            return out;
        case AddrType::INVALID:
            break;
    }
    // missingObject already rejects INVALID with this text, so this ending is left for a type
    // value that no case handles.
    error = "nothing answers at that address";
    return std::nullopt;
}

}  // namespace kelpra::tool
