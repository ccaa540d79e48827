/*
 * Defines the lab's subcommands for CLI11 and reads duration texts. defineLab binds the options of
 * all subcommands to one LabOptions; when a leaf subcommand is chosen, its callback writes a name
 * into options.action, and runLab picks the operation by that string. Sizes, INQUIRY texts and
 * durations pass validators during the parse, so a bad one is refused before runLab is reached.
 * durationRefusal is the one reader of durations: the validator takes its message, and
 * parseDuration only asks whether that message is empty.
 */
#include "tools/lab/LabCommands.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <limits>
#include <nlohmann/json.hpp>

namespace kelpra::tool::lab {
namespace {

// Runs once the command line has been parsed: names the action that was chosen.
CLI::App* action(CLI::App& parent, const char* name, const char* summary, LabOptions& options,
                 const std::string& actionName) {
    // The callback runs during the parse, after this function has returned: it holds its own copy
    // of actionName but refers to options, which must therefore outlive the parse.
    CLI::App* sub = parent.add_subcommand(name, summary);
    sub->callback([&options, actionName] { options.action = actionName; });
    return sub;
}

CLI::Validator durationCheck() {
    return CLI::Validator(
        [](std::string& text) {
            // The number is thrown away: the option keeps the text as typed, and runLab reads it
            // again.
            long long ms = 0;
            return durationRefusal(text, ms);
        },
        "", "DURATION");
}

// An INQUIRY text goes into the lab file, which is JSON: UTF-8 only.
CLI::Validator utf8Check() {
    return CLI::Validator(
        [](std::string& text) {
            // Building the JSON string does not look at the bytes; dump() does, and throws where
            // they are not UTF-8. Its text is not needed, only whether it throws.
            try {
                (void)nlohmann::json(text).dump();
                return std::string();
            } catch (const nlohmann::json::exception&) {
                return std::string("not valid UTF-8");
            }
        },
        "", "UTF8");
}

// A capacity in megabytes: a whole number from 1 on. CLI11 takes an empty value; an empty
// size is a mistake, not the default.
CLI::Validator sizeCheck() {
    return CLI::Validator(
        [](std::string& text) {
            if (text.empty())
                return std::string("the size is empty; leave --size out for the default");
            // At most 15 digits keeps the number within what stoull can hold, so it cannot throw;
            // it is called only once the text is known to be digits. "0" and "000" pass the digit
            // test and fail the comparison with 0.
            const bool digits = text.size() <= 15 && text.find_first_not_of("0123456789") == std::string::npos;
            return digits && std::stoull(text) > 0 ? std::string()
                                                   : "'" + text + "' is not a number of megabytes (1 or more)";
        },
        "", "MB");
}

}  // namespace

// Reads number and unit pairs from left to right and adds them up: "2h30m" is 2 * 3600000 + 30 *
// 60000 = 9000000. Units may come in any order and may repeat.
std::string durationRefusal(const std::string& text, long long& milliseconds) {
    // 100 years of 366 days: 3162240000000 ms.
    constexpr long long kLongest = 100LL * 366 * 24 * 3600 * 1000;  // a century, as the lab's clock keeps
    const std::string notOne = "'" + text + "' is not a duration (such as 90s, 10m, 2h30m, 1d)";
    const std::string tooLong = "'" + text + "' is longer than the lab's clock goes (a century at most)";
    long long total = 0;
    size_t at = 0;
    if (text.empty())
        return notOne;
    bool overflow = false;
    while (at < text.size()) {
        long long number = 0;
        const size_t start = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            // Past a century the number only grows: its digits are still read, so that a
            // duration too long is told from one that is no duration.
            if (!overflow)
                number = number * 10 + (text[at] - '0');
            // Before each digit is added the number is at most kLongest, so ten times it plus 9
            // still fits a long long. Once overflow is set it stays set, and the number is no
            // longer used.
            overflow = overflow || number > kLongest;
            ++at;
        }
        // No digit where a number must begin: this refuses "h", "-5s" and the space in "1h 30m".
        if (at == start)
            return notOne;
        size_t unitEnd = at;
        while (unitEnd < text.size() && std::isalpha(static_cast<unsigned char>(text[unitEnd]))) ++unitEnd;
        const std::string unit = text.substr(at, unitEnd - at);
        at = unitEnd;
        long long scale = 0;
        // A number without a unit counts as seconds only when it is the whole text: "90" is 90 s,
        // while "1h30" and "1.5h" are refused.
        if (unit == "ms")
            scale = 1;
        else if (unit == "s" || (unit.empty() && at == text.size() && start == 0))
            scale = 1000;
        else if (unit == "m")
            scale = 60 * 1000;
        else if (unit == "h")
            scale = 3600 * 1000;
        else if (unit == "d")
            scale = 24 * 3600 * 1000;
        else
            return notOne;
        // Dividing the room that is left avoids a product that could overflow; total never exceeds
        // kLongest, so the room is never negative. "36600d" fits exactly, "36600d1ms" is too long.
        // The loop goes on after an overflow, so "99999d5x" is still answered as no duration.
        if (overflow || number > (kLongest - total) / scale)
            overflow = true;
        else
            total += number * scale;
    }
    if (overflow)
        return tooLong;
    // Written only on success: a refused text leaves the caller's value as it was.
    milliseconds = total;
    return "";
}

