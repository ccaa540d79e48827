#include "tools/cli/Commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>

#include "ops/IRLib.h"
#include "ops/OperationGroup.h"
#include "tools/console/Address.h"
#include "tools/cli/CheckCommand.h"
#include "tools/cli/CommandOptions.h"
#include "tools/console/Closest.h"
#include "tools/view/Codes.h"
#include "tools/view/ConfigJson.h"
#include "tools/xml/ConfigText.h"
#include "tools/cli/MetricsCommand.h"
#include "tools/console/Numbers.h"
#include "tools/console/Size.h"
#include "tools/cli/ReadableCommands.h"
#include "tools/view/RetText.h"
#include "tools/view/StatusText.h"

namespace kelpra::tool {
namespace {

// Device states that set-state takes by name.
struct StateName {
    const char* name;
    int32_t state;
};

constexpr StateName kStateNames[] = {
    {"hotspare", 133}, {"online", 137}, {"fail", 8}, {"remove", 0}, {"release", 129},
};


// identifyPhysicalDrive's modes: a hard drive stops on 1, a logical drive or an adapter
// on 3 (or 4); 0 starts all of them.
constexpr int kIdentifyOn = 0;
constexpr int kIdentifyDriveOff = 1;
constexpr int kIdentifyGroupOff = 3;

constexpr uint32_t kRaid1 = code::kRaid1;
constexpr uint32_t kRaid1E = code::kRaid1E;

std::optional<int32_t> stateByName(const std::string& text) {
    for (const StateName& entry : kStateNames) {
        if (text == entry.name)
            return entry.state;
    }
    return parseSigned32(text);
}

constexpr int32_t kStateRemoved = 0;

const char* stateName(int32_t state) {
    for (const StateName& entry : kStateNames) {
        if (state == entry.state)
            return entry.name;
    }
    return nullptr;
}

CLI::Validator stateCheck() {
    return CLI::Validator(
        [](std::string& text) {
            return stateByName(text)
                       ? std::string()
                       : "'" + text + "' is not a state (hotspare, online, fail, remove, release or a number)";
        },
        "", "STATE");
}

CLI::Validator signedCheck() {
    return CLI::Validator(
        [](std::string& text) {
            return parseSigned32(text) ? std::string() : "'" + text + "' is not a decimal number";
        },
        "", "NUMBER");
}

CLI::Validator sizeCheck() {
    return CLI::Validator(
        [](std::string& text) {
            std::string error;
            return parseSize(text, error) ? std::string() : error;
        },
        "", "SIZE");
}

void addChoice(CLI::App& sub, Arguments& args, const char* name, std::vector<std::string> choices) {
    sub.add_option(name, args.value)->required()->type_name("")->check(CLI::IsMember(std::move(choices)));
}

Outcome done(Ret ret, std::string text) {
    Outcome outcome;
    outcome.ret = ret;
    outcome.text = std::move(text);
    return outcome;
}

// --- Reading ---

Outcome runCount(Session& session) {
    int count = 0;
    const Ret ret = session.lib.getControllerCount(count);
    Outcome outcome = done(ret, std::to_string(count));
    outcome.data = count;
    return outcome;
}

void defineConfig(CLI::App& sub, Arguments& args) { sub.add_flag("--pretty", args.pretty, "Indent the document"); }

Outcome runConfig(Session& session) {
    Outcome outcome = done(Ret(), session.document);
    if (session.args.pretty) {
        std::optional<std::string> indented = indentDocument(session.document);
        if (!indented)
            throw std::runtime_error("the configuration document does not parse as XML; run without --pretty");
        outcome.text = std::move(*indented);
    }
    outcome.data = outcome.text;
    return outcome;
}

void defineAdapter(CLI::App& sub, Arguments& args) { addAddress(sub, args, "ADAPTER", kAdapterForm); }

Outcome runDriverVersion(Session& session) {
    // The library may replace the buffer; whatever the pointer holds afterwards is ours.
    char* buffer = static_cast<char*>(std::malloc(1));
    if (!buffer)
        return done(Ret(RetCode::kNoMemory), "");
    buffer[0] = '\0';
    Ret ret = session.lib.getDeviceDriverVersion(addressOf(session.args.address), &buffer);
    std::string version = buffer ? buffer : "";
    std::free(buffer);
    Outcome outcome = done(ret, version);
    outcome.data = version;
    return outcome;
}

// The library's operations, in the order of its interface.
const std::vector<std::string>& operationNames() {
    static const std::vector<std::string> names{
        "getControllerCount", "getControllerConfig", "getControllerProgress", "getDeviceDriverVersion",
        "setPhysicalDeviceState", "createLogicalDrive", "createAssignedHotSpare", "identifyPhysicalDrive",
        "deleteArray", "deleteLogicalDrive", "resetAdapterRaidConfig", "initializeLogicalDrive", "synchronizeArray",
        "synchronizeLogicalDrive", "setAdapterChannelInitID", "setDeviceTransferSpeed",
        "setHardDriveWriteCacheEnable", "getHardDriveWriteCacheEnable", "setAdapterDefective", "setAttendanceMode",
        "deleteAllArrays", "getEvents", "getSystem", "supportsMethod", "getName", "buildChildren", "setDebugMask",
        "unblockLogicalDrive", "enableBatteryBackupCache", "setHostConfigID", "setMergeGroupID", "setWritePolicy",
        "setPartnerConfigID", "setDataScrub", "hotSwapRebuild", "scanForDrives", "clearAdapterRaidConfig",
        "importConfiguration", "setStripeSize", "clearEventLog"};
    return names;
}

CLI::Validator operationCheck() {
    return CLI::Validator(
        [](std::string& text) {
            const std::vector<std::string>& names = operationNames();
            if (std::find(names.begin(), names.end(), text) != names.end())
                return std::string();
            std::string error = "'" + text + "' is not an operation of the library";
            if (std::optional<std::string> near = closestName(text, names))
                error += " (did you mean '" + *near + "'?)";
            error += "; the operations are:";
            for (const std::string& name : names) error += " " + name;
            return error;
        },
        "", "NAME");
}

void defineSupports(CLI::App& sub, Arguments& args) {
    sub.add_option("NAME", args.value, "Operation name, such as getEvents")
        ->required()
        ->type_name("")
        ->check(operationCheck());
}

Outcome runSupports(Session& session) {
    const bool supported = session.lib.supportsMethod(session.args.value.c_str());
    Outcome outcome = done(Ret(), supported ? "yes" : "no");
    outcome.data = supported;
    return outcome;
}

// --- Devices ---

void defineSetState(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "DEVICE", kDeviceForm);
    sub.add_option("STATE", args.value, "hotspare (133), online (137), fail (8), remove (0), release (129) or a number")
        ->required()
        ->type_name("")
        ->check(stateCheck());
}

Outcome runSetState(Session& session) {
    const int32_t state = *stateByName(session.args.value);
    const char* name = stateName(state);
    return done(session.lib.setPhysicalDeviceState(addressOf(session.args.address), state),
                "device " + session.args.address + " asked for state " + std::to_string(state) +
                    (name ? std::string(" (") + name + ")" : ""));
}

void defineWriteCache(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "DEVICE", kDeviceForm);
    addChoice(sub, args, "SWITCH", {"on", "off", "show"});
}

