/*
 * Creates, deletes and initializes RAID volumes, and words the questions that name what would be
 * lost. Creation parses the checked arguments, works out the size, calls the library and then
 * reads the configuration afresh to find the volume by its members. The other operations go
 * through one helper that makes a single library call on the address. The questions rely on the
 * session's document view instead, and come back empty when there is nothing to describe. The
 * fact-building helpers are shared, so volumes and disks are worded alike in each question.
 */
#include "tools/cli/RaidCommands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <climits>

#include "ops/IRLib.h"
#include "tools/cli/CommandOptions.h"
#include "tools/console/Address.h"
#include "tools/console/Size.h"
#include "tools/view/Codes.h"
#include "tools/view/ConfigJson.h"
#include "tools/view/RetText.h"
#include "tools/view/StatusText.h"

namespace kelpra::tool {
namespace {

constexpr uint32_t kRaid1 = code::kRaid1;
constexpr uint32_t kRaid1E = code::kRaid1E;

// Uses the parser that runCreate calls again on the same text, which is why the result can be
// dereferenced there. The parser's own error becomes the message.
CLI::Validator sizeCheck() {
    return CLI::Validator(
        [](std::string& text) {
            std::string error;
            return parseSize(text, error) ? std::string() : error;
        },
        "", "SIZE");
}

// The members' controller and disks, as the document shows them (the address check has found
// each one a hard drive).
std::vector<const DiskView*> memberDisks(Session& session) {
    // The pointers lead into the session's view and are good only as long as it is. Disks keep the
    // order of the command line, and one that is not found is left out, not stored as null.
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
    // With no disks the minimum below would stay at INT64_MAX, so this case is answered first.
    if (disks.empty())
        return 0;
    int64_t smallest = INT64_MAX;
    for (const DiskView* disk : disks) smallest = std::min<int64_t>(smallest, disk->sizeMB);
    // The smallest disk limits every member. With the smallest at 1000 MiB, two disks allow 1000
    // and three allow 1000 * 3 / 2 = 1500. A negative size is raised to 0 before the cast, which
    // would otherwise turn it into a huge number.
    const uint64_t fits = static_cast<uint64_t>(std::max<int64_t>(smallest, 0)) * disks.size() / 2;
    return std::min(fits, kLargestSizeMiB);
}

// The volume the new logical drive became: the one of exactly these members, read afresh,
// with its controller in `controller`.
std::optional<VolumeView> createdVolume(Session& session, const Addr& adapter, ControllerView& found) {
    // The session's document view is not used here, since the new volume has to be looked for in a
    // configuration read after the creation.
    std::string document;
    if (!succeeded(readConfiguration(session.lib, document)))
        return std::nullopt;
    std::string error;
    const std::optional<ConfigView> view = parseConfigView(document, error);
    const ControllerView* controller =
        view ? view->findController(static_cast<int32_t>(adapter.getAdapterID())) : nullptr;
    if (!controller)
        return std::nullopt;
    // Both lists are sorted before they are compared, so neither the order on the command line nor
    // the controller's own matters: 0:0:2 0:0:1 matches a volume listing 0:0:1 first. The
    // arguments are copied to keep their order for other uses.
    std::vector<std::string> wanted = session.args.devices;
    std::sort(wanted.begin(), wanted.end());
    for (const VolumeView& volume : controller->volumes) {
        std::vector<std::string> have;
        for (const MemberView& m : volume.members)
            have.push_back(std::to_string(volume.adapter) + ":" + std::to_string(m.channel) + ":" +
                           std::to_string(m.device));
        std::sort(have.begin(), have.end());
        // An array without a logical drive is passed over even if its members match, as it cannot
        // be the drive just created.
        if (volume.hasLogicalDrive() && have == wanted) {
            // `view` ends with this function, so the controller and the volume are handed back as
            // copies, not pointers.
            found = *controller;
            return volume;
        }
    }
    return std::nullopt;
}

// A member disk that holds something a new volume overwrites: a partition table, or a place
// in RAID. Empty for a free disk with neither.
std::string diskHolds(const ControllerView& controller, const DiskView& disk) {
    // The findings add up: a disk with a GPT table that is also a volume member is listed with
    // both. The result is empty only when no table is flagged and the role is free, and
    // confirmCreate takes that as nothing to ask about.
    std::vector<std::string> things;
    if (disk.osPartition)
        things.emplace_back("an OS partition table");
    if (disk.gptPartition)
        things.emplace_back("a GPT partition table");
    const DiskRole role = diskRole(controller, disk);
    // A member is named by its volume, which tells the reader more than the role; other roles that
    // are not free, such as a spare, go by their role name.
    if (role == DiskRole::kMember)
        things.push_back("member of " + volumeOf(controller, disk)->address());
    else if (role != DiskRole::kFree)
        things.push_back(diskRoleName(role));
    return listWords(things);
}

// "0:0:3 (VX73LP serial 3LM0B004: an OS partition table)"
std::string diskNamed(const DiskView& disk, const std::string& holds) {
    // Model and serial may each be missing. The space and the colon are added only where there is
    // text before them, so a disk with neither reads "0:0:3 (an OS partition table)".
    std::string name = disk.model;
    if (!disk.serialNumber.empty())
        name += (name.empty() ? "" : " ") + std::string("serial ") + disk.serialNumber;
    return disk.address() + " (" + name + (name.empty() ? "" : ": ") + holds + ")";
}

// "0:0:0 serial 3KS0A001 and 0:0:1 serial 3KS0A002": what tells the disks apart whatever
// their position.
std::string memberWords(const ControllerView& controller, const VolumeView& volume) {
    std::vector<std::string> words;
    for (const MemberView& m : volume.members) {
        // The two kNone parts stay unset, so the address names a disk by adapter, channel and
        // device alone.
        const Addr address(static_cast<uint32_t>(volume.adapter), Addr::kNone, Addr::kNone,
                           static_cast<uint32_t>(m.channel), static_cast<uint32_t>(m.device));
        const DiskView* disk = controller.findDisk(address);
        std::string word =
            std::to_string(volume.adapter) + ":" + std::to_string(m.channel) + ":" + std::to_string(m.device);
        // A member can be listed in the volume while the controller shows no such disk. It stays
        // in the list with a note, so that the question still counts every member.
        if (!disk)
            word += " (not answering)";
        else if (!disk->serialNumber.empty())
            word += " serial " + disk->serialNumber;
        words.push_back(word);
    }
    return listWords(words);
}

// "array 0/0 (RAID 1, 36.7 GB (34.2 GiB), optimal, members ...)"; the address alone when
// nothing answers there.
std::string volumeWords(Session& session, const char* kind) {
    const Addr address = addressOf(session.args.address);
    const ConfigView& view = documentView(session);
    const ControllerView* controller = view.findController(static_cast<int32_t>(address.getAdapterID()));
    const VolumeView* volume = controller ? controller->findVolume(address) : nullptr;
    std::string text = std::string(kind) + " " + session.args.address;
    // volumeFacts dereferences the controller, which is known to exist here because `volume` was
    // found through it.
    if (volume)
        text += " (" + volumeFacts(*controller, *volume) + ")";
    return text;
}

bool nothingThere(Session& session) {
    // missingObject describes what is absent, so text from it means the address leads to nothing.
    // The confirmations test this first and then ask no question.
    return !missingObject(documentView(session), addressOf(session.args.address)).empty();
}

// A command that runs one operation on its address, and says so: "deleted array 0/0".
Outcome onAddress(Session& session, Ret (IRLib::*operation)(Addr), const std::string& said) {
    // The member pointer limits this helper to library operations that take one address and return
    // a Ret. `said` has to read well with the address put after it.
    return done((session.lib.*operation)(addressOf(session.args.address)), said + " " + session.args.address);
}

}  // namespace

void defineCreate(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "ADAPTER", kAdapterForm);
    sub.add_option("DEVICE", args.devices, "Member disks (adapter:channel:device)")
        ->required()
        ->type_name("")
        ->check(addressCheck(kDeviceForm));
    // "1e" and "11" are two names for the same level and letter case is ignored. runCreate tests
    // only for "1", so another level added here would be created as 1E unless that test changes
    // too.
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
        // Each disk is compared with those before it, as addresses and not as text. For 0:0:1
        // 0:0:2 0:0:1 the third matches the first and parsing stops with an error. This waits for
        // the end of parsing because it needs the full list.
        for (size_t i = 0; i < args.devices.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (addressOf(args.devices[i]) == addressOf(args.devices[j]))
                    throw CLI::ValidationError("DEVICE",
                                               "'" + args.devices[i] + "' is named twice; each member disk once");
            }
        }
    });
}

