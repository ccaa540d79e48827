/*
 * Holds the tool's subcommands as a constant table that pairs a function declaring the arguments
 * with one that carries out the operation. The declaring functions bind options to fields of a
 * shared Arguments and attach validators, so parsing both fills and checks the text. The run
 * functions convert that text again, call the library through the Session and pack its return
 * code, a line of text and sometimes JSON data into an Outcome. Those conversions rely on the
 * validators, so a check and its conversion must go through the same parser. Texts are built
 * without looking at the return code, which is left to the caller.
 */
#include "tools/Commands.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "lib/RaidLib.h"
#include "tools/Address.h"
#include "tools/CheckCommand.h"
#include "tools/ConfigText.h"
#include "tools/MetricsCommand.h"
#include "tools/Numbers.h"

namespace kelpra::tool {
namespace {

// Device states that set-state takes by name.
struct StateName {
    const char* name;
    int32_t state;
};

// Serves both directions: stateByName searches by name and stateName by number, each taking the
// first match. Names and numbers must therefore both stay unique.
constexpr StateName kStateNames[] = {
    {"hotspare", 133}, {"online", 137}, {"fail", 8}, {"remove", 0}, {"release", 129},
};

// The write cache values a hard drive reports.
constexpr int32_t kWriteCacheOn = 4;
constexpr int32_t kWriteCacheOff = 0;
constexpr int32_t kWriteCacheFixed = 2;

// identifyPhysicalDrive's modes: a hard drive stops on 1, a logical drive or an adapter
// on 3 (or 4); 0 starts all of them.
constexpr int kIdentifyOn = 0;
constexpr int kIdentifyDriveOff = 1;
constexpr int kIdentifyGroupOff = 3;

// The numbers createLogicalDrive receives; 11 is also accepted on the command line as a spelling
// of 1e.
constexpr uint32_t kRaid1 = 1;
constexpr uint32_t kRaid1E = 11;

// Names are tried first, with exact case; other text must be a number, so "fail" and "8" both give
// 8. An empty result means that neither form fits.
std::optional<int32_t> stateByName(const std::string& text) {
    for (const StateName& entry : kStateNames) {
        if (text == entry.name)
            return entry.state;
    }
    return parseSigned32(text);
}

// Returns null for a number that has no name, so callers must test the result before putting it
// into a string.
const char* stateName(int32_t state) {
    for (const StateName& entry : kStateNames) {
        if (state == entry.state)
            return entry.name;
    }
    return nullptr;
}

// The argument checks run while the command line is parsed, so that a bad argument is a
// usage error before the library is touched.
CLI::Validator addressCheck(unsigned forms) {
    // CLI11 takes an empty string as acceptance and other text as the error to show. The mask is
    // captured by value because the validator is called after this function has returned.
    return CLI::Validator(
        [forms](std::string& text) {
            std::string error;
            return parseAddress(text, forms, error) ? std::string() : error;
        },
        "", "ADDRESS");
}

// Accepts exactly what stateByName accepts, which is what lets runSetState dereference the same
// call's result without a test.
CLI::Validator stateCheck() {
    return CLI::Validator(
        [](std::string& text) {
            return stateByName(text)
                       ? std::string()
                       : "'" + text + "' is not a state (hotspare, online, fail, remove, release or a number)";
        },
        "", "STATE");
}

// Pairs with the unchecked parseSigned32 dereferences in runSetInitiatorId and
// runSetTransferSpeed.
CLI::Validator signedCheck() {
    return CLI::Validator(
        [](std::string& text) {
            return parseSigned32(text) ? std::string() : "'" + text + "' is not a decimal number";
        },
        "", "NUMBER");
}

// Must call the parser with the same second argument as runCreate, or a size could pass here and
// give no value there.
CLI::Validator sizeCheck() {
    return CLI::Validator(
        [](std::string& text) {
            return parseUnsigned32(text, false) ? std::string()
                                                : "'" + text + "' is not a size in megabytes (0 to 4294967295)";
        },
        "", "MB");
}

// The argument was checked while parsing, so it has the form asked for.
Addr addressOf(const std::string& text) {
    std::string error;
    // No mask of forms is passed, because the option's own check has already narrowed the form;
    // one helper can so serve adapters, channels, arrays, logical drives and devices.
    std::optional<Addr> address = parseAddress(text, error);
    // Reached only if an option was declared without addressCheck, which is a programming error
    // and not the user's, hence logic_error.
    if (!address)
        throw std::logic_error("unchecked address " + text);
    return *address;
}

// A name without leading dashes makes a positional argument in CLI11, and positionals are filled
// in the order they are added, so the calls in a define function fix the order on the command
// line. The option keeps a reference to args.address, so args must outlive the parsing. The same
// mask drives the help text and the check, which keeps the two in agreement.
void addAddress(CLI::App& sub, Arguments& args, const char* name, unsigned forms) {
    sub.add_option(name, args.address, "Address of " + describeForms(forms))
        ->required()
        ->type_name("")
        ->check(addressCheck(forms));
}

// The match is case-sensitive, so the run functions can compare args.value with the listed words
// directly; "ON" is refused during parsing.
void addChoice(CLI::App& sub, Arguments& args, const char* name, std::vector<std::string> choices) {
    sub.add_option(name, args.value)->required()->type_name("")->check(CLI::IsMember(std::move(choices)));
}

// Leaves data null, creating false and exitStatus unset; commands that need them fill them in
// afterwards.
Outcome done(Ret ret, std::string text) {
    Outcome outcome;
    outcome.ret = ret;
    outcome.text = std::move(text);
    return outcome;
}

// --- Reading ---

Outcome runCount(Session& session) {
    // Starts at 0 because the text and data are built from it even if the call fails without
    // setting it.
    int count = 0;
    const Ret ret = session.lib.getControllerCount(count);
    Outcome outcome = done(ret, std::to_string(count));
    outcome.data = count;
    return outcome;
}

void defineConfig(CLI::App& sub, Arguments& args) { sub.add_flag("--pretty", args.pretty, "Indent the document"); }

// Makes no library call: the document was read before the command, so the return code is a default
// one.
Outcome runConfig(Session& session) {
    Outcome outcome = done(Ret(), session.document);
    if (session.args.pretty) {
        std::optional<std::string> indented = indentDocument(session.document);
        if (!indented)
            throw std::runtime_error("the configuration document does not parse as XML; run without --pretty");
        outcome.text = std::move(*indented);
    }
    // Taken from the text after any indenting, so --pretty affects the JSON string as well.
    outcome.data = outcome.text;
    return outcome;
}

void defineAdapter(CLI::App& sub, Arguments& args) { addAddress(sub, args, "ADAPTER", kAdapterForm); }

Outcome runProgress(Session& session) {
    Progress progress;
    // The text stays empty here because the order in which arguments are evaluated is not fixed: a
    // text built in this same call could read progress before the library has filled it.
    Outcome outcome = done(session.lib.getControllerProgress(addressOf(session.args.address), progress), "");
    outcome.text = "logicalDrive=" + std::to_string(progress.getLogicalDrive()) +
                   " type=" + std::to_string(progress.getType()) + " status=" + std::to_string(progress.getStatus()) +
                   " percent=" + std::to_string(progress.getPercent());
    // A list of pairs that each begin with a string becomes a JSON object, and ordered_json keeps
    // the keys in this order.
    outcome.data = {{"logicalDrive", progress.getLogicalDrive()},
                    {"type", progress.getType()},
                    {"status", progress.getStatus()},
                    {"percent", progress.getPercent()}};
    return outcome;
}

Outcome runDriverVersion(Session& session) {
    // The library may replace the buffer; whatever the pointer holds afterwards is ours.
    char* buffer = static_cast<char*>(std::malloc(1));
    if (!buffer)
        return done(Ret(RetCode::kNoMemory), "");
    // Gives the library a terminated empty string, so the version reads as empty if the call
    // writes nothing.
    buffer[0] = '\0';
    Ret ret = session.lib.getDeviceDriverVersion(addressOf(session.args.address), &buffer);
    // Copies the text before the buffer is freed. A null pointer counts as an empty version, and
    // free accepts null.
    std::string version = buffer ? buffer : "";
    std::free(buffer);
    Outcome outcome = done(ret, version);
    outcome.data = version;
    return outcome;
}

Outcome runEvents(Session& session) {
    std::string events;
    const Ret ret = session.lib.getEvents(addressOf(session.args.address), events);
    Outcome outcome = done(ret, events);
    outcome.data = events;
    return outcome;
}

// The name has no validator, so whatever is typed reaches supportsMethod and is answered with yes
// or no instead of a usage error.
void defineSupports(CLI::App& sub, Arguments& args) {
    sub.add_option("NAME", args.value, "Operation name, such as getEvents")->required()->type_name("");
}

Outcome runSupports(Session& session) {
    const bool supported = session.lib.supportsMethod(session.args.value.c_str());
    // "no" is an answer and not a failure, so it travels in the text and data while the return
    // code stays a default one.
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
    // Safe to dereference only because stateCheck ran the same function on this text during
    // parsing.
    const int32_t state = *stateByName(session.args.value);
    // Looked up from the number and not from what was typed, so "137" and "online" both report
    // "state 137 (online)".
    const char* name = stateName(state);
    return done(session.lib.setPhysicalDeviceState(addressOf(session.args.address), state),
                "device " + session.args.address + " asked for state " + std::to_string(state) +
                    (name ? std::string(" (") + name + ")" : ""));
}

void defineWriteCache(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "DEVICE", kDeviceForm);
    addChoice(sub, args, "SWITCH", {"on", "off", "show"});
}

// An unlisted value stays visible in the text: 7 gives "unknown (7)".
std::string writeCacheText(int32_t value) {
    switch (value) {
        case kWriteCacheOn:
            return "on";
        case kWriteCacheOff:
            return "off";
        case kWriteCacheFixed:
            return "not changeable";
        default:
            return "unknown (" + std::to_string(value) + ")";
    }
}

Outcome runWriteCache(Session& session) {
    const Addr device = addressOf(session.args.address);
    if (session.args.value == "show") {
        // The answer is the return value itself, with no separate output argument. It is
        // translated whether or not the call succeeded, so a failure code also passes through
        // writeCacheText.
        const Ret ret = session.lib.getHardDriveWriteCacheEnable(device);
        Outcome outcome = done(ret, writeCacheText(ret.GetSignedReturnValue()));
        outcome.data = ret.GetSignedReturnValue();
        return outcome;
    }
    // addChoice admits on, off and show, and show has already returned, so a value other than "on"
    // is "off" here.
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
    // Starting needs no distinction, but stopping depends on the address: "off" sends 1 for a
    // device and 3 otherwise. The second case stands for logical drives and adapters only, because
    // defineIdentify admits no other forms; a form added there needs a decision here too.
    int mode = kIdentifyOn;
    if (!on)
        mode = address.getType() == AddrType::DEVICE ? kIdentifyDriveOff : kIdentifyGroupOff;
    return done(session.lib.identifyPhysicalDrive(address, mode),
                "identify " + session.args.address + " switched " + session.args.value);
}

// --- Arrays and logical drives ---

void defineCreate(CLI::App& sub, Arguments& args) {
    // Comes before DEVICE because that option fills a vector and takes the positionals that
    // follow; with the order reversed, the adapter's address would be tested as a device.
    addAddress(sub, args, "ADAPTER", kAdapterForm);
    // CLI11 applies the check to each element, so runCreate can convert every member without
    // testing it.
    sub.add_option("DEVICE", args.devices, "Member disks (adapter:channel:device)")
        ->required()
        ->type_name("")
        ->check(addressCheck(kDeviceForm));
    sub.add_option("--level", args.level, "RAID level: 1 (mirror) or 1e (11)")
        ->required()
        ->type_name("LEVEL")
        ->check(CLI::IsMember({"1", "1e", "11"}, CLI::ignore_case));
    sub.add_option("--size", args.size, "Size of the logical drive in megabytes")
        ->required()
        ->type_name("MB")
        ->check(sizeCheck());
}

Outcome runCreate(Session& session) {
    const Arguments& args = session.args;
    AddrCollection members;
    for (const std::string& device : args.devices) members.add(addressOf(device));
    // The check lets through 1, 1e and 11 in either case, so whatever is not "1" means 1E: "1e",
    // "1E" and "11" all give 11.
    const uint32_t level = args.level == "1" ? kRaid1 : kRaid1E;
    const uint32_t size = *parseUnsigned32(args.size, false);
    Outcome outcome = done(session.lib.createLogicalDrive(addressOf(args.address), level, members, size, 0),
                           "created a RAID " + std::string(level == kRaid1 ? "1" : "1E") + " logical drive of " +
                               std::to_string(size) + " MB on adapter " + args.address);
    // Set whatever the result, since it matters only when the call was refused.
    outcome.creating = true;
    return outcome;
}

// The mask admits arrays alone, so a logical drive's address given to delete-array is a usage
// error and never reaches the library.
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
    // The library takes a flag that is true for unattended, so "attended" is passed as false.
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

// Shared by the initiator id and transfer speed commands. The check proves only that the value is
// a signed 32-bit number; whether it suits the channel is left to the library.
void defineChannelNumber(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "CHANNEL", kChannelForm);
    sub.add_option("VALUE", args.value, "Decimal number")->required()->type_name("")->check(signedCheck());
}

