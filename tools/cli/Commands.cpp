/*
 * Ties each subcommand's name to the functions that define, run and confirm it, and supplies the
 * checks and reads made around a run. The parsed configuration is shared through session.view:
 * documentView fills it from session.document on first use, and configView adds the library's
 * facts to that same object. addressRefusal and expectedMembersRefusal judge the command line's
 * addresses against it, and answer with a reason or with an empty string when they have no
 * objection.
 */
#include "tools/cli/Commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>

#include "ops/IRLib.h"
#include "ops/OperationGroup.h"
#include "tools/cli/CheckCommand.h"
#include "tools/cli/CommandOptions.h"
#include "tools/cli/ControllerCommands.h"
#include "tools/cli/DeviceCommands.h"
#include "tools/cli/MetricsCommand.h"
#include "tools/cli/RaidCommands.h"
#include "tools/cli/ReadableCommands.h"
#include "tools/console/Address.h"
#include "tools/view/RetText.h"
#include "tools/view/StatusText.h"

namespace kelpra::tool {
namespace {

void defineNothing(CLI::App&, Arguments&) {}

void defineLabCommand(CLI::App& sub, Arguments& args) { lab::defineLab(sub, args.lab); }

Outcome runLabCommand(Session& session) {
    const lab::LabAnswer answer = lab::runLab(session.args.lab, session.args.topology);
    Outcome outcome;
    // The lab's own status becomes the exit status, so outcome.ret keeps its default and the text
    // is printed even when the lab reports a failure.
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

// The values after the run function are positional, in the order of Command's fields:
// confirmation, readsMachineItself, usageStatus, loadsLabItself, usageAnswer, showsWhatWasRead. An
// entry that sets a late one spells out those before it, as status does to reach the last. A field
// inserted midway in Command means moving the values of these entries too.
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
    // Copied into a std::string so that == compares the text; on two const char* it would compare
    // pointers.
    const std::string name = command.name;
    return name == "write-cache" || name == "identify" || name == "create";
}

}  // namespace

std::span<const Command> commands() { return kCommands; }

std::unique_ptr<OperationGroup> readingTogether(const Command& command, const Arguments& args) {
    static const std::set<std::string> reading = {"status", "show",     "count",   "config",
                                                  "progress", "driver-version", "events", "supports"};
    // A follow or a watch polls for changes, which does not fit a group where one read serves the
    // next. So `events` gets a group and `events --follow` gets null.
    if (args.follow || args.watch || reading.count(command.name) == 0)
        return nullptr;
    return std::make_unique<OperationGroup>();
}

std::vector<std::string> splitMembers(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma, find gives npos and min turns it into the end of the text.
        // "0:0:0,,0:0:1" yields [0,5), then nothing at 6 where comma equals start, then [7,12);
        // start becomes 13, past the size of 12, and the loop ends. Empty text yields no words.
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
    // A volume is looked up only through a controller that was found, so past the null check below
    // both pointers can be dereferenced.
    const VolumeView* volume = controller ? controller->findVolume(address) : nullptr;
    if (!volume)
        return "";  // the address check says what exists
    std::vector<std::string> expected, found;
    // Parsing and formatting again gives each expected disk one spelling, which must match the
    // adapter:channel:device form built for the members below. Both lists are then sorted, so the
    // order typed does not matter, but the match is exact: a disk left out, added or named twice
    // makes them differ.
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
    // Called for its effect: it fills session.view, which is then taken directly because the
    // lambda writes registryCount and documentView returns a const reference.
    documentView(session);
    ConfigView& view = *session.view;
    const auto refusal = [&](const std::string& text, bool hardDrive) {
        const Addr address = addressOf(text);
        // A controller the registry lists but that did not answer is named as such.
        if (!view.findController(static_cast<int32_t>(address.getAdapterID())) && view.registryCount < 0) {
            // A negative registryCount means the count is not known yet. It is asked for only when
            // an address names a controller absent from the view, so other addresses cost no
            // library call; if the request fails, it stays negative and the next such address asks
            // again.
            int count = 0;
            if (succeeded(session.lib.getControllerCount(count)))
                view.registryCount = count;
        }
        std::string missing = missingObject(view, address);
        // An object that does not exist is reported as missing before its kind is questioned.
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
    // The list of failed controllers is dropped here; the caller has only the returned Ret and the
    // document without them.
    std::vector<ControllerReadFailure> unread;
    return readConfigurationOfEach(lib, document, unread);
}

const ConfigView& documentView(Session& session) {
    // Parsed once and kept, so a later change to session.document stays unseen until session.view
    // is reset. The unread controllers are added only right after a parse, never twice to one
    // view.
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
    // The flag is set only after success, so a call that threw tries again next time. It must be
    // cleared whenever session.view is replaced, or the new view would pass for one that has its
    // facts.
    if (!session.viewHasFacts) {
        const Ret facts = addLibraryFacts(session.lib, *session.view);
        if (facts.GetReturnCode() != RetCode::kSuccess)
            throw std::runtime_error("reading the controller count and progress: " + describeReadFailure(facts));
        session.viewHasFacts = true;
    }
    return *session.view;
}

}  // namespace kelpra::tool
