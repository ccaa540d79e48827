// The subcommands: one per library operation, each defined by its arguments and by what it
// asks the library.
#pragma once

#include <nlohmann/json.hpp>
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
};

// What a command ran into.
struct Outcome {
    Ret ret;
    std::string text;             // standard output on success
    nlohmann::ordered_json data;  // the same for --json; null when there is nothing to show
    bool creating = false;        // a refusal carries a creation check code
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
};

// Every subcommand, in the order the help lists them.
std::span<const Command> commands();

}  // namespace kelpra::tool
