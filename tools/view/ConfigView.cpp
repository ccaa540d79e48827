#include "tools/view/ConfigView.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "ops/IRLib.h"
#include "lib/TransportFailure.h"
#include "tools/view/Codes.h"
#include "tools/view/EventView.h"
#include "tools/view/RetText.h"
#include "tools/xml/XmlTree.h"

namespace kelpra::tool {
namespace {

// Carries a refusal from any depth of the readers up to parseConfigView, which turns it into the
// error text. Being a type of its own, it lets other exceptions pass that catch.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool isElement(const XmlElement& node, std::string_view name) { return node.name == name; }

// Strips spaces from both ends and keeps those inside: "  AB C " has its first other character at
// 2 and its last at 5, so 4 characters remain, "AB C". Tabs and line ends are left alone.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    // Covers both an empty text and one of spaces alone; without this test substr would be given
    // npos as its start and throw.
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The attributes of one element, read by name; every value asked for must be there and of
// its form, or the whole document is refused with the element and attribute named.
class ElementReader {
public:
    // Takes its own copy of the attributes, so the reader does not depend on the node afterwards.
    // The second argument is the phrase that begins its error messages.
    ElementReader(const XmlElement& node, std::string where)
        : where_(std::move(where)), attributes_(node.attributes) {}

    // Hands over all attributes, including those that no reader asks for, so that the views can
    // show them as written. The reference lasts as long as the reader.
    const Attributes& attributes() const { return attributes_; }

    // A missing attribute throws, but an empty value is returned as it is. The reference points
    // into the reader and must not outlive it.
    const std::string& text(std::string_view name) const {
        for (const auto& [key, value] : attributes_) {
            if (key == name)
                return value;
        }
        throw ParseError(where_ + " has no attribute " + std::string(name));
    }

    // Accepts an optional minus sign and decimal digits over the whole value, and nothing else.
    int32_t number(std::string_view name) const {
        const std::string& value = text(name);
        int32_t result = 0;
        const char* end = value.data() + value.size();
        const auto [stop, error] = std::from_chars(value.data(), end, result);
        // from_chars reports a number that does not fit, such as "2147483648", through its error
        // code, but it stops quietly at a stray character. Comparing the stop position with the
        // end is therefore what refuses "12x".
        if (value.empty() || error != std::errc() || stop != end)
            throw ParseError(where_ + " attribute " + std::string(name) + " is not a 32-bit number: '" + value + "'");
        return result;
    }

    // The document prints every integer as the signed decimal of its 32 bits.
    uint32_t unsignedNumber(std::string_view name) const { return static_cast<uint32_t>(number(name)); }

