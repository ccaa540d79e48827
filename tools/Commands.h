// The subcommands: one per library operation, each defined by its arguments and by what it
// asks the library.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/Ret.h"

class RaidLib;

namespace CLI {
class App;
}

namespace kelpra::tool {

// What the command line gave the subcommand that runs. Every value has passed its option's
// check by the time a command runs.
struct Arguments {
    std::string address;
    std::vector<std::string> devices;
    std::string value;  // the state, mode, switch, number or name after the address
    std::string level;
    std::string size;  // megabytes
    bool pretty = false;
    std::map<std::string, std::string> options;  // named options of the subcommands that take several
};

// What a command ran into.
struct Outcome {
    Ret ret;
    std::string text;             // standard output on success
    nlohmann::ordered_json data;  // the same for --json; null when there is nothing to show
    bool creating = false;        // a refusal carries a creation check code
    // A command that decides its own exit status (check, metrics): its text is printed
    // whatever the result, `message` goes to standard error.
    std::optional<int> exitStatus;
    std::string message;
};

// The state a command runs in: the library, after the configuration has been read.
struct Session {
    RaidLib& lib;
    const Arguments& args;
    std::string document;  // the configuration document read before the command
};

struct Command {
    const char* name;
    const char* summary;
    void (*define)(CLI::App& sub, Arguments& args);
    Outcome (*run)(Session& session);
    // check and metrics read the machine themselves, so the configuration is not read
    // before they run; a command line they cannot take exits with `usageStatus` (a check
    // exits 3, UNKNOWN, as monitoring systems expect).
    bool readsMachineItself = false;
    int usageStatus = 2;
};

// Every subcommand, in the order the help lists them.
std::span<const Command> commands();

}  // namespace kelpra::tool
