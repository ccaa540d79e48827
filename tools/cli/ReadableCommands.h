// The subcommands that show the configuration, the event log and progress in words:
// status, show, events (with --follow) and progress (with --watch); and those that answer
// one fact: count, config, driver-version and supports.
#pragma once

#include "tools/cli/Commands.h"

namespace kelpra::tool {

void defineStatus(CLI::App& sub, Arguments& args);
Outcome runStatus(Session& session);

void defineShow(CLI::App& sub, Arguments& args);
Outcome runShow(Session& session);

void defineEvents(CLI::App& sub, Arguments& args);
Outcome runEvents(Session& session);

void defineProgress(CLI::App& sub, Arguments& args);
Outcome runProgress(Session& session);

Outcome runCount(Session& session);
void defineConfig(CLI::App& sub, Arguments& args);
Outcome runConfig(Session& session);
Outcome runDriverVersion(Session& session);
void defineSupports(CLI::App& sub, Arguments& args);
Outcome runSupports(Session& session);

}  // namespace kelpra::tool
