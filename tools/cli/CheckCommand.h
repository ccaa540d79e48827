// `kelpra check`: the machine's health for Nagios, Icinga and every system that speaks the
// Monitoring Plugins conventions.
#pragma once

#include "tools/cli/Commands.h"

namespace kelpra::tool {

void defineCheck(CLI::App& sub, Arguments& args);
Outcome runCheck(Session& session);

// A command line the check cannot take: "KELPRA UNKNOWN - message", exit 3.
Outcome checkUsageAnswer(const std::string& message);

}  // namespace kelpra::tool