std::string writeCacheText(int32_t value) {
    // "fixed" in the tables; a sentence here, as the answer to a question.
    return value == code::kWriteCacheFixed ? "not changeable" : decodeCode(CodeSet::kWriteCache, value);
}

Outcome runWriteCache(Session& session) {
    const Addr device = addressOf(session.args.address);
    if (session.args.value == "show") {
        const Ret ret = session.lib.getHardDriveWriteCacheEnable(device);
        Outcome outcome = done(ret, writeCacheText(ret.GetSignedReturnValue()));
        outcome.data = ret.GetSignedReturnValue();
        return outcome;
    }
    const bool enable = session.args.value == "on";
    return done(session.lib.setHardDriveWriteCacheEnable(device, enable),
                "write cache of device " + session.args.address + " switched " + session.args.value);
}

void defineIdentify(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "ADDRESS", kDeviceForm | kLogicalForm | kAdapterForm);
    addChoice(sub, args, "SWITCH", {"on", "off"});
}

Outcome runIdentify(Session& session) {
    const Addr address = addressOf(session.args.address);
    const bool on = session.args.value == "on";
    int mode = kIdentifyOn;
    if (!on)
        mode = address.getType() == AddrType::DEVICE ? kIdentifyDriveOff : kIdentifyGroupOff;
    return done(session.lib.identifyPhysicalDrive(address, mode),
                "identify " + session.args.address + " switched " + session.args.value);
}

