// Shell completion made from the command line the program itself parses, so that it names
// exactly the subcommands and options there are (`kelpra completion bash`).
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace kelpra::tool {

// A bash completion script for `app`: subcommands (nested ones too), each one's options, the
// values of an option that takes one of a set, and file names for a FILE, PATH, PROGRAM or
// TOPOLOGY.
// Subcommands in no help group (hidden ones) are left out.
std::string bashCompletion(CLI::App& app);

}  // namespace kelpra::tool
