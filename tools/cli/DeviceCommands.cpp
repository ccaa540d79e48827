/*
 * Carries out requests on one address: a disk state, a drive's write cache or the identify signal.
 * A single table of state names serves the parser, the validator, the completion words and the
 * result text, so these agree on what set-state takes. The validators run first and the run and
 * confirm functions dereference the parsed state on the strength of that. Only the confirmation
 * looks at the configuration document, to say what the disk is before it is failed or removed.
 */
#include "tools/cli/DeviceCommands.h"

#include <CLI/CLI.hpp>

#include "ops/IRLib.h"
#include "tools/cli/CommandOptions.h"
#include "tools/console/Address.h"
#include "tools/console/Numbers.h"
#include "tools/view/Codes.h"
#include "tools/view/StatusText.h"

namespace kelpra::tool {
namespace {

// Device states that set-state takes by name.
struct StateName {
    // Both the word accepted on the command line and the one printed in the result.
    const char* name;
    int32_t state;
};

// The completion words come from this table in this order, but the STATE help and the message in
// stateCheck spell out names and numbers by hand and must be changed along with it.
constexpr StateName kStateNames[] = {
    {"hotspare", code::kDiskHotSpare}, {"online", code::kDiskOnline}, {"fail", code::kDiskFailed},
    {"remove", code::kDiskRemoved},    {"release", code::kDiskFree},
};

// identifyPhysicalDrive's modes: a hard drive stops on 1, a logical drive or an adapter
// on 3 (or 4); 0 starts all of them.
constexpr int kIdentifyOn = 0;
constexpr int kIdentifyDriveOff = 1;
constexpr int kIdentifyGroupOff = 3;

// A state set-state takes, by name or by number; the library knows no other.
std::optional<int32_t> stateByName(const std::string& text) {
    // Text that is no number leaves `number` empty, and an empty optional equals no state, so only
    // the name can match then. "hotspare" and "133" both give 133, while a number outside the
    // table gives nullopt.
    const std::optional<int32_t> number = parseSigned32(text);
    for (const StateName& entry : kStateNames) {
        if (text == entry.name || number == entry.state)
            return entry.state;
    }
    return std::nullopt;
}

// The number of "remove", by which confirmSetState chooses its wording.
constexpr int32_t kStateRemoved = 0;

const char* stateName(int32_t state) {
    for (const StateName& entry : kStateNames) {
        if (state == entry.state)
            return entry.name;
    }
    return nullptr;
}

// Named for the completion script, which offers the words after "words:".
CLI::Validator stateCheck() {
    std::string words;
    // Builds "hotspare online fail remove release", with a space before every word but the first;
    // the numbers are accepted too but not offered.
    for (const StateName& entry : kStateNames) words += (words.empty() ? "" : " ") + std::string(entry.name);
    return CLI::Validator(
        [](std::string& text) {
            return stateByName(text) ? std::string()
                                     : "'" + text + "' is not a state set-state takes: hotspare (133), online (137), "
                                                    "fail (8), remove (0) or release (129)";
        },
        "", "words:" + words);
}

std::string writeCacheText(int32_t value) {
    // "fixed" in the tables; a sentence here, as the answer to a question.
    return value == code::kWriteCacheFixed ? "not changeable" : decodeCode(CodeSet::kWriteCache, value);
}

}  // namespace

void defineSetState(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "DEVICE", kDeviceForm);
    sub.add_option("STATE", args.value, "hotspare (133), online (137), fail (8), remove (0) or release (129), by name or number")
        ->required()
        ->type_name("")
        ->check(stateCheck());
}

Outcome runSetState(Session& session) {
    // stateCheck ran the same lookup on this text, so there is a value to dereference.
    const int32_t state = *stateByName(session.args.value);
    const char* name = stateName(state);
    // The state is not read back, hence "asked for" and not a claim that the device is now in it.
    return done(session.lib.setPhysicalDeviceState(addressOf(session.args.address), state),
                "device " + session.args.address + " asked for state " + std::to_string(state) +
                    (name ? std::string(" (") + name + ")" : ""));
}

void defineWriteCache(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "DEVICE", kDeviceForm);
    addChoice(sub, args, "SWITCH", {"on", "off", "show"});
}

Outcome runWriteCache(Session& session) {
    const Addr device = addressOf(session.args.address);
    if (session.args.value == "show") {
        // One return value carries both the success of the query and the setting itself; the text
        // gets it in words and the data as the bare number.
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
    // Switching off depends on the kind of address: 0:0:3 sends 1, while a logical drive or an
    // adapter sends 3. Switching on sends 0 for all three kinds.
    if (!on)
        mode = address.getType() == AddrType::DEVICE ? kIdentifyDriveOff : kIdentifyGroupOff;
    return done(session.lib.identifyPhysicalDrive(address, mode),
                "identify " + session.args.address + " switched " + session.args.value);
}

std::string confirmSetState(Session& session) {
    const int32_t state = *stateByName(session.args.value);
    // These states return before the document is asked for, so they need no configuration to go
    // ahead.
    if (state == code::kDiskHotSpare || state == code::kDiskOnline || state == code::kDiskFree)
        return "";
    const Addr address = addressOf(session.args.address);
    const ConfigView& view = documentView(session);
    const ControllerView* controller = view.findController(static_cast<int32_t>(address.getAdapterID()));
    const DiskView* disk = controller ? controller->findDisk(address) : nullptr;
    // A disk the document does not show cannot be described, so no question is made for it.
    if (!disk)
        return "";
    std::string role = diskRoleName(diskRole(*controller, *disk));
    // For a member, the volume's address and state replace the general role name, since they show
    // what failing or removing the disk would affect.
    if (const VolumeView* volume = volumeOf(*controller, *disk))
        role = "member of " + volume->address() + ", " + volume->stateName();
    if (!disk->serialNumber.empty())
        role = "serial " + disk->serialNumber + ", " + role;
    std::string target = "state " + std::to_string(state);
    // Each ending brings its own question mark, because the one for a failed disk goes on with a
    // second sentence.
    if (state == code::kDiskFailed)
        target = "failed? Its volume loses the disk.";
    else if (state == kStateRemoved)
        target = "removed from the RAID configuration?";
    else
        target += "?";
    return "Set disk " + session.args.address + " (" + role + ") to " + target;
}

}  // namespace kelpra::tool
