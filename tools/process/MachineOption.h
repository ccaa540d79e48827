// The machine the library runs on. Where the library runs over the emulated machine, the
// tool offers --machine FILE to load a topology file in place of the stand-in's default (the
// file named by KELPRA_MACHINE, else the built-in lab); on Windows the library talks to the
// real driver and there is no such option.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace kelpra::tool {

struct MachineChoice {
    std::string topologyPath;  // empty: the default machine
};

// Adds the machine options to `app`, where there are any.
void addMachineOptions(CLI::App& app, MachineChoice& choice);

// The topology file chosen (--machine, else KELPRA_MACHINE); empty for the default machine
// and where there is no emulated one.
std::string chosenTopology(const MachineChoice& choice);

// Installs the chosen machine (--machine, else the file KELPRA_MACHINE names) before the
// library first touches one. False, with a message naming the file in `error`, when it
// cannot be loaded.
bool installChosenMachine(const MachineChoice& choice, std::string& error);

}  // namespace kelpra::tool
