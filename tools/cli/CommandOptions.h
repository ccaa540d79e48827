// What the subcommands share: the argument checks, which run while the command line is
// parsed so that a bad argument is a usage error before the library is touched, and the
// pieces of their answers.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "lib/Addr.h"
#include "tools/cli/Commands.h"

namespace kelpra::tool {

// Accepts an address of one of the forms in `forms` (tools/Address.h).
CLI::Validator addressCheck(unsigned forms);

// A required positional address named `name`, stored in args.address.
void addAddress(CLI::App& sub, Arguments& args, const char* name, unsigned forms);

// The address of a text that passed addressCheck.
Addr addressOf(const std::string& text);

// A required positional word named `name`, one of `choices`, stored in args.value.
void addChoice(CLI::App& sub, Arguments& args, const char* name, std::vector<std::string> choices);

// What a command answers: the library's result, and the line that says what was done.
Outcome done(Ret ret, std::string text);

// The arguments of a subcommand that takes an adapter alone.
void defineAdapter(CLI::App& sub, Arguments& args);

}  // namespace kelpra::tool
