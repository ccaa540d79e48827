// The lab's subcommands over the emulated machine: each finds the lab file and asks the
// emulator for the change (emulator/Hardware.h), which makes it by the firmware's rules.
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "emulator/Emulator.h"
#include "emulator/Hardware.h"
#include "emulator/StateText.h"
#include "emulator/Topology.h"
#include "tools/console/Address.h"
#include "tools/lab/LabCommands.h"

namespace kelpra::tool::lab {
namespace {

using emu::EmulatedMachine;
using emu::MachineState;

LabAnswer done(const std::string& text) { return {0, text + "\n", ""}; }
// Exit status 1. The ending promises an unchanged lab, so use this only where the change was not
// made.
LabAnswer refused(const std::string& why) { return {1, "", why + "; nothing was changed"}; }
LabAnswer unusable(const std::string& why) { return {2, "", why}; }

// Reads the file in binary, so that line ends arrive as they are stored. An empty file gives an
// empty text and true; when the file cannot be opened, `text` keeps what it held.
bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

// Starts from the built-in lab's text and replaces it when --from is given. A topology that cannot
// be read ends with status 2, a lab that cannot be made with status 1.
LabAnswer init(const LabOptions& o) {
    std::string text = emu::defaultLabText();
    if (!o.from.empty() && !readText(o.from, text))
        return unusable("cannot read the topology " + o.from);
    std::string error;
    if (!EmulatedMachine::createLab(o.file, text, o.from.empty() ? "the built-in lab" : o.from, error))
        return refused(error);
    return done("made the lab " + o.file + " from " + (o.from.empty() ? "the built-in lab" : o.from) +
                "; name it with --machine " + o.file + " or KELPRA_MACHINE=" + o.file);
}

// A disk's address: its controller and target. The emulated controllers have one bus.
bool diskAddress(const std::string& text, unsigned& controller, int& target, std::string& error) {
    const std::optional<Addr> address = parseAddress(text, kDeviceForm, error);
    if (!address)
        return false;
    // "0:1:3" is refused here rather than taken as target 3 of the only bus, since the channel is
    // not passed on.
    if (address->getChannelID() != 0) {
        error = "'" + text + "': a controller of the lab has one bus, channel 0";
        return false;
    }
    // Set only after all the checks: "0:0:3" gives controller 0 and target 3.
    controller = address->getAdapterID();
    target = static_cast<int>(address->getDeviceID());
    return true;
}

bool controllerNumber(const std::string& text, unsigned& controller, std::string& error) {
    const std::optional<Addr> address = parseAddress(text, kAdapterForm, error);
    if (address)
        controller = address->getAdapterID();
    return address.has_value();
}

// "kind=driverError" → {"kind": "driverError"}: texts stay texts (the faults key takes numbers
// as texts too), true and false are flags.
bool faultFields(const std::vector<std::string>& fields, nlohmann::json& fault, std::string& error) {
    fault = nlohmann::json::object();
    for (const std::string& field : fields) {
        // Split at the first equals sign: "a=b=c" is key "a" with the text "b=c", and "a=" is an
        // empty text. "=x" has no key and is refused.
        const size_t equals = field.find('=');
        if (equals == std::string::npos || equals == 0) {
            error = "'" + field + "' is not KEY=VALUE";
            return false;
        }
        const std::string key = field.substr(0, equals);
        const std::string value = field.substr(equals + 1);
        // Without this check the later value would silently replace the earlier one.
        if (fault.contains(key)) {
            error = "'" + key + "' is given twice";
            return false;
        }
        // Only these exact spellings become flags; "True" stays a text.
        if (value == "true" || value == "false")
            fault[key] = value == "true";
        else
            fault[key] = value;
    }
    return true;
}

// Runs `what` on the machine's state through changeHardware. An empty answer means the change was
// made and gives doneText; any other is the reason it was refused.
LabAnswer change(EmulatedMachine& machine, const std::function<std::string(MachineState&)>& what,
                 const std::string& doneText) {
    const std::string why = machine.changeHardware(what);
    return why.empty() ? done(doneText) : refused(why);
}

// Resolves the address first, then takes the branch of the action. Insert has no test of its own:
// it is what remains of the four actions runLab sends here, so a new disk action needs its branch
// before the device is described.
LabAnswer onDisk(EmulatedMachine& machine, const LabOptions& o) {
    unsigned controller = 0;
    int target = 0;
    std::string error;
    if (!diskAddress(o.address, controller, target, error))
        return unusable(error);
    const std::string disk = "disk " + o.address;
    if (o.action == "fail")
        return change(machine, [&](MachineState& s) { return emu::failDisk(s, controller, target); }, disk + " failed");
    if (o.action == "pull")
        return change(machine, [&](MachineState& s) { return emu::pullDisk(s, controller, target); },
                      disk + " pulled from the bus");
    if (o.action == "smart-trip")
        return change(machine, [&](MachineState& s) { return emu::tripSmart(s, controller, target); },
                      disk + " predicts a failure");
    // Only what was given on the command line becomes a key: for target 3 with no options this
    // stays {"target": 3, "type": "disk"}. The size goes in as text.
    nlohmann::json device = {{"target", target}, {"type", "disk"}};
    if (!o.size.empty())
        device["sizeMB"] = o.size;
    if (!o.vendor.empty())
        device["vendor"] = o.vendor;
    if (!o.product.empty())
        device["product"] = o.product;
    if (!o.serial.empty())
        device["serial"] = o.serial;
    // A disk the topology could not describe is a command line not understood, not a refusal.
    emu::Device described;
    // `described` serves only this check; insertDisk gets the JSON itself.
    if (!emu::deviceFromJson(device, described, error, "disk"))
        return unusable(error);
    return change(machine, [&](MachineState& s) { return emu::insertDisk(s, controller, device); }, disk + " put in");
}

LabAnswer onController(EmulatedMachine& machine, const LabOptions& o) {
    unsigned controller = 0;
    std::string error;
    if (!controllerNumber(o.address, controller, error))
        return unusable(error);
    // Silence and answer are one change with a flag: whatever is not "answer" stops the driver.
    const bool answers = o.action == "answer";
    return change(machine, [&](MachineState& s) { return emu::setAnswering(s, controller, answers); },
                  "controller " + o.address + (answers ? " answers again" : " does not answer any more"));
}

LabAnswer onFaults(EmulatedMachine& machine, const LabOptions& o) {
    if (o.action == "fault add") {
        nlohmann::json fault;
        std::string error;
        // Filled only to check the words; addFault gets the JSON. faultFromJson is reached only
        // when faultFields has taken every field.
        emu::Fault checked;
        // A fault the words do not describe is a usage error, found before the lab is touched.
        if (!faultFields(o.fields, fault, error) || !emu::faultFromJson(fault, checked, error, "fault"))
            return unusable(error);
        // The new fault's number depends on the state, which is at hand only inside the callback:
        // with two faults in force the new one is fault 3. It is used only when the change
        // succeeded.
        size_t number = 0;
        const std::string why = machine.changeHardware([&](MachineState& s) {
            number = s.faults.size() + 1;
            return emu::addFault(s, fault);
        });
        return why.empty() ? done("fault " + std::to_string(number) + " added") : refused(why);
    }
    if (o.action == "fault clear") {
        size_t cleared = 0;
        // The count has to be taken before the list is emptied. The callback refuses nothing, so
        // an empty list is answered with "0 faults cleared"; changeHardware's own answer is still
        // looked at.
        const std::string why = machine.changeHardware([&](MachineState& s) {
            cleared = s.faults.size();
            s.faults.clear();
            return std::string();
        });
        if (!why.empty())
            return refused(why);
        return done(cleared == 1 ? "1 fault cleared" : std::to_string(cleared) + " faults cleared");
    }
    // What remains is "fault list": it reads the state without a change and passes the text on as
    // it is, without the line end that done() adds.
    return {0, emu::describeFaults(machine.currentState()), ""};
}

}  // namespace

// The order of the tests matters: init needs no machine and must come before the topology is asked
// for, and the other actions go on only with a machine that has loaded and has a file for its
// state.
LabAnswer runLab(const LabOptions& o, const std::string& topology) {
    if (o.action == "init")
        return init(o);
    if (topology.empty())
        return unusable(
            "the built-in lab keeps no state: make a lab with 'kelpra lab init FILE' and name it with --machine FILE "
            "or KELPRA_MACHINE");
    std::string error;
    const std::shared_ptr<EmulatedMachine> machine = EmulatedMachine::fromFile(topology, error);
    if (!machine)
        return unusable("cannot load the lab: " + error);
    // This stands before the dispatch, so show and fault list are refused as well on a machine
    // without such a file, though they change nothing.
    if (machine->persistPath().empty())
        return unusable(topology +
                        " keeps no state in a file (\"stateFile\" or \"persist\"), so a change would last this "
                        "run only: make a lab with 'kelpra lab init FILE --from " +
                        topology + "'");
    if (o.action == "fail" || o.action == "pull" || o.action == "insert" || o.action == "smart-trip")
        return onDisk(*machine, o);
    if (o.action == "silence" || o.action == "answer")
        return onController(*machine, o);
    // rfind with position 0 looks only at the start of the text, so this is a test for the prefix.
    if (o.action.rfind("fault ", 0) == 0)
        return onFaults(*machine, o);
    if (o.action == "clock advance") {
        long long ms = 0;
        // The answer is not looked at: durationCheck has already refused, during the parse, what
        // this would refuse.
        parseDuration(o.duration, ms);
        // On false the lead shown is the one before the request; on success the state is read
        // again, so the answer names the new lead.
        if (!machine->advanceClock(ms))
            return refused("the lab's clock is " + emu::durationText(machine->currentState().clockAheadMs) +
                           " ahead of real time; " + emu::durationText(ms) + " more would pass the longest lead, " +
                           emu::durationText(emu::kLongestClockAheadMs));
        return done("the lab's clock moved on " + emu::durationText(ms) + "; it is " +
                    emu::durationText(machine->currentState().clockAheadMs) + " ahead of real time");
    }
    // Show is whatever action is left when none of the tests above took it.
    return {0, emu::describeMachine(machine->currentState()), ""};
}

}  // namespace kelpra::tool::lab