Outcome runCreate(Session& session) {
    const Arguments& args = session.args;
    AddrCollection members;
    for (const std::string& device : args.devices) members.add(addressOf(device));
    const uint32_t level = args.level == "1" ? kRaid1 : kRaid1E;
    std::string error;
    const SizeRequest request = *parseSize(args.size, error);
    // "max" is worked out from the disks in the session's document; a stated size is passed on as
    // it was parsed, and it is left to the library to judge it against the members.
    const uint64_t size = request.max ? largestSize(memberDisks(session)) : request.mib;
    const Addr adapter = addressOf(args.address);
    Outcome outcome;
    // Set before the call, so that a failed creation is marked as one too.
    outcome.creating = true;
    outcome.ret = session.lib.createLogicalDrive(adapter, level, members, static_cast<uint32_t>(size), 0);
    if (!succeeded(outcome.ret))
        return outcome;
    const std::string what = "a RAID " + std::string(level == kRaid1 ? "1" : "1E") + " logical drive of " +
                             std::to_string(size) + " MiB on adapter " + args.address;
    ControllerView controller;
    const std::optional<VolumeView> volume = createdVolume(session, adapter, controller);
    if (!volume) {
        // The library reported success, so this is a shortfall and not a failure: the text says
        // both that the drive was created and that it could not be found afterwards.
        outcome.shortfall = "created " + what + ", but the configuration read afterwards does not show it";
        return outcome;
    }
    std::string memberWords;
    for (const MemberView& m : volume->members)
        memberWords +=
            " " + std::to_string(volume->adapter) + ":" + std::to_string(m.channel) + ":" + std::to_string(m.device);
    // Level, size and state come from the volume as read back, so the size shown may differ from
    // the one requested.
    outcome.text = "created logical drive " + volume->address() + " (array " + volume->arrayAddress() +
                   "): " + volume->levelName() + ", " + std::to_string(volume->dataSpaceMB) + " MiB, " +
                   volume->stateName() + ", members" + memberWords;
    outcome.data = nlohmann::ordered_json{{"address", volume->address()}, {"volume", volumeJson(controller, *volume)}};
    return outcome;
}

