// kelpra: the library's operations from the command line.
//
// Every run creates the library object, reads the configuration (the operations work on the
// tree that reading builds), carries out one operation and reports its result: the data or
// a success line on standard output; on failure a one-line message on standard error and
// exit status 1. A command line that cannot be understood, a machine that cannot be loaded,
// and a destructive command that is not confirmed exit with status 2.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "ops/IRLib.h"
#include "ops/OperationGroup.h"
#include "tools/console/Address.h"
#include "tools/console/Closest.h"
#include "tools/view/Envelope.h"
#include "tools/cli/CommandOptions.h"
#include "tools/cli/Commands.h"
#include "tools/cli/Completion.h"
#include "tools/process/MachineOption.h"
#include "tools/console/Numbers.h"
#include "tools/view/RetText.h"
#include "tools/process/StandardOutput.h"
#include "tools/view/StatusText.h"
#include "tools/console/Terminal.h"
#include "tools/cli/Version.h"

namespace {

using namespace kelpra::tool;

constexpr int kExitUsage = 2;

struct GlobalOptions {
    std::string debugMask;
    bool json = false;
    bool yes = false;
    MachineChoice machine;
};

CLI::Validator maskCheck() {
    return CLI::Validator(
        [](std::string& text) {
            return parseUnsigned32(text, true) ? std::string()
                                               : "'" + text + "' is not a 32-bit mask (decimal or 0x hexadecimal)";
        },
        "", "MASK");
}

void printText(const std::string& text) {
    if (text.empty())
        return;
    writeOutput(text.back() == '\n' ? text : text + "\n");
}

// The end of every run: the JSON document with --json, the failure line on standard error.
// `who` names the failing command on standard error where it is more than the subcommand
// ("lab fail").
int finish(const RunAnswer& answer, bool json, bool oneLine = false, const std::string& who = "") {
    if (json)
        writeOutput(envelopeText(answer, oneLine));
    const std::string name = who.empty() ? answer.command : who;
    if (!answer.error.empty())
        std::cerr << "kelpra: " << (name.empty() ? "" : name + ": ") << answer.error << '\n';
    return answer.exit;
}

// `lines`: the run was asked to stream (--follow, --watch), so its documents are one a line
// even when it ends before it streams anything.
int report(const Command& command, const Outcome& outcome, bool json, const std::string& failure,
           bool lines = false) {
    const bool failed = !failure.empty();
    if (!json && !failed && !outcome.streamed)
        printText(outcome.text);
    // A stream has printed its data as it went; only its end, when it failed, is left to say.
    if (outcome.streamed && !failed)
        return EXIT_SUCCESS;
    RunAnswer answer{command.name, failed ? kExitFailed : EXIT_SUCCESS, failure, outcome.ret,
                     // What a change that was not carried out holds now is part of its answer.
                     (failed && outcome.shortfall.empty()) || outcome.streamed ? nlohmann::ordered_json()
                                                                                   : outcome.data};
    return finish(answer, json, outcome.streamed || lines);
}

// A command that decides its exit status prints its text (or its data) whatever the result.
int reportOwnStatus(const Command& command, const Outcome& outcome, bool json) {
    if (!json)
        printText(outcome.text);
    RunAnswer answer{command.name, *outcome.exitStatus, outcome.message, std::nullopt, outcome.data};
    return finish(answer, json);
}

// A command line that cannot be taken, a machine that cannot be loaded: the message, and for
// a subcommand that answers such a run in its own way (check: UNKNOWN) that answer.
int usageError(const Command* command, const std::string& message, bool json, const std::string& hint,
               const std::string& who = "", bool lines = false) {
    RunAnswer answer{command ? command->name : "", command ? command->usageStatus : kExitUsage, message,
                     std::nullopt, nullptr};
    if (command && command->usageAnswer) {
        const Outcome outcome = command->usageAnswer(message);
        answer.data = outcome.data;
        if (!json)
            printText(outcome.text);
    }
    const int status = finish(answer, json, lines, who);
    const std::string name = !who.empty() ? who : command ? command->name : "";
    if (!hint.empty())
        std::cerr << "kelpra: " << (name.empty() ? "" : name + ": ") << hint << '\n';
    return status;
}

// Asks on the terminal; without one only --yes confirms. False: the command must not run.
bool confirmed(const Command& command, Session& session, bool yes) {
    if (!command.confirmation || yes)
        return true;
    const std::string question = command.confirmation(session);
    if (question.empty())
        return true;
    if (!isTerminal(Stream::kInput)) {
        std::cerr << "kelpra: " << command.name << ": " << question << "\n"
                  << "kelpra: " << command.name << ": not confirmed (standard input is not a terminal); "
                  << "run with --yes to go ahead; nothing was changed\n";
        return false;
    }
    std::cerr << question << " [y/N] ";
    std::cerr.flush();
    const std::optional<std::string> answer = readInputLine();
    if (answer && (*answer == "y" || *answer == "Y" || *answer == "yes" || *answer == "YES"))
        return true;
    if (!answer)
        std::cerr << '\n';
    std::cerr << "kelpra: " << command.name << ": not confirmed; nothing was changed\n";
    return false;
}

// The controller left unread that keeps the command from running, or null: status and show
// run whatever was read; a command on one controller runs when that controller was read; any
// other command needs every controller.
const ControllerReadFailure* blockingFailure(const Command& command, const Session& session) {
    if (session.unread.empty() || command.showsWhatWasRead)
        return nullptr;
    std::string error;
    const std::optional<Addr> address =
        session.args.address.empty() ? std::nullopt : parseAddress(session.args.address, error);
    if (!address)
        return &session.unread.front();
    for (const ControllerReadFailure& failed : session.unread) {
        if (static_cast<uint32_t>(failed.controller) == address->getAdapterID())
            return &failed;
    }
    return nullptr;
}

// The failure line, naming what does exist when the address names nothing.
std::string failureText(Session& session, const Outcome& outcome) {
    if (!outcome.failure.empty())
        return outcome.failure;
    if (!outcome.refusal.empty())
        return outcome.refusal + " (return code " + std::to_string(outcome.ret.GetReturnCode()) + ")";
    std::string text = describeFailure(outcome.ret, outcome.creating);
    if (outcome.ret.GetReturnCode() != RetCode::kBadRequest || session.args.address.empty())
        return text;
    std::string error;
    const std::optional<Addr> address = parseAddress(session.args.address, error);
    if (!address)
        return text;
    const std::string missing = missingObject(documentView(session), *address);
    return missing.empty() ? text : missing + " (return code " + std::to_string(outcome.ret.GetReturnCode()) + ")";
}

int run(const Command& command, const GlobalOptions& options, const Arguments& args) {
    std::string error;
    const bool streams = args.follow || args.watch;
    if (!command.loadsLabItself && !installChosenMachine(options.machine, error))
        return usageError(&command, error, options.json, "", "", streams);

    std::unique_ptr<IRLib> lib = std::make_unique<IRLib>();
    // After construction, which sets the mask to 0, so that reading the configuration is traced too.
    if (!options.debugMask.empty())
        lib->setDebugMask(*parseUnsigned32(options.debugMask, true));

    Session session{*lib, args, {}, options.json, {}, false, command.name, {}};
    Outcome outcome;
    const std::unique_ptr<OperationGroup> together = readingTogether(command, args);
    if (!command.readsMachineItself) {
        outcome.ret = readConfigurationOfEach(*lib, session.document, session.unread);
        if (!succeeded(outcome.ret))
            return report(command, outcome, options.json,
                          "reading the configuration: " + describeReadFailure(outcome.ret), streams);
        if (const ControllerReadFailure* failed = blockingFailure(command, session)) {
            outcome.ret = Ret(RetCode::kDriverFailed);
            outcome.ret.SetIOCTLReturnCode(static_cast<int32_t>(failed->error));
            return report(command, outcome, options.json,
                          "reading the configuration: " + describeControllerFailure(*failed), streams);
        }
    }

    try {
        if (!command.readsMachineItself) {
            if (const std::string why = addressRefusal(command, session); !why.empty()) {
                // What the library answers for an address that names nothing.
                outcome.ret = Ret(RetCode::kBadRequest);
                return report(command, outcome, options.json,
                              why + " (return code " + std::to_string(RetCode::kBadRequest) + ")", streams);
            }
        }
        if (!args.expectMembersText.empty()) {
            if (const std::string why = expectedMembersRefusal(command, session); !why.empty())
                return finish({command.name, kExitUsage, why, std::nullopt, nullptr}, options.json, streams);
        }
        if (!confirmed(command, session, options.yes)) {
            if (options.json)
                writeOutput(envelopeText({command.name, kExitUsage, "not confirmed; nothing was changed", std::nullopt,
                                          nullptr},
                                         false));
            return kExitUsage;
        }
        outcome = command.run(session);
        if (outcome.exitStatus) {
            const int status = reportOwnStatus(command, outcome, options.json);
            if (outcome.abandoned) {
                std::cerr.flush();
                std::_Exit(status);  // the library still works on another thread: no destructors
            }
            return status;
        }
        if (!succeeded(outcome.ret))
            return report(command, outcome, options.json, failureText(session, outcome), streams);
        if (!outcome.shortfall.empty())
            return report(command, outcome, options.json, outcome.shortfall, streams);
    } catch (const std::exception& e) {
        return report(command, outcome, options.json, e.what(), streams);
    }
    return report(command, outcome, options.json, "", streams);
}

// The options before the subcommand that take a value, so that their value is not taken
// for the subcommand's name.
bool takesValue(const std::string& word) {
    return word == "--debug" || word == "--machine" || word == "--expect-members";
}

// Where the first word that is not an option stands: the subcommand the user meant, or nothing.
std::optional<int> subcommandAt(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--")
            return i + 1 < argc ? std::optional<int>(i + 1) : std::nullopt;
        if (takesValue(word)) {
            ++i;
            continue;
        }
        if (!word.empty() && word[0] == '-')
            continue;
        return i;
    }
    return std::nullopt;
}