// --- Arrays and logical drives ---

void defineCreate(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "ADAPTER", kAdapterForm);
    sub.add_option("DEVICE", args.devices, "Member disks (adapter:channel:device)")
        ->required()
        ->type_name("")
        ->check(addressCheck(kDeviceForm));
    sub.add_option("--level", args.level, "RAID level: 1 (mirror) or 1e (11)")
        ->required()
        ->type_name("LEVEL")
        ->check(CLI::IsMember({"1", "1e", "11"}, CLI::ignore_case));
    sub.add_option("--size", args.size,
                   "Size of the logical drive: MiB (a bare number), a number with a unit (MB, GB, TB, MiB, GiB, TiB) "
                   "or max, the largest the members allow")
        ->required()
        ->type_name("SIZE")
        ->check(sizeCheck());
    // A disk named twice would reach the controller as two members; refuse it here.
    sub.parse_complete_callback([&args] {
        for (size_t i = 0; i < args.devices.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (addressOf(args.devices[i]) == addressOf(args.devices[j]))
                    throw CLI::ValidationError("DEVICE", "'" + args.devices[i] + "' is named twice; each member disk once");
            }
        }
    });
}

// The members' controller and disks, as the document shows them (the address check has found
// each one a hard drive).
std::vector<const DiskView*> memberDisks(Session& session) {
    const ConfigView& view = documentView(session);
    std::vector<const DiskView*> disks;
    for (const std::string& device : session.args.devices) {
        const Addr address = addressOf(device);
        const ControllerView* controller = view.findController(static_cast<int32_t>(address.getAdapterID()));
        if (const DiskView* disk = controller ? controller->findDisk(address) : nullptr)
            disks.push_back(disk);
    }
    return disks;
}

// The largest size the library takes for these members: each holds (size * 2) / count MiB,
// and the volume's sector count fits 32 bits.
uint64_t largestSize(const std::vector<const DiskView*>& disks) {
    if (disks.empty())
        return 0;
    int64_t smallest = INT64_MAX;
    for (const DiskView* disk : disks) smallest = std::min<int64_t>(smallest, disk->sizeMB);
    const uint64_t fits = static_cast<uint64_t>(std::max<int64_t>(smallest, 0)) * disks.size() / 2;
    return std::min(fits, kLargestSizeMiB);
}

// The volume the new logical drive became: the one of exactly these members, read afresh,
// with its controller in `controller`.
std::optional<VolumeView> createdVolume(Session& session, const Addr& adapter, ControllerView& found) {
    std::string document;
    if (!succeeded(readConfiguration(session.lib, document)))
        return std::nullopt;
    std::string error;
    const std::optional<ConfigView> view = parseConfigView(document, error);
    const ControllerView* controller =
        view ? view->findController(static_cast<int32_t>(adapter.getAdapterID())) : nullptr;
    if (!controller)
        return std::nullopt;
    std::vector<std::string> wanted = session.args.devices;
    std::sort(wanted.begin(), wanted.end());
    for (const VolumeView& volume : controller->volumes) {
        std::vector<std::string> have;
        for (const MemberView& m : volume.members)
            have.push_back(std::to_string(volume.adapter) + ":" + std::to_string(m.channel) + ":" +
                           std::to_string(m.device));
        std::sort(have.begin(), have.end());
        if (volume.hasLogicalDrive() && have == wanted) {
            found = *controller;
            return volume;
        }
    }
    return std::nullopt;
}

