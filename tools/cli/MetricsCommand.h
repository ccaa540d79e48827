// `kelpra metrics`: the machine's state in the Prometheus text exposition format, on standard
// output or written atomically to a file for node_exporter's textfile collector.
#pragma once

#include "tools/cli/Commands.h"

namespace kelpra::tool {

void defineMetrics(CLI::App& sub, Arguments& args);
Outcome runMetrics(Session& session);

}  // namespace kelpra::tool
