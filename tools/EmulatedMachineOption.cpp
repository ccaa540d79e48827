// Built where the emulator exists: --machine loads a topology file.
#include <CLI/CLI.hpp>

#include "emulator/Emulator.h"
#include "os/Machine.h"
#include "tools/MachineOption.h"

namespace kelpra::tool {

// The option writes into choice during parsing, so choice must outlive it.
void addMachineOptions(CLI::App& app, MachineChoice& choice) {
    app.add_option("--machine", choice.topologyPath, "Topology file of the emulated machine (docs/emulator.md)")
        ->type_name("FILE");
}

// Call after parsing. An empty path means the option was not given and counts as success.
bool installChosenMachine(const MachineChoice& choice, std::string& error) {
    if (choice.topologyPath.empty())
        return true;
    std::shared_ptr<kelpra::os::Machine> machine = kelpra::emu::loadMachine(choice.topologyPath, error);
    if (!machine)
        return false;
    // Reached only with a loaded machine, so a failed load replaces nothing.
    kelpra::os::installMachine(std::move(machine));
    return true;
}

}  // namespace kelpra::tool