Outcome runCreate(Session& session) {
    const Arguments& args = session.args;
    AddrCollection members;
    for (const std::string& device : args.devices) members.add(addressOf(device));
    const uint32_t level = args.level == "1" ? kRaid1 : kRaid1E;
    std::string error;
    const SizeRequest request = *parseSize(args.size, error);
    const uint64_t size = request.max ? largestSize(memberDisks(session)) : request.mib;
    const Addr adapter = addressOf(args.address);
    Outcome outcome;
    outcome.creating = true;
    outcome.ret = session.lib.createLogicalDrive(adapter, level, members, static_cast<uint32_t>(size), 0);
    if (!succeeded(outcome.ret))
        return outcome;
    const std::string what = "a RAID " + std::string(level == kRaid1 ? "1" : "1E") + " logical drive of " +
                             std::to_string(size) + " MiB on adapter " + args.address;
    ControllerView controller;
    const std::optional<VolumeView> volume = createdVolume(session, adapter, controller);
    if (!volume) {
        outcome.shortfall = "created " + what + ", but the configuration read afterwards does not show it";
        return outcome;
    }
    std::string memberWords;
    for (const MemberView& m : volume->members)
        memberWords += " " + std::to_string(volume->adapter) + ":" + std::to_string(m.channel) + ":" +
                       std::to_string(m.device);
    outcome.text = "created logical drive " + volume->address() + " (array " + volume->arrayAddress() + "): " +
                   volume->levelName() + ", " + std::to_string(volume->dataSpaceMB) + " MiB, " + volume->stateName() +
                   ", members" + memberWords;
    outcome.data = nlohmann::ordered_json{{"address", volume->address()}, {"volume", volumeJson(controller, *volume)}};
    return outcome;
}

// A member disk that holds something a new volume overwrites: a partition table, or a place
// in RAID. Empty for a free disk with neither.
std::string diskHolds(const ControllerView& controller, const DiskView& disk) {
    std::vector<std::string> things;
    if (disk.osPartition)
        things.emplace_back("an OS partition table");
    if (disk.gptPartition)
        things.emplace_back("a GPT partition table");
    const DiskRole role = diskRole(controller, disk);
    if (role == DiskRole::kMember)
        things.push_back("member of " + volumeOf(controller, disk)->address());
    else if (role != DiskRole::kFree)
        things.push_back(diskRoleName(role));
    return listWords(things);
}

// "0:0:3 (VX73LP serial 3LM0B004: an OS partition table)"
std::string diskNamed(const DiskView& disk, const std::string& holds) {
    std::string name = disk.model;
    if (!disk.serialNumber.empty())
        name += (name.empty() ? "" : " ") + std::string("serial ") + disk.serialNumber;
    return disk.address() + " (" + name + (name.empty() ? "" : ": ") + holds + ")";
}

std::string confirmCreate(Session& session) {
    const ConfigView& view = documentView(session);
    std::vector<std::string> named;
    for (const DiskView* disk : memberDisks(session)) {
        const ControllerView& controller = *view.findController(disk->adapter);
        const std::string holds = diskHolds(controller, *disk);
        if (!holds.empty())
            named.push_back(diskNamed(*disk, holds));
    }
    if (named.empty())
        return "";
    return "Create a logical drive over " + listWords(named) + "? What is on " +
           (named.size() == 1 ? "it" : "them") + " is lost.";
}

void defineArray(CLI::App& sub, Arguments& args) { addAddress(sub, args, "ARRAY", kArrayForm); }

void defineLogical(CLI::App& sub, Arguments& args) { addAddress(sub, args, "LOGICAL", kLogicalForm); }

Outcome runDeleteArray(Session& session) {
    return done(session.lib.deleteArray(addressOf(session.args.address)), "deleted array " + session.args.address);
}

Outcome runDeleteLogicalDrive(Session& session) {
    return done(session.lib.deleteLogicalDrive(addressOf(session.args.address)),
                "deleted logical drive " + session.args.address);
}

Outcome runInitialize(Session& session) {
    return done(session.lib.initializeLogicalDrive(addressOf(session.args.address)),
                "initialized logical drive " + session.args.address);
}

