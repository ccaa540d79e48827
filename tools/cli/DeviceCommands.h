// The subcommands that set one device: set-state (with its question), write-cache and
// identify.
#pragma once

#include <string>

#include "tools/cli/Commands.h"

namespace kelpra::tool {

void defineSetState(CLI::App& sub, Arguments& args);
Outcome runSetState(Session& session);
void defineWriteCache(CLI::App& sub, Arguments& args);
Outcome runWriteCache(Session& session);
void defineIdentify(CLI::App& sub, Arguments& args);
Outcome runIdentify(Session& session);

// Making a hot spare, bringing a member online and releasing a spare lose nothing; a failed
// or removed disk, or a state the tool has no name for, may.
std::string confirmSetState(Session& session);

}  // namespace kelpra::tool