// The first word of the command line that looks like an option and that neither the program
// nor the subcommands the line reached take, with what to say of it; nothing when there is
// none (the parser's own message then stands).
std::optional<std::string> unknownOption(CLI::App& app, int argc, char** argv) {
    std::vector<CLI::App*> reached{&app};
    for (CLI::App* level = &app;;) {
        const std::vector<CLI::App*> parsed = level->get_subcommands();
        if (parsed.empty())
            break;
        level = parsed.front();
        reached.push_back(level);
    }
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--")
            break;
        const bool option = word.size() > 1 && word[0] == '-' && (word[1] == '-' || std::isalpha(static_cast<unsigned char>(word[1])));
        if (!option)
            continue;
        word = word.substr(0, word.find('='));
        const bool taken = std::any_of(reached.begin(), reached.end(),
                                       [&](CLI::App* level) { return level->get_option_no_throw(word) != nullptr; });
        if (taken)
            continue;
        std::string message = "unknown option '" + word + "'";
        if (word == "--machine")
            return message + ": --machine exists only where the library runs over its emulator, not on Windows, "
                             "where it talks to the controllers' driver";
        std::vector<std::string> names;
        for (const CLI::Option* known : reached.back()->get_options()) {
            for (const std::string& name : known->get_lnames()) names.push_back("--" + name);
        }
        if (const std::optional<std::string> near = closestName(word, names))
            message += " (did you mean '" + *near + "'?)";
        return message;
    }
    return std::nullopt;
}