Outcome runSynchronize(Session& session) {
    return done(session.lib.synchronizeLogicalDrive(addressOf(session.args.address)),
                "synchronizing logical drive " + session.args.address);
}

// --- Adapters and channels ---

void defineAttendance(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "ADAPTER", kAdapterForm);
    addChoice(sub, args, "MODE", {"attended", "unattended"});
}

Outcome runAttendance(Session& session) {
    const bool unattended = session.args.value == "unattended";
    return done(session.lib.setAttendanceMode(addressOf(session.args.address), unattended),
                "adapter " + session.args.address + " set " + session.args.value);
}

Outcome runResetConfig(Session& session) {
    return done(session.lib.resetAdapterRaidConfig(addressOf(session.args.address)),
                "reset the RAID configuration of adapter " + session.args.address);
}

Outcome runSetDefective(Session& session) {
    return done(session.lib.setAdapterDefective(addressOf(session.args.address)),
                "adapter " + session.args.address + " set defective");
}

Outcome runDeleteAllArrays(Session& session) {
    return done(session.lib.deleteAllArrays(addressOf(session.args.address)),
                "deleted every array of adapter " + session.args.address);
}

void defineChannelNumber(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "CHANNEL", kChannelForm);
    sub.add_option("VALUE", args.value, "Decimal number")->required()->type_name("")->check(signedCheck());
}

// The channel's value of `field` as the configuration shows it now, read afresh.
std::optional<int32_t> channelValueNow(Session& session, const Addr& address, int32_t ChannelView::*field) {
    std::string document;
    if (!succeeded(readConfiguration(session.lib, document)))
        return std::nullopt;
    std::string error;
    const std::optional<ConfigView> view = parseConfigView(document, error);
    if (!view)
        return std::nullopt;
    const ControllerView* controller = view->findController(static_cast<int32_t>(address.getAdapterID()));
    const ChannelView* channel = controller ? controller->findChannel(address) : nullptr;
    if (!channel)
        return std::nullopt;
    return channel->*field;
}

// The controller may accept a channel setting and keep its own: what it holds after decides.
Outcome channelSetting(Session& session, Ret ret, const char* what, int32_t ChannelView::*field) {
    const Addr address = addressOf(session.args.address);
    const std::string asked = session.args.value;
    Outcome outcome = done(ret, "");
    if (!succeeded(ret))
        return outcome;
    const std::optional<int32_t> now = channelValueNow(session, address, field);
    const std::string subject = std::string(what) + " of channel " + session.args.address;
    const bool carriedOut = now && std::to_string(*now) == asked;
    if (carriedOut)
        outcome.text = subject + " is " + asked;
    else if (now)
        outcome.shortfall = subject + " not changed: the controller accepted " + asked + " but keeps " +
                                std::to_string(*now);
    else
        outcome.shortfall = subject + ": the controller accepted " + asked +
                                " but the configuration read afterwards does not show the channel";
    outcome.data = nlohmann::ordered_json{{"asked", *parseSigned32(asked)},
                                          {"now", now ? nlohmann::ordered_json(*now) : nlohmann::ordered_json()},
                                          {"carriedOut", carriedOut}};
    return outcome;
}

Outcome runSetInitiatorId(Session& session) {
    const int32_t id = *parseSigned32(session.args.value);
    return channelSetting(session, session.lib.setAdapterChannelInitID(addressOf(session.args.address), id),
                          "initiator id", &ChannelView::initiatorID);
}

Outcome runSetTransferSpeed(Session& session) {
    const int32_t speed = *parseSigned32(session.args.value);
    return channelSetting(session, session.lib.setDeviceTransferSpeed(addressOf(session.args.address), speed),
                          "transfer speed", &ChannelView::transferSpeed);
}

// --- Confirmations ---

