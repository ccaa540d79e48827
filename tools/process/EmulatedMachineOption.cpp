// Built where the emulator exists: --machine loads a topology file.
#include <CLI/CLI.hpp>
#include <cstdlib>

#include "emulator/Emulator.h"
#include "os/Machine.h"
#include "tools/process/MachineOption.h"

namespace kelpra::tool {

void addMachineOptions(CLI::App& app, MachineChoice& choice) {
    CLI::Option* option =
        app.add_option("--machine", choice.topologyPath, "Topology file of the emulated machine (docs/emulator.md)")
            ->type_name("FILE");
    // CLI11 checks no empty value; an empty name must not fall back to the default machine.
    app.parse_complete_callback([option, &choice] {
        if (option->count() > 0 && choice.topologyPath.empty())
            throw CLI::ValidationError("--machine", "the file name is empty; name a topology file");
    });
}

std::string chosenTopology(const MachineChoice& choice) {
    if (!choice.topologyPath.empty())
        return choice.topologyPath;
    const char* variable = std::getenv("KELPRA_MACHINE");
    return variable != nullptr ? variable : "";
}

bool installChosenMachine(const MachineChoice& choice, std::string& error) {
    // The variable is loaded here rather than left to the stand-in, so that a file that cannot
    // be loaded is the same usage error as with --machine instead of an empty machine.
    std::string path = choice.topologyPath;
    std::string origin = "--machine";
    if (path.empty()) {
        const char* variable = std::getenv("KELPRA_MACHINE");
        if (variable == nullptr || *variable == '\0')
            return true;
        path = variable;
        origin = "KELPRA_MACHINE";
    }
    std::string reason;
    std::shared_ptr<kelpra::os::Machine> machine = kelpra::emu::loadMachine(path, reason);
    if (!machine) {
        error = "cannot load the machine '" + path + "' (" + origin + "): " + reason;
        return false;
    }
    kelpra::os::installMachine(std::move(machine));
    return true;
}

}  // namespace kelpra::tool
