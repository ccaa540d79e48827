// Shell completion made from the command line the program itself parses, so that it names
// exactly the subcommands and options there are (`kelpra completion bash`).
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace kelpra::tool {

struct ConfigView;

// A bash completion script for `app`: subcommands (nested ones too), each one's options, the
// values of an option or argument that takes one of a set (on/off, the set-state states), the
// machine's addresses of the kinds an address takes (asked of `kelpra completion addresses`
// as the command line names the machine), and file names for a FILE, PATH, PROGRAM or
// TOPOLOGY. Subcommands in no help group (hidden ones) are left out.
std::string bashCompletion(CLI::App& app);

// The addresses of the machine as status lists them, one a line with its kind first
// ("adapter 0", "channel 0:0", "device 0:0:3", "array 0/0", "logical 0/0/0"); a controller the
// registry lists that did not answer has its adapter line.
std::string completionAddresses(const ConfigView& view);

}  // namespace kelpra::tool