// "0:0:0 serial 3KS0A001 and 0:0:1 serial 3KS0A002": what tells the disks apart whatever
// their position.
std::string memberWords(const ControllerView& controller, const VolumeView& volume) {
    std::vector<std::string> words;
    for (const MemberView& m : volume.members) {
        const Addr address(static_cast<uint32_t>(volume.adapter), Addr::kNone, Addr::kNone,
                           static_cast<uint32_t>(m.channel), static_cast<uint32_t>(m.device));
        const DiskView* disk = controller.findDisk(address);
        std::string word = std::to_string(volume.adapter) + ":" + std::to_string(m.channel) + ":" + std::to_string(m.device);
        if (!disk)
            word += " (not answering)";
        else if (!disk->serialNumber.empty())
            word += " serial " + disk->serialNumber;
        words.push_back(word);
    }
    return listWords(words);
}

// "RAID 1, 36.7 GB (34.2 GiB), optimal, members 0:0:0 serial 3KS0A001 and 0:0:1 serial 3KS0A002"
std::string volumeFacts(const ControllerView& controller, const VolumeView& volume) {
    if (!volume.hasLogicalDrive())
        return "empty, " + sizeText(volume.arraySizeMB);
    return volume.levelName() + ", " + sizeText(volume.dataSpaceMB) + ", " + volume.stateName() + ", members " +
           memberWords(controller, volume);
}

// "array 0/0 (RAID 1, 36.7 GB (34.2 GiB), optimal, members ...)"; the address alone when
// nothing answers there.
std::string volumeWords(Session& session, const char* kind) {
    const Addr address = addressOf(session.args.address);
    const ConfigView& view = documentView(session);
    const ControllerView* controller = view.findController(static_cast<int32_t>(address.getAdapterID()));
    const VolumeView* volume = controller ? controller->findVolume(address) : nullptr;
    std::string text = std::string(kind) + " " + session.args.address;
    if (volume)
        text += " (" + volumeFacts(*controller, *volume) + ")";
    return text;
}

bool nothingThere(Session& session) {
    return !missingObject(documentView(session), addressOf(session.args.address)).empty();
}

std::string confirmDeleteArray(Session& session) {
    if (nothingThere(session))
        return "";
    return "Delete " + volumeWords(session, "array") + " and its logical drive? Their data is lost.";
}

std::string confirmDeleteLogicalDrive(Session& session) {
    if (nothingThere(session))
        return "";
    return "Delete " + volumeWords(session, "logical drive") + "? Its data is lost.";
}

std::string confirmInitialize(Session& session) {
    if (nothingThere(session))
        return "";
    return "Initialize " + volumeWords(session, "logical drive") + "? Its first sectors are cleared.";
}

// Making a hot spare, bringing a member online and releasing a spare lose nothing; a failed
// or removed disk, or a state the tool has no name for, may.
std::string confirmSetState(Session& session) {
    const int32_t state = *stateByName(session.args.value);
    if (state == code::kDiskHotSpare || state == code::kDiskOnline || state == code::kDiskFree)
        return "";
    const Addr address = addressOf(session.args.address);
    const ConfigView& view = documentView(session);
    const ControllerView* controller = view.findController(static_cast<int32_t>(address.getAdapterID()));
    const DiskView* disk = controller ? controller->findDisk(address) : nullptr;
    if (!disk)
        return "";
    std::string role = diskRoleName(diskRole(*controller, *disk));
    if (const VolumeView* volume = volumeOf(*controller, *disk))
        role = "member of " + volume->address() + ", " + volume->stateName();
    if (!disk->serialNumber.empty())
        role = "serial " + disk->serialNumber + ", " + role;
    std::string target = "state " + std::to_string(state);
    if (state == code::kDiskFailed)
        target = "failed? Its volume loses the disk.";
    else if (state == kStateRemoved)
        target = "removed from the RAID configuration?";
    else
        target += "?";
    return "Set disk " + session.args.address + " (" + role + ") to " + target;
}

// "controller 0 (volume 0/0/0: RAID 1, ..., members ...)"
std::string adapterWords(Session& session) {
    const Addr address = addressOf(session.args.address);
    const ControllerView* controller =
        documentView(session).findController(static_cast<int32_t>(address.getAdapterID()));
    if (!controller)
        return "";
    std::vector<std::string> volumes;
    for (const VolumeView& v : controller->volumes) volumes.push_back(v.address() + ": " + volumeFacts(*controller, v));
    if (volumes.empty())
        return "controller " + session.args.address + " (no volumes)";
    return "controller " + session.args.address + " (volume" + (volumes.size() == 1 ? " " : "s ") +
           listWords(volumes) + ")";
}

