// The argument checks the subcommands share. They run while the command line is parsed, so
// that a bad argument is a usage error before the library is touched.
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

}  // namespace kelpra::tool