Outcome runSetInitiatorId(Session& session) {
    const int32_t id = *parseSigned32(session.args.value);
    return done(session.lib.setAdapterChannelInitID(addressOf(session.args.address), id),
                "initiator id of channel " + session.args.address + " set to " + session.args.value);
}

Outcome runSetTransferSpeed(Session& session) {
    const int32_t speed = *parseSigned32(session.args.value);
    return done(session.lib.setDeviceTransferSpeed(addressOf(session.args.address), speed),
                "transfer speed of channel " + session.args.address + " set to " + session.args.value);
}

// Gives count, which takes no arguments, a function for its define entry, so that the pointer is
// not null.
void defineNothing(CLI::App&, Arguments&) {}

// Entries follow the field order of Command: name, summary, define, run, readsMachineItself,
// usageStatus. Rows that stop after run get false and 2; check sets both, and metrics sets the
// flag but keeps status 2. A field inserted in the middle of Command would shift these values.
constexpr Command kCommands[] = {
    {"count", "Number of IR controllers", defineNothing, runCount},
    {"config", "The configuration document (XML)", defineConfig, runConfig},
    {"progress", "Progress of the adapter's background operation", defineAdapter, runProgress},
    {"driver-version", "Version of the adapter's driver", defineAdapter, runDriverVersion},
    {"events", "The adapter's event log (XML)", defineAdapter, runEvents},
    {"supports", "Whether the library implements an operation", defineSupports, runSupports},
    {"set-state", "Change a device's state", defineSetState, runSetState},
    {"write-cache", "Switch or show a hard drive's write cache", defineWriteCache, runWriteCache},
    {"identify", "Make a drive, a logical drive's disks or an adapter's disks identify themselves", defineIdentify,
     runIdentify},
    {"create", "Create a logical drive (and its array) from free disks", defineCreate, runCreate},
    {"delete-array", "Delete an array", defineArray, runDeleteArray},
    {"delete-logical-drive", "Delete a logical drive", defineLogical, runDeleteLogicalDrive},
    {"initialize", "Clear the start of a logical drive", defineLogical, runInitialize},
    {"synchronize", "Synchronize a logical drive", defineLogical, runSynchronize},
    {"attendance", "Set whether the adapter pauses on errors (attended) or not", defineAttendance, runAttendance},
    {"reset-config", "Reset the adapter's RAID configuration", defineAdapter, runResetConfig},
    {"set-defective", "Mark the adapter defective", defineAdapter, runSetDefective},
    {"delete-all-arrays", "Delete every array of the adapter", defineAdapter, runDeleteAllArrays},
    {"set-initiator-id", "Set a channel's initiator id", defineChannelNumber, runSetInitiatorId},
    {"set-transfer-speed", "Set a channel's transfer speed", defineChannelNumber, runSetTransferSpeed},
    {"check", "Health for monitoring systems: one status line, exit 0 OK to 3 UNKNOWN", defineCheck, runCheck, true, 3},
    {"metrics", "The machine's state in the Prometheus text format", defineMetrics, runMetrics, true},
};

}  // namespace

// The span refers to an array with static storage, so callers may keep it for the life of the
// program.
std::span<const Command> commands() { return kCommands; }

}  // namespace kelpra::tool
