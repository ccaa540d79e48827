// kelpra: the library's operations from the command line.
//
// Every run creates the library object, reads the configuration (the operations work on the
// tree that reading builds), carries out one operation and reports its result: the data or
// a success line on standard output; on failure a one-line message on standard error and
// exit status 1. A command line that cannot be understood exits with status 2.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "ops/IRLib.h"
#include "tools/Commands.h"
#include "tools/MachineOption.h"
#include "tools/Numbers.h"
#include "tools/RetText.h"

namespace {

using namespace kelpra::tool;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct GlobalOptions {
    std::string debugMask;
    bool json = false;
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

// Reads the configuration into `document`; the library keeps the tree it built.
Ret readConfiguration(RaidLib& lib, std::string& document) {
    char* buffer = static_cast<char*>(std::malloc(1));
    if (!buffer)
        return Ret(RetCode::kNoMemory);
    buffer[0] = '\0';
    Ret ret = lib.getControllerConfig(Addr(), &buffer);
    document = buffer ? buffer : "";
    std::free(buffer);
    return ret;
}

void printText(const std::string& text) {
    if (text.empty())
        return;
    std::cout << text;
    if (text.back() != '\n')
        std::cout << '\n';
}

int report(const Command& command, const Outcome& outcome, bool json, const std::string& failure) {
    const bool failed = !failure.empty();
    if (json) {
        nlohmann::ordered_json answer;
        answer["command"] = command.name;
        answer["ret"] = retToJson(outcome.ret);
        if (failed)
            answer["error"] = failure;
        else if (!outcome.data.is_null())
            answer["result"] = outcome.data;
        // Texts from the driver need not be UTF-8; JSON must be.
        std::cout << answer.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    } else if (!failed) {
        printText(outcome.text);
    }
    std::cout.flush();
    if (!failed)
        return EXIT_SUCCESS;
    std::cerr << "kelpra: " << command.name << ": " << failure << '\n';
    return kExitFailed;
}

// A command that decides its exit status prints its text (or its data) whatever the result.
int reportOwnStatus(const Command& command, const Outcome& outcome, bool json) {
    if (json)
        std::cout << outcome.data.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    else
        printText(outcome.text);
    std::cout.flush();
    if (!outcome.message.empty())
        std::cerr << "kelpra: " << command.name << ": " << outcome.message << '\n';
    return *outcome.exitStatus;
}

int run(const Command& command, const GlobalOptions& options, const Arguments& args) {
    std::string error;
    if (!installChosenMachine(options.machine, error)) {
        std::cerr << "kelpra: cannot load the machine '" << options.machine.topologyPath << "': " << error << '\n';
        return command.usageStatus;
    }

    std::unique_ptr<RaidLib> lib = std::make_unique<IRLib>();
    // After construction, which sets the mask to 0, so that reading the configuration is traced too.
    if (!options.debugMask.empty())
        lib->setDebugMask(*parseUnsigned32(options.debugMask, true));

    Session session{*lib, args, {}};
    Outcome outcome;
    if (!command.readsMachineItself) {
        outcome.ret = readConfiguration(*lib, session.document);
        if (outcome.ret.GetReturnCode() != RetCode::kSuccess)
            return report(command, outcome, options.json, "reading the configuration: " + describeFailure(outcome.ret));
    }

    try {
        outcome = command.run(session);
    } catch (const std::exception& e) {
        return report(command, outcome, options.json, e.what());
    }
    if (outcome.exitStatus)
        return reportOwnStatus(command, outcome, options.json);
    if (outcome.ret.GetReturnCode() != RetCode::kSuccess)
        return report(command, outcome, options.json, describeFailure(outcome.ret, outcome.creating));
    return report(command, outcome, options.json, "");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Manage IR controllers through the kelpra library.", "kelpra"};
    app.require_subcommand(1);
    app.footer(
        "Addresses: 0 an adapter, 0:0 a channel, 0:0:3 a device (adapter:channel:device), 0/1 an array,\n"
        "0/1/1 a logical drive (adapter/array/logicalDrive); ids are decimal, 0 to 254.\n"
        "Exit status: 0 done, 1 the library refused or failed, 2 the command line was not understood.");
    app.fallthrough();

    GlobalOptions options;
    app.add_option("--debug", options.debugMask, "Library debug mask (decimal or 0x hexadecimal)")->check(maskCheck());
    app.add_flag("--json", options.json, "Print the result record and data as JSON");
    addMachineOptions(app, options.machine);

    Arguments args;
    std::vector<std::pair<CLI::App*, const Command*>> subcommands;
    for (const Command& command : commands()) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        command.define(*sub, args);
        subcommands.emplace_back(sub, &command);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        if (status == 0)
            return EXIT_SUCCESS;
        for (const auto& [sub, command] : subcommands) {
            if (sub->parsed())
                return command->usageStatus;
        }
        return kExitUsage;
    }

    for (const auto& [sub, command] : subcommands) {
        if (!sub->parsed())
            continue;
        try {
            return run(*command, options, args);
        } catch (const std::exception& e) {
            std::cerr << "kelpra: " << command->name << ": " << e.what() << '\n';
            return kExitFailed;
        }
    }
    return kExitUsage;
}
