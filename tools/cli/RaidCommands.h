// The subcommands that change the RAID configuration: create, delete-array,
// delete-logical-drive, initialize, synchronize, reset-config and delete-all-arrays, with the
// questions the destructive ones ask first.
#pragma once

#include <string>

#include "tools/cli/Commands.h"

namespace kelpra::tool {

void defineCreate(CLI::App& sub, Arguments& args);
Outcome runCreate(Session& session);
std::string confirmCreate(Session& session);
void defineArray(CLI::App& sub, Arguments& args);
void defineLogical(CLI::App& sub, Arguments& args);
Outcome runDeleteArray(Session& session);
Outcome runDeleteLogicalDrive(Session& session);
Outcome runInitialize(Session& session);
Outcome runSynchronize(Session& session);
Outcome runResetConfig(Session& session);
Outcome runDeleteAllArrays(Session& session);

// "RAID 1, 36.7 GB (34.2 GiB), optimal, members 0:0:0 serial 3KS0A001 and 0:0:1 serial 3KS0A002"
std::string volumeFacts(const ControllerView& controller, const VolumeView& volume);
std::string confirmDeleteArray(Session& session);
std::string confirmDeleteLogicalDrive(Session& session);
std::string confirmInitialize(Session& session);

// "controller 0 (volume 0/0/0: RAID 1, ..., members ...)"
std::string adapterWords(Session& session);
std::string confirmResetConfig(Session& session);
std::string confirmDeleteAllArrays(Session& session);

}  // namespace kelpra::tool