std::string confirmResetConfig(Session& session) {
    const std::string words = adapterWords(session);
    return words.empty() ? "" : "Reset the RAID configuration of " + words + "? Every volume is lost.";
}

std::string confirmDeleteAllArrays(Session& session) {
    const std::string words = adapterWords(session);
    return words.empty() ? "" : "Delete every array of " + words + "? Their data is lost.";
}

std::string confirmSetDefective(Session& session) {
    const std::string words = adapterWords(session);
    return words.empty() ? "" : "Mark " + words + " defective?";
}

void defineNothing(CLI::App&, Arguments&) {}

void defineLabCommand(CLI::App& sub, Arguments& args) { lab::defineLab(sub, args.lab); }

Outcome runLabCommand(Session& session) {
    const lab::LabAnswer answer = lab::runLab(session.args.lab, session.args.topology);
    Outcome outcome;
    outcome.exitStatus = answer.status;
    outcome.text = answer.out;
    outcome.message = answer.err;
    outcome.data = {{"command", "lab " + session.args.lab.action}, {"status", answer.status}};
    if (!answer.out.empty())
        outcome.data["text"] = answer.out;
    if (!answer.err.empty())
        outcome.data["error"] = answer.err;
    return outcome;
}

constexpr Command kCommands[] = {
    {"status", "Every controller, volume, disk, hot spare, tape and enclosure, in words", defineStatus, runStatus,
     nullptr, false, 2, false, nullptr, true},
    {"show", "One object with every attribute decoded", defineShow, runShow, nullptr, false, 2, false, nullptr, true},
    // The registry alone gives the count: no configuration read before it.
    {"count", "Number of IR controllers", defineNothing, runCount, nullptr, true},
    {"config", "The configuration document (XML)", defineConfig, runConfig},
    {"progress", "Progress of the adapter's background operation (--watch to follow it)", defineProgress,
     runProgress},
    {"driver-version", "Version of the adapter's driver", defineAdapter, runDriverVersion},
    {"events", "The adapter's event log, one row per event (--follow for new ones)", defineEvents, runEvents},
    {"supports", "Whether the library implements an operation", defineSupports, runSupports},
    {"set-state", "Change a device's state", defineSetState, runSetState, confirmSetState},
    {"write-cache", "Switch or show a hard drive's write cache", defineWriteCache, runWriteCache},
    {"identify", "Make a drive, a logical drive's disks or an adapter's disks identify themselves", defineIdentify,
     runIdentify},
    {"create", "Create a logical drive (and its array) from free disks", defineCreate, runCreate, confirmCreate},
    {"delete-array", "Delete an array", defineArray, runDeleteArray, confirmDeleteArray},
    {"delete-logical-drive", "Delete a logical drive", defineLogical, runDeleteLogicalDrive,
     confirmDeleteLogicalDrive},
    {"initialize", "Clear the start of a logical drive", defineLogical, runInitialize, confirmInitialize},
    {"synchronize", "Synchronize a logical drive", defineLogical, runSynchronize},
    {"attendance", "Set whether the adapter pauses on errors (attended) or not", defineAttendance, runAttendance},
    {"reset-config", "Reset the adapter's RAID configuration", defineAdapter, runResetConfig, confirmResetConfig},
    {"set-defective", "Mark the adapter defective", defineAdapter, runSetDefective, confirmSetDefective},
    {"delete-all-arrays", "Delete every array of the adapter", defineAdapter, runDeleteAllArrays,
     confirmDeleteAllArrays},
    {"set-initiator-id", "Set a channel's initiator id", defineChannelNumber, runSetInitiatorId},
    {"set-transfer-speed", "Set a channel's transfer speed", defineChannelNumber, runSetTransferSpeed},
    {"check", "Health for monitoring systems: one status line, exit 0 OK to 3 UNKNOWN", defineCheck, runCheck,
     nullptr, true, 3, false, checkUsageAnswer},
    {"metrics", "The machine's state in the Prometheus text format", defineMetrics, runMetrics, nullptr,
     true},
    {"lab", "Rehearse failures on a lab that keeps its state in a file (init, fail, pull, clock, ...)",
     defineLabCommand, runLabCommand, nullptr, true, 2, true},
};

