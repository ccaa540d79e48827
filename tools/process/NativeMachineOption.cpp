// Built where the library talks to the real driver: there is no machine to choose.
#include "tools/process/MachineOption.h"

namespace kelpra::tool {

void addMachineOptions(CLI::App&, MachineChoice&) {}

bool installChosenMachine(const MachineChoice&, std::string&) { return true; }

std::string chosenTopology(const MachineChoice&) { return ""; }

}  // namespace kelpra::tool
