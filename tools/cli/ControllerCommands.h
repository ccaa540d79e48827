// The subcommands that set a controller or its channel: attendance, set-defective (with its
// question), set-initiator-id and set-transfer-speed.
#pragma once

#include <string>

#include "tools/cli/Commands.h"

namespace kelpra::tool {

void defineAttendance(CLI::App& sub, Arguments& args);
Outcome runAttendance(Session& session);
Outcome runSetDefective(Session& session);
void defineChannelNumber(CLI::App& sub, Arguments& args);
Outcome runSetInitiatorId(Session& session);
Outcome runSetTransferSpeed(Session& session);
std::string confirmSetDefective(Session& session);

}  // namespace kelpra::tool