    // Takes the two lower-case words only: "1", "True" or an empty value refuses the document and
    // is not read as false.
    bool flag(std::string_view name) const {
        const std::string& value = text(name);
        if (value == "true")
            return true;
        if (value == "false")
            return false;
        throw ParseError(where_ + " attribute " + std::string(name) + " is neither true nor false: '" + value + "'");
    }

private:
    // Names the element in messages, for example "HardDrive on 0:1".
    std::string where_;
    Attributes attributes_;
};

// The units of one target come one after the other: this one's number is the count of the
// devices of its target before it.
template <typename Device>
int32_t unitAmong(const std::vector<Device>& devices, const DeviceView& device) {
    // The device itself must not be in the list yet or it would count itself. Three units at the
    // same target, each counted before it is added, get 0, 1 and 2.
    int32_t before = 0;
    for (const Device& other : devices) {
        if (other.adapter == device.adapter && other.channel == device.channel && other.device == device.device)
            ++before;
    }
    return before;
}

// Fills the fields shared by disks, tapes and enclosures. It leaves lun unset, because that
// depends on the devices read before; the caller sets it afterwards from the address stored here.
void readDevice(const ElementReader& in, int32_t adapter, int32_t channel, DeviceView& device) {
    device.adapter = adapter;
    device.channel = channel;
    device.device = in.number("deviceID");
    device.deviceType = in.number("deviceType");
    device.vendor = trimmed(in.text("vendor"));
    device.model = trimmed(in.text("model"));
    device.serialNumber = trimmed(in.text("serialNumber"));
    device.firmwareLevel = trimmed(in.text("firmwareLevel"));
    device.fruNumber = trimmed(in.text("fruNumber"));
    device.state = in.number("state");
    device.attributes = in.attributes();
}

// Reads one channel and appends its devices to the controller's lists, not to the channel. The
// controller's number must be known already, as it goes into each address and message.
void readChannel(const XmlElement& node, ControllerView& controller) {
    const std::string where = "Channel of Controller " + std::to_string(controller.id);
    const ElementReader in(node, where);
    ChannelView channel;
    channel.adapter = controller.id;
    channel.channelID = in.number("channelID");
    channel.type = in.text("type");
    channel.initiatorID = in.number("initiatorID");
    channel.transferSpeed = in.number("transferSpeed");
    channel.attributes = in.attributes();

    for (const XmlElement& child : node.children) {
        // Built for every child before its kind is known. This is harmless for an unknown element,
        // since only reading an attribute can throw, and such an element is passed over. The
        // address used here needs the adapter and channelID set above.
        const ElementReader device(child, child.name + " on " + channel.address());
        if (isElement(child, "HardDrive")) {
            DiskView disk;
            readDevice(device, controller.id, channel.channelID, disk);
            disk.sizeMB = device.number("size");
            disk.pfaError = device.flag("pfaError");
            disk.writeCache = device.number("writeCacheEnable");
            disk.writeCacheChangeable = device.flag("writeCacheEnableSupported");
            disk.selfTestSupported = device.flag("selfTestSupported");
            disk.osPartition = device.flag("OSPartition");
            disk.gptPartition = device.flag("GPTPartition");
            disk.physDiskNum = device.number("physDiskNum");
            // Has to come after readDevice, which sets the numbers compared, and before push_back,
            // so that the disk does not count itself.
            disk.lun = unitAmong(controller.disks, disk);
            controller.disks.push_back(std::move(disk));
        } else if (isElement(child, "TapeDrive")) {
            TapeView tape;
            readDevice(device, controller.id, channel.channelID, tape);
            tape.scsiStatus = device.number("scsiStatus");
            tape.lun = unitAmong(controller.tapes, tape);
            controller.tapes.push_back(std::move(tape));
        } else if (isElement(child, "Enclosure")) {
            EnclosureView enclosure;
            readDevice(device, controller.id, channel.channelID, enclosure);
            enclosure.lun = unitAmong(controller.enclosures, enclosure);
            controller.enclosures.push_back(std::move(enclosure));
        }
    }
    controller.channels.push_back(std::move(channel));
}

// Completes a volume that already holds the values of its array; the array's address is used in
// the messages from the first line on.
void readLogicalDrive(const XmlElement& node, VolumeView& volume) {
    const ElementReader in(node, "LogicalDrive of array " + volume.arrayAddress());
    // Read first because volume.address(), used below to name a chunk in messages, is built from
    // it.
    volume.logicalDriveID = in.number("logicalDriveID");
    volume.state = in.number("state");
    volume.raidLevel = in.number("raidLevel");
    volume.dataSpaceMB = in.number("dataSpace");
    volume.paritySpaceMB = in.number("paritySpace");
    volume.blockedAccess = in.flag("blockedAccess");
    volume.writeCacheMode = in.number("writeCacheMode");
    volume.lastDriveInArray = in.flag("lastDriveInArray");
    volume.attributes = in.attributes();
    for (const XmlElement& child : node.children) {
        if (!isElement(child, "Chunk"))
            continue;
        const ElementReader chunk(child, "Chunk of " + volume.address());
        MemberView member;
        member.channel = chunk.number("channelID");
        member.device = chunk.number("deviceID");
        // A sector number above 2147483647 stands in the document as a negative number:
        // "-2147483648" becomes 2147483648 again through the unsigned cast.
        member.startSector = chunk.unsignedNumber("startSector");
        member.numSectors = chunk.unsignedNumber("numSectors");
        member.reserved = chunk.number("reserved");
        member.attributes = chunk.attributes();
        volume.members.push_back(std::move(member));
    }
}

// Turns the two levels of arrays and logical drives into one flat list of volumes, each carrying
// its own copy of the array's values.
void readConfig(const XmlElement& node, ControllerView& controller) {
    for (const XmlElement& child : node.children) {
        if (!isElement(child, "Array"))
            continue;
        const ElementReader in(child, "Array of Controller " + std::to_string(controller.id));
        VolumeView base;
        base.adapter = controller.id;
        base.arrayID = in.number("arrayID");
        base.arraySizeMB = in.number("size");
        base.freeSpaceMB = in.number("freeSpace");
        base.nestedLevel = in.number("nestedLevel");
        base.stripeSize = in.number("stripeSize");
        base.arrayAttributes = in.attributes();
        // The controllers put one logical drive in each array; should an array hold more,
        // each is a volume of its own, and an empty array still shows.
        bool any = false;
        for (const XmlElement& drive : child.children) {
            if (!isElement(drive, "LogicalDrive"))
                continue;
            // A copy and not a move, because the next logical drive of the same array starts from
            // the same base.
            VolumeView volume = base;
            readLogicalDrive(drive, volume);
            controller.volumes.push_back(std::move(volume));
            any = true;
        }
        // Only now may base be moved from, as no logical drive has used it and none will.
        if (!any)
            controller.volumes.push_back(std::move(base));
    }
}

// Reads the controller's own attributes first, since its number is needed to name and address
// everything below it.
ControllerView readController(const XmlElement& node) {
    ControllerView controller;
    {
        // Only the number is read through this reader. The second one can then name the
        // controller, so that later messages say which of several is meant.
        const ElementReader in(node, "Controller");
        controller.id = in.number("controllerID");
        const ElementReader named(node, "Controller " + std::to_string(controller.id));
        controller.type = named.number("controllerType");
        controller.status = named.number("controllerStatus");
        controller.biosVersion = named.text("biosVersion");
        controller.firmwareVersion = named.text("firmwareVersion");
        controller.driverVersion = named.text("driverVersion");
        controller.physicalSlot = named.number("physicalSlot");
        controller.unattended = named.flag("unattended");
        controller.maxLogicalDrives = named.number("maxLogicalDrives");
        controller.maxArrays = named.number("maxArrays");
        controller.maxSpannedArrays = named.number("maxSpannedArrays");
        controller.maxChannels = named.number("maxChannels");
        controller.maxID = named.number("maxID");
        controller.maxDevicesPerArray = named.number("maxDevicesPerArray");
        controller.maxControllers = named.number("maxControllers");
        controller.ioUnitUniqueID = named.text("ioUnitUniqueID");
        controller.maxConfiguredDrives = named.number("maxConfiguredDrives");
        controller.attributes = named.attributes();
    }
    // Children of other names are ignored. If there is no AdapterFeatures element, the RAID level
    // flags keep the values the view started with.
    for (const XmlElement& child : node.children) {
        if (isElement(child, "Channel")) {
            readChannel(child, controller);
        } else if (isElement(child, "AdapterFeatures")) {
            const ElementReader in(child, "AdapterFeatures of Controller " + std::to_string(controller.id));
            // The feature is a number in the document, not "true" or "false", so any value but
            // zero counts as supported.
            controller.raid0 = in.number("featRaid0") != 0;
            controller.raid1 = in.number("featRaid1") != 0;
            controller.raid1E = in.number("featRaid1E") != 0;
            controller.featureAttributes = in.attributes();
        } else if (isElement(child, "Config")) {
            readConfig(child, controller);
        }
    }
    return controller;
}

// Compares channel and device only, so the caller must already have picked the right controller.
// Of several units at one target the first in the list is returned, which is the one with lun 0.
template <typename Device>
const Device* findDeviceIn(const std::vector<Device>& devices, const Addr& address) {
    for (const Device& device : devices) {
        if (static_cast<uint32_t>(device.channel) == address.getChannelID() &&
            static_cast<uint32_t>(device.device) == address.getDeviceID())
            return &device;
    }
    return nullptr;
}

void readSmartReports(IRLib& lib, ControllerView& controller) {
    std::string text;
    if (lib.getEvents(Addr(static_cast<uint32_t>(controller.id)), text).GetReturnCode() != RetCode::kSuccess)
        return;
    std::string error;
    const std::optional<EventLogView> log = parseEventLog(text, error);
    if (log)
        markSmartReports(controller, *log);
}

// Leaves out the controller number, so both arguments must come from the same controller.
bool sameDisk(const MemberView& member, const DiskView& disk) {
    return member.channel == disk.channel && member.device == disk.device;
}

}  // namespace

// Names the unit only where it matters: "0:1:4" for the first one and "0:1:4 lun 2" for the third.
std::string DeviceView::label() const { return lun == 0 ? address() : address() + " lun " + std::to_string(lun); }

// Holds controller, channel and device but not the unit, so units of one target share an address.
// label() tells them apart.
std::string DeviceView::address() const {
    return std::to_string(adapter) + ":" + std::to_string(channel) + ":" + std::to_string(device);
}

std::string DeviceView::stateName() const { return decodeCode(CodeSet::kDeviceState, state); }

std::string DiskView::writeCacheName() const { return decodeCode(CodeSet::kWriteCache, writeCache); }

std::optional<ProgressView> VolumeView::resync() const {
    if (progress && progress->type == code::kProgressResync)
        return progress;
    return std::nullopt;
}

// Both parts are needed: a resync with status 57 is one that waits, for instance on a degraded
// volume, and does not count as running.
bool ProgressView::resyncing() const { return type == code::kProgressResync && status == code::kProgressRunning; }

// Slashes mark arrays and volumes, while devices use colons: "0/1" is array 1 of controller 0.
std::string VolumeView::arrayAddress() const { return std::to_string(adapter) + "/" + std::to_string(arrayID); }

// Adds the logical drive as a third part, as in "0/1/0"; an array without one keeps the shorter
// form.
std::string VolumeView::address() const {
    return hasLogicalDrive() ? arrayAddress() + "/" + std::to_string(logicalDriveID) : arrayAddress();
}

std::string VolumeView::levelName() const {
    return hasLogicalDrive() ? decodeCode(CodeSet::kRaidLevel, raidLevel) : "-";
}

// "empty" is not a code of the table but stands for an array without a logical drive, whose state
// number has no meaning.
std::string VolumeView::stateName() const {
    return hasLogicalDrive() ? decodeCode(CodeSet::kLogicalDriveState, state) : "empty";
}

// The words come in a fixed order, and an array without a logical drive gives none.
std::vector<std::string> VolumeView::flagWords() const {
    std::vector<std::string> words;
    if (!hasLogicalDrive())
        return words;
    if (blockedAccess)
        words.emplace_back("blocked");
    // Mode 0 adds no word and mode 1 the plain "write cache". Any other value is shown with its
    // number, so 2 gives "write cache unknown (2)".
    if (writeCacheMode == 1)
        words.emplace_back("write cache");
    else if (writeCacheMode != 0)
        words.push_back("write cache " + decodeCode(CodeSet::kWriteCacheMode, writeCacheMode));
    // The progress is optional and must be tested before it is read; it is there only once
    // addLibraryFacts has matched one to this volume.
    if (progress && progress->resyncing())
        words.emplace_back("resyncing");
    return words;
}

std::string ChannelView::address() const { return std::to_string(adapter) + ":" + std::to_string(channelID); }

std::string ControllerView::typeName() const { return decodeCode(CodeSet::kControllerType, type); }

std::string ControllerView::statusName() const { return decodeCode(CodeSet::kControllerStatus, status); }

std::string ControllerView::attendanceName() const { return unattended ? "unattended" : "attended"; }

// Goes by role and not by state, so a disk that a volume lists as a member is left out even if its
// state says hot spare. The pointers lead into disks and end with any change to that vector.
std::vector<const DiskView*> ControllerView::hotSpares() const {
    std::vector<const DiskView*> spares;
    for (const DiskView& disk : disks) {
        if (diskRole(*this, disk) == DiskRole::kHotSpare)
            spares.push_back(&disk);
    }
    return spares;
}

// Looks at the channel number only; the controller part of the address must have been matched
// before, as findController does.
const ChannelView* ControllerView::findChannel(const Addr& address) const {
    for (const ChannelView& channel : channels) {
        if (static_cast<uint32_t>(channel.channelID) == address.getChannelID())
            return &channel;
    }
    return nullptr;
}

const DiskView* ControllerView::findDisk(const Addr& address) const { return findDeviceIn(disks, address); }

const TapeView* ControllerView::findTape(const Addr& address) const { return findDeviceIn(tapes, address); }

const EnclosureView* ControllerView::findEnclosure(const Addr& address) const {
    return findDeviceIn(enclosures, address);
}

// An array address matches by array number alone and gives the first volume of that array. Address
// types other than array and logical drive match nothing.
const VolumeView* ControllerView::findVolume(const Addr& address) const {
    for (const VolumeView& volume : volumes) {
        if (address.getType() == AddrType::ARRAY && static_cast<uint32_t>(volume.arrayID) == address.getArrayID())
            return &volume;
        // An array without a logical drive must be ruled out here, since its drive number is not
        // one an address could mean.
        if (address.getType() == AddrType::LOGICAL && volume.hasLogicalDrive() &&
            static_cast<uint32_t>(volume.arrayID) == address.getArrayID() &&
            static_cast<uint32_t>(volume.logicalDriveID) == address.getLogicalDriveID())
            return &volume;
    }
    return nullptr;
}

const ControllerView* ConfigView::findController(int32_t id) const {
    for (const ControllerView& controller : controllers) {
        if (controller.id == id)
            return &controller;
    }
    return nullptr;
}

const UnreadControllerView* ConfigView::findUnread(int32_t id) const {
    for (const UnreadControllerView& each : unread) {
        if (each.id == id)
            return &each;
    }
    return nullptr;
}

std::vector<int32_t> ConfigView::silentControllers() const {
    std::vector<int32_t> silent;
    for (int32_t id = 0; id < registryCount; ++id) {
        if (!findController(id) && !findUnread(id))
            silent.push_back(id);
    }
    return silent;
}

void ConfigView::markUnread(UnreadControllerView failed) {
    std::erase_if(controllers, [&](const ControllerView& c) { return c.id == failed.id; });
    if (findUnread(failed.id))
        return;
    const auto after = std::find_if(unread.begin(), unread.end(),
                                    [&](const UnreadControllerView& each) { return each.id > failed.id; });
    unread.insert(after, std::move(failed));
}

Ret readConfigurationOfEach(IRLib& lib, std::string& document, std::vector<ControllerReadFailure>& unread) {
    // The library may replace the buffer; whatever the pointer holds afterwards is ours.
    char* buffer = static_cast<char*>(std::malloc(1));
    if (!buffer)
        return Ret(RetCode::kNoMemory);
    buffer[0] = '\0';
    const Ret ret = lib.getControllerConfigOfEach(Addr(), &buffer, unread);
    document = buffer ? buffer : "";
    std::free(buffer);
    return ret;
}

UnreadControllerView unreadFor(int32_t id, const std::string& what, const Ret& failure) {
    // The library's note names the request when it noted one of this controller's; otherwise
    // the controller and what was being read are said here.
    const bool noted = transportFailed() && firstTransportFailure().controller == id &&
                       firstTransportFailure().error == static_cast<uint32_t>(failure.GetIOCTLReturnCode());
    std::string reason = describeReadFailure(failure);
    if (!noted)
        reason = "controller " + std::to_string(id) + " (" + what + "): " + reason;
    return {id, static_cast<uint32_t>(failure.GetIOCTLReturnCode()), std::move(reason)};
}

void addUnreadControllers(ConfigView& view, const std::vector<ControllerReadFailure>& unread) {
    for (const ControllerReadFailure& failed : unread)
        view.markUnread({failed.controller, failed.error, describeControllerFailure(failed)});
}

// Uses the controller number as the index, which is why addLibraryFacts fills ports from 0 upwards
// without gaps.
std::optional<unsigned> ConfigView::portOf(int32_t id) const {
    // The sign is tested before the cast, so that only a number from zero up is compared with the
    // size.
    if (id < 0 || static_cast<size_t>(id) >= ports.size())
        return std::nullopt;
    return ports[static_cast<size_t>(id)];
}

// Gives either a complete view or nothing: after a failure no half-read controllers reach the
// caller, and error says what was wrong. On success error is left untouched.
std::optional<ConfigView> parseConfigView(const std::string& document, std::string& error) {
    if (document.size() > INT_MAX) {
        error = "the configuration document is too large";
        return std::nullopt;
    }
    // No network, no entities from outside: the text is the library's, its values the devices'.
    const std::optional<XmlElement> root = parseXml(document);
    if (!root) {
        error = "the configuration document does not parse as XML";
        return std::nullopt;
    }
    if (!isElement(*root, "System")) {
        error = "the configuration document has no System element";
        return std::nullopt;
    }
    try {
        ConfigView view;
        // A System element without any Controller is not an error; it gives a view with no
        // controllers.
        for (const XmlElement& child : root->children) {
            if (isElement(child, "Controller"))
                view.controllers.push_back(readController(child));
        }
        return view;
    } catch (const ParseError& e) {
        // The message already names the element and the attribute, so only the kind of document is
        // put in front.
        error = std::string("the configuration document: ") + e.what();
        return std::nullopt;
    }
}

void markSmartReports(ControllerView& controller, const EventLogView& log) {
    for (const EventView& event : log.events) {
        // A drive's own report names its bus and target; the firmware's report of a disk of
        // its RAID configuration (member or hot spare) names its physical disk number.
        const bool ofDevice =
            event.code == code::kEventDeviceStatusChange && event.reason == code::kDeviceReasonSmartData;
        const bool ofPhysDisk =
            event.code == code::kEventRaidStatusChange && event.reason == code::kRaidReasonSmartData;
        if (!ofDevice && !ofPhysDisk)
            continue;
        const std::optional<int32_t> bus = event.number("Bus");
        const std::optional<int32_t> target = event.number("TargetID");
        const std::optional<int32_t> physDisk = event.number("PhysDiskNum");
        for (DiskView& disk : controller.disks) {
            if (ofDevice ? bus == disk.channel && target == disk.device
                         : physDisk == disk.physDiskNum && disk.physDiskNum != code::kNoPhysDisk)
                disk.smartEvent = true;
        }
    }
}

// What the controller's progress reports, from its volumes' own: the first whose resync runs,
// else the first volume's, else none.
ProgressView controllerProgress(const ControllerView& controller) {
    const VolumeView* first = nullptr;
    for (const VolumeView& volume : controller.volumes) {
        if (!volume.progress)
            continue;
        if (volume.progress->resyncing())
            return *volume.progress;
        if (first == nullptr)
            first = &volume;
    }
    if (first != nullptr)
        return *first->progress;
    return ProgressView{code::kNoLogicalDrive, 0, code::kProgressNotRunning, 0};
}

Ret addLibraryFacts(IRLib& lib, ConfigView& view, bool readEvents) {
    Ret failed(RetCode::kSuccess);
    const auto keepFailure = [&](const Ret& ret) {
        if (ret.GetReturnCode() == RetCode::kDriverFailed && failed.GetReturnCode() == RetCode::kSuccess)
            failed = ret;
    };
    int count = 0;
    const Ret counted = lib.getControllerCount(count);
    keepFailure(counted);
    if (counted.GetReturnCode() == RetCode::kSuccess)
        view.registryCount = count;
    // The configuration read numbered the registry's ports in this process.
    int32_t numbers = std::max(view.registryCount, 0);
    for (const ControllerView& controller : view.controllers) numbers = std::max(numbers, controller.id + 1);
    view.ports.clear();
    for (int32_t id = 0; id < numbers; ++id) {
        uint32_t port = 0;
        const Ret asked = lib.getControllerPort(Addr(static_cast<uint32_t>(id)), port);
        keepFailure(asked);
        view.ports.push_back(port);
    }
    std::vector<UnreadControllerView> unreadProgress;
    for (ControllerView& controller : view.controllers) {
        if (readEvents)
            readSmartReports(lib, controller);
        // Each logical drive's own progress: one RAID volume page and one progress request per
        // volume, none for a controller without volumes.
        bool known = true;
        for (VolumeView& volume : controller.volumes) {
            if (!volume.hasLogicalDrive())
                continue;
            Progress progress;
            const Ret asked = lib.getLogicalDriveProgress(
                Addr(static_cast<uint32_t>(controller.id), static_cast<uint32_t>(volume.arrayID),
                     static_cast<uint32_t>(volume.logicalDriveID), Addr::kNone, Addr::kNone),
                progress);
            if (asked.GetReturnCode() == RetCode::kDriverFailed) {
                unreadProgress.push_back(unreadFor(controller.id, "the progress of " + volume.address(), asked));
                break;
            }
            if (asked.GetReturnCode() != RetCode::kSuccess) {
                known = false;
                continue;
            }
            volume.progress =
                ProgressView{progress.getLogicalDrive(), progress.getType(), progress.getStatus(), progress.getPercent()};
        }
        if (known)
            controller.progress = controllerProgress(controller);
    }
    // The driver could not hand over a progress: the controller's state is not known whole.
    for (UnreadControllerView& progressless : unreadProgress) view.markUnread(std::move(progressless));
    return failed;
}

// The order of the tests decides. A disk in state 8 that a volume lists is a member; without a
// volume but with physical disk number 3 it is left over; with number 255 it is failed. Moving the
// state tests up would take failed members out of their volume.
DiskRole diskRole(const ControllerView& controller, const DiskView& disk) {
    if (volumeOf(controller, disk))
        return DiskRole::kMember;
    if (disk.state == code::kDiskHotSpare || disk.state == code::kDiskFailedHotSpare)
        return DiskRole::kHotSpare;
    if (disk.state == code::kDiskFree)
        return DiskRole::kFree;
    // Tested after the spare and free states, so only a disk that is neither can count as left
    // over.
    if (disk.physDiskNum != code::kNoPhysDisk)
        return DiskRole::kLeftOver;
    return DiskRole::kFailed;
}

// The words also go into the JSON output as "role", so changing one changes what scripts read.
std::string diskRoleName(DiskRole role) {
    switch (role) {
        case DiskRole::kMember:
            return "member";
        case DiskRole::kHotSpare:
            return "hot spare";
        case DiskRole::kFree:
            return "free";
        case DiskRole::kLeftOver:
            return "left over";
        case DiskRole::kFailed:
            return "failed";
    }
    // No enumerator handled above gets here; it gives a value outside them some text and the
    // function a return on every path.
    return "?";
}

// Searches the member lists of all volumes, since a disk holds no link to its volume. If more than
// one volume lists the disk, the first is returned.
const VolumeView* volumeOf(const ControllerView& controller, const DiskView& disk) {
    for (const VolumeView& volume : controller.volumes) {
        for (const MemberView& member : volume.members) {
            if (sameDisk(member, disk))
                return &volume;
        }
    }
    return nullptr;
}

// A megabyte here is 1048576 bytes. 70007 of them are 73407660032 bytes, which gives "73.4 GB
// (68.4 GiB)": the first figure divides by a thousand million, the second by 1073741824.
std::string sizeText(int64_t megabytes) {
    // Converted before the multiplication, so that a very large size cannot overflow 64-bit
    // integer arithmetic.
    const double bytes = static_cast<double>(megabytes) * 1048576.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f GB (%.1f GiB)", bytes / 1e9, bytes / 1073741824.0);
    return text;
}

}  // namespace kelpra::tool