std::string confirmCreate(Session& session) {
    const ConfigView& view = documentView(session);
    std::vector<std::string> named;
    for (const DiskView* disk : memberDisks(session)) {
        // The disk was found through a controller of this same view, so looking up its adapter
        // number again finds one.
        const ControllerView& controller = *view.findController(disk->adapter);
        const std::string holds = diskHolds(controller, *disk);
        if (!holds.empty())
            named.push_back(diskNamed(*disk, holds));
    }
    // Disks with nothing on them are not named, and if that is all of them the question is empty.
    if (named.empty())
        return "";
    return "Create a logical drive over " + listWords(named) + "? What is on " + (named.size() == 1 ? "it" : "them") +
           " is lost.";
}

void defineArray(CLI::App& sub, Arguments& args) { addAddress(sub, args, "ARRAY", kArrayForm); }

void defineLogical(CLI::App& sub, Arguments& args) { addAddress(sub, args, "LOGICAL", kLogicalForm); }

// This and the operations below return the library's answer without reading the configuration
// again, unlike runCreate.
Outcome runDeleteArray(Session& session) { return onAddress(session, &IRLib::deleteArray, "deleted array"); }

Outcome runDeleteLogicalDrive(Session& session) {
    return onAddress(session, &IRLib::deleteLogicalDrive, "deleted logical drive");
}

Outcome runInitialize(Session& session) {
    return onAddress(session, &IRLib::initializeLogicalDrive, "initialized logical drive");
}

Outcome runSynchronize(Session& session) {
    return onAddress(session, &IRLib::synchronizeLogicalDrive, "synchronizing logical drive");
}

Outcome runResetConfig(Session& session) {
    return onAddress(session, &IRLib::resetAdapterRaidConfig, "reset the RAID configuration of adapter");
}

Outcome runDeleteAllArrays(Session& session) {
    return onAddress(session, &IRLib::deleteAllArrays, "deleted every array of adapter");
}

// An array without a logical drive has no level, state or members worth naming, so only its size
// is given, as in "empty, 36.7 GB (34.2 GiB)".
std::string volumeFacts(const ControllerView& controller, const VolumeView& volume) {
    if (!volume.hasLogicalDrive())
        return "empty, " + sizeText(volume.arraySizeMB);
    return volume.levelName() + ", " + sizeText(volume.dataSpaceMB) + ", " + volume.stateName() + ", members " +
           memberWords(controller, volume);
}

std::string confirmDeleteArray(Session& session) {
    // Asked first because volumeWords would still give the bare address of something that is not
    // there, and the question would then be about nothing.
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

// Three questions share this text: reset, delete all arrays and set-defective. Empty text means
// the document has no such controller, whereas a controller without volumes still gets words,
// "controller 0 (no volumes)", so the question is asked for it.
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
    return "controller " + session.args.address + " (volume" + (volumes.size() == 1 ? " " : "s ") + listWords(volumes) +
           ")";
}

// The empty result is passed on, as wrapping it would give a question that names no controller.
std::string confirmResetConfig(Session& session) {
    const std::string words = adapterWords(session);
    return words.empty() ? "" : "Reset the RAID configuration of " + words + "? Every volume is lost.";
}

std::string confirmDeleteAllArrays(Session& session) {
    const std::string words = adapterWords(session);
    return words.empty() ? "" : "Delete every array of " + words + "? Their data is lost.";
}

}  // namespace kelpra::tool