// `completion addresses`: the machine's addresses for the completion script, which shows
// nothing of a failure (exit 1, nothing printed).
int printCompletionAddresses(const MachineChoice& machine) {
    std::string error;
    if (!installChosenMachine(machine, error))
        return kExitFailed;
    IRLib lib;
    std::string document;
    if (!succeeded(readConfiguration(lib, document)))
        return kExitFailed;
    const std::optional<ConfigView> view = parseConfigView(document, error);
    if (!view)
        return kExitFailed;
    std::cout << completionAddresses(*view);
    return EXIT_SUCCESS;
}

// "did you mean" for a word that is none of `names`.
std::string unknownSubcommand(const std::string& word, const std::vector<std::string>& names) {
    std::string message = "unknown subcommand '" + word + "'";
    if (const std::optional<std::string> near = closestName(word, names))
        message += " (did you mean '" + *near + "'?)";
    else if (const std::optional<std::string> nearest = closestName(word, names, true))
        message += " (the closest is '" + *nearest + "')";
    return message;
}

// A word where a nested subcommand must come ("lab fial", "lab fault ad") that names none:
// its message, with the subcommand it was given to in `who` ("lab fault"). Nothing when the
// words after `at` (the subcommand's own) name nested subcommands only, or reach an option,
// which the parser then judges.
std::optional<std::string> unknownNested(CLI::App& sub, int argc, char** argv, int at, std::string& who) {
    CLI::App* level = &sub;
    who = sub.get_name();
    for (int i = at + 1; i < argc; ++i) {
        const std::vector<CLI::App*> nested = level->get_subcommands([](CLI::App*) { return true; });
        const std::string word = argv[i];
        if (nested.empty() || word.empty() || word[0] == '-')
            return std::nullopt;
        std::vector<std::string> names;
        CLI::App* next = nullptr;
        for (CLI::App* candidate : nested) {
            names.push_back(candidate->get_name());
            if (candidate->get_name() == word)
                next = candidate;
        }
        if (!next)
            return unknownSubcommand(word, names);
        level = next;
        who += " " + word;
    }
    return std::nullopt;
}