// The subcommands whose device is a hard drive, as the library's operation needs.
bool takesHardDrive(const Command& command) {
    const std::string name = command.name;
    return name == "write-cache" || name == "identify" || name == "create";
}

}  // namespace

std::span<const Command> commands() { return kCommands; }

std::unique_ptr<OperationGroup> readingTogether(const Command& command, const Arguments& args) {
    static const std::set<std::string> reading = {"status", "show",     "count",   "config",
                                                  "progress", "driver-version", "events", "supports"};
    if (args.follow || args.watch || reading.count(command.name) == 0)
        return nullptr;
    return std::make_unique<OperationGroup>();
}

std::vector<std::string> splitMembers(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start)
            words.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return words;
}

std::string expectedMembersRefusal(const Command& command, Session& session) {
    const std::string name = command.name;
    if (name != "delete-array" && name != "delete-logical-drive" && name != "initialize")
        return "--expect-members goes with delete-array, delete-logical-drive and initialize, not " + name;
    const Addr address = addressOf(session.args.address);
    const ConfigView& view = documentView(session);
    const ControllerView* controller = view.findController(static_cast<int32_t>(address.getAdapterID()));
    const VolumeView* volume = controller ? controller->findVolume(address) : nullptr;
    if (!volume)
        return "";  // the address check says what exists
    std::vector<std::string> expected, found;
    for (const std::string& device : splitMembers(session.args.expectMembersText))
        expected.push_back(formatAddress(addressOf(device)));
    for (const MemberView& m : volume->members)
        found.push_back(std::to_string(volume->adapter) + ":" + std::to_string(m.channel) + ":" +
                        std::to_string(m.device));
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    if (expected == found)
        return "";
    return session.args.address + " now names volume " + volume->address() + " (" + volumeFacts(*controller, *volume) +
           "), not the volume of " + listWords(expected) + "; nothing was changed";
}

std::string addressRefusal(const Command& command, Session& session) {
    documentView(session);
    ConfigView& view = *session.view;
    const auto refusal = [&](const std::string& text, bool hardDrive) {
        const Addr address = addressOf(text);
        // A controller the registry lists but that did not answer is named as such.
        if (!view.findController(static_cast<int32_t>(address.getAdapterID())) && view.registryCount < 0) {
            int count = 0;
            if (succeeded(session.lib.getControllerCount(count)))
                view.registryCount = count;
        }
        std::string missing = missingObject(view, address);
        if (missing.empty() && hardDrive)
            missing = notAHardDrive(view, address);
        return missing;
    };
    if (!session.args.address.empty()) {
        if (std::string why = refusal(session.args.address, takesHardDrive(command)); !why.empty())
            return why;
    }
    for (const std::string& device : session.args.devices) {
        if (std::string why = refusal(device, true); !why.empty())
            return why;
    }
    return "";
}

Ret readConfiguration(IRLib& lib, std::string& document) {
    std::vector<ControllerReadFailure> unread;
    return readConfigurationOfEach(lib, document, unread);
}

const ConfigView& documentView(Session& session) {
    if (!session.view) {
        std::string error;
        session.view = parseConfigView(session.document, error);
        if (!session.view)
            throw std::runtime_error(error);
        addUnreadControllers(*session.view, session.unread);
    }
    return *session.view;
}

const ConfigView& configView(Session& session) {
    documentView(session);
    if (!session.viewHasFacts) {
        const Ret facts = addLibraryFacts(session.lib, *session.view);
        if (facts.GetReturnCode() != RetCode::kSuccess)
            throw std::runtime_error("reading the controller count and progress: " + describeReadFailure(facts));
        session.viewHasFacts = true;
    }
    return *session.view;
}

}  // namespace kelpra::tool
