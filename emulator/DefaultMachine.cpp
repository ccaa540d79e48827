// Wherever the emulator is linked in, it is the stand-in's default machine: the topology file
// named by KELPRA_MACHINE, else the built-in lab. A topology that cannot be loaded is reported
// on standard error and leaves the empty machine in its place.
//
// This file is built as an object of its own that every program and library linking the
// emulator gets directly (not drawn from an archive), so the linker never drops the
// registrar for having no references.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "emulator/Emulator.h"
#include "os/Machine.h"

namespace kelpra::emu {
namespace {

std::shared_ptr<os::Machine> machineOfEnvironment() {
    const char* topology = std::getenv("KELPRA_MACHINE");
    if (topology == nullptr || *topology == '\0')
        return defaultLab();
    std::string error;
    std::shared_ptr<os::Machine> machine = loadMachine(topology, error);
    if (!machine)
        std::fprintf(stderr, "kelpra: %s\n", error.c_str());
    return machine;
}

struct Registrar {
    Registrar() { os::registerDefaultMachine(&machineOfEnvironment); }
};

const Registrar registrar;

}  // namespace
}  // namespace kelpra::emu