std::string versionText() {
    IRLib lib;
    return std::string(kProjectName) + " " + kProjectVersion + "\nlibrary " + kProjectName + " " + kProjectVersion +
           " (" + lib.getName() + ")";
}

// Whether the command line asks for JSON, read before it is parsed so that a command line
// that cannot be parsed is answered as JSON too.
bool asksForJson(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--")
            return false;
        if (word == "--json")
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const bool json = asksForJson(argc, argv);
    if (json)
        keepOutputForTool();

    CLI::App app{"Manage IR controllers through the kelpra library.", "kelpra"};
    app.require_subcommand(1);
    app.footer(
        "Addresses: 0 an adapter, 0:0 a channel, 0:0:3 a device (adapter:channel:device), 0/1 an array,\n"
        "0/1/1 a logical drive (adapter/array/logicalDrive); ids are decimal, 0 to 254.\n"
        "Exit status: 0 done, 1 the library refused or failed, 2 the command line was not understood, the\n"
        "machine could not be loaded or a destructive command was not confirmed (--yes); check: 0 to 3.\n"
        "Environment: KELPRA_MACHINE names the topology file to load when --machine is not given.");
    app.fallthrough();

    GlobalOptions options;
    app.set_version_flag("--version", versionText(), "Print the version of the tool and of the library");
    app.add_option("--debug", options.debugMask, "Library debug mask (decimal or 0x hexadecimal)")
        ->type_name("MASK")
        ->check(maskCheck());
    app.add_flag("--json", options.json, "Print one JSON document: command, ok, error, ret and data");
    app.add_flag("-y,--yes", options.yes, "Go ahead with a command that destroys data without asking");
    addMachineOptions(app, options.machine);

    Arguments args;
    // One word of disks apart by commas (a list option would show "DISK,... ..." in the help).
    app.add_option("--expect-members", args.expectMembersText,
                   "With delete-array, delete-logical-drive or initialize: the volume's member disks as last seen; "
                   "refuse when the address names a volume of other disks")
        ->type_name("DISK,...")
        ->check(CLI::Validator(
            [](std::string& text) {
                const std::vector<std::string> disks = splitMembers(text);
                if (disks.empty())
                    return std::string("'" + text + "' names no disk (DISK,DISK,...)");
                std::string error;
                for (const std::string& disk : disks) {
                    if (!parseAddress(disk, kDeviceForm, error))
                        return error;
                }
                return std::string();
            },
            "", "DISK,..."));
    std::vector<std::pair<CLI::App*, const Command*>> subcommands;
    for (const Command& command : commands()) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        command.define(*sub, args);
        subcommands.emplace_back(sub, &command);
    }

    // Hidden from the help: the shell completion script, made from the subcommands above.
    std::string shell;
    CLI::App* completion = app.add_subcommand("completion", "Print a shell completion script")->group("");
    completion
        ->add_option("SHELL", shell, "The shell: bash; or addresses, the machine's, which the script asks for")
        ->required()
        ->check(CLI::IsMember({"bash", "addresses"}));

    std::vector<std::string> names{"completion"};
    for (const Command& command : commands()) names.emplace_back(command.name);
    const std::optional<int> at = subcommandAt(argc, argv);
    const std::optional<std::string> word = at ? std::optional<std::string>(argv[*at]) : std::nullopt;
    if (word && std::find(names.begin(), names.end(), *word) == names.end())
        return usageError(nullptr, unknownSubcommand(*word, names), json, "run 'kelpra --help' for the subcommands");
    for (const auto& [sub, command] : subcommands) {
        std::string who;
        if (word && *word == command->name) {
            if (const std::optional<std::string> message = unknownNested(*sub, argc, argv, *at, who))
                return usageError(command, *message, json, "run 'kelpra " + who + " --help' for the subcommands", who);
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const Command* command = nullptr;
        for (const auto& [sub, candidate] : subcommands) {
            if (sub->parsed() || (word && *word == candidate->name))
                command = candidate;
        }
        if (e.get_exit_code() == 0) {  // --help, --version
            std::ostringstream out;
            std::ostringstream err;
            app.exit(e, out, err);
            writeOutput(out.str());
            std::cerr << err.str();
            return EXIT_SUCCESS;
        }
        // The subcommand the line reached, nested ones too ("lab fail").
        std::string who;
        for (const auto& [sub, candidate] : subcommands) {
            if (candidate != command || !sub->parsed())
                continue;
            who = candidate->name;
            for (const CLI::App* nested = sub; nested->get_subcommands().size() == 1;) {
                nested = nested->get_subcommands().front();
                who += " " + nested->get_name();
            }
        }
        const std::string help = !who.empty() ? "kelpra " + who + " --help"
                                 : command    ? "kelpra " + std::string(command->name) + " --help"
                                              : "kelpra --help";
        std::string message = e.what();
        if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr)
            message = unknownOption(app, argc, argv).value_or(message);
        // A line that asked to stream is answered one document a line, as its stream would be.
        return usageError(command, message, json, "run '" + help + "' for more information", who,
                          args.follow || args.watch);
    }

    if (completion->parsed()) {
        if (shell == "bash") {
            std::cout << bashCompletion(app);
            return EXIT_SUCCESS;
        }
        return printCompletionAddresses(options.machine);
    }
    for (const auto& [sub, command] : subcommands) {
        if (!sub->parsed())
            continue;
        try {
            args.topology = chosenTopology(options.machine);
            return run(*command, options, args);
        } catch (const std::exception& e) {
            return finish({command->name, kExitFailed, e.what(), std::nullopt, nullptr}, json,
                          args.follow || args.watch);
        }
    }
    return usageError(nullptr, "no subcommand", json, "run 'kelpra --help' for the subcommands");
}