bool parseDuration(const std::string& text, long long& milliseconds) {
    return durationRefusal(text, milliseconds).empty();
}

void defineLab(CLI::App& lab, LabOptions& o) {
    lab.require_subcommand(1);
    lab.footer(
        "The lab is the machine that --machine or KELPRA_MACHINE names; it must keep its state in a file\n"
        "(lab init makes one). DISK is a device address (adapter:channel:device), CONTROLLER an adapter number.\n"
        "Exit status: 0 done, 1 the lab refused the change, 2 the command line was not understood or the\n"
        "machine is no lab that keeps its state in a file.");

    CLI::App* init = action(lab, "init", "Make a lab file from the built-in lab or a topology", o, "init");
    init->add_option("FILE", o.file, "The lab file to make (it must not exist)")->required();
    init->add_option("--from", o.from, "The topology to start from (default: the built-in lab)")->type_name("TOPOLOGY");

    // The name is both the word on the command line and the action that runLab and onDisk compare
    // with, so a new entry needs its branch there too.
    const struct {
        const char* name;
        const char* summary;
    } disks[] = {
        {"fail", "A disk fails: it answers nothing, its volume degrades, a hot spare takes over"},
        {"pull", "A disk leaves the bus: the controller answers as for a removed device"},
        {"smart-trip", "A disk predicts a failure (SMART)"},
    };
    for (const auto& d : disks)
        action(lab, d.name, d.summary, o, d.name)->add_option("DISK", o.address, "The disk (adapter:channel:device)")->required();

    CLI::App* insert = action(lab, "insert", "A disk is put on the bus; in a missing member's place it is rebuilt", o,
                              "insert");
    insert->add_option("DISK", o.address, "Where (adapter:channel:device)")->required();
    // Kept as text; left empty when the option is not given, which onDisk takes as no size asked
    // for.
    insert->add_option("--size", o.size, "Capacity in megabytes (default 36 GB)")->type_name("MB")->check(sizeCheck());
    insert->add_option("--vendor", o.vendor, "INQUIRY vendor")->check(utf8Check());
    insert->add_option("--product", o.product, "INQUIRY product")->check(utf8Check());
    insert->add_option("--serial", o.serial, "INQUIRY serial number")->check(utf8Check());

    action(lab, "silence", "A controller's driver stops answering", o, "silence")
        ->add_option("CONTROLLER", o.address, "The adapter number")
        ->required();
    action(lab, "answer", "A controller's driver answers again", o, "answer")
        ->add_option("CONTROLLER", o.address, "The adapter number")
        ->required();

    CLI::App* fault = lab.add_subcommand("fault", "Faults the driver or firmware answers with");
    fault->require_subcommand(1);
    // The action carries the group's name as well, since runLab sends everything that begins with
    // "fault " to onFaults.
    action(*fault, "add", "Add a fault, given as the faults key's fields (docs/emulator.md)", o, "fault add")
        ->add_option("FIELD", o.fields, "KEY=VALUE, such as kind=driverError port=1 nth=3")
        ->required();
    action(*fault, "list", "The faults in force", o, "fault list");
    action(*fault, "clear", "Remove every fault", o, "fault clear");

    CLI::App* clock = lab.add_subcommand("clock", "The lab's clock");
    clock->require_subcommand(1);
    action(*clock, "advance", "Move the clock on: resyncs and rebuilds go on", o, "clock advance")
        ->add_option("DURATION", o.duration, "Such as 90s, 10m, 2h30m, 1d")
        ->required()
        ->check(durationCheck());

    action(lab, "show", "The lab's state as the firmware holds it", o, "show");
}

}  // namespace kelpra::tool::lab
