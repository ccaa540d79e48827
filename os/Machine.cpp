#include "os/Machine.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#if defined(KELPRA_HAVE_EMULATOR)
#include "emulator/Emulator.h"
#endif

namespace kelpra::os {
namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorInvalidFunction = 1;

// A machine with no registry keys and no ports.
class EmptyMachine final : public Machine {
public:
    bool openKey(const std::string&) override { return false; }
    std::optional<RegistryValue> queryValue(const std::string&, const std::string&) override { return std::nullopt; }
    std::vector<std::string> subkeys(const std::string&) override { return {}; }
    uint32_t openPort(unsigned) override { return kErrorFileNotFound; }
    uint32_t miniportControl(unsigned, uint8_t*, uint32_t) override { return kErrorInvalidFunction; }
};

std::shared_ptr<Machine>& installed() {
    static std::shared_ptr<Machine> machine;
    return machine;
}

// The machine used until a test or tool installs its own: the emulated machine of the
// topology file named by KELPRA_MACHINE, else the built-in lab.
std::shared_ptr<Machine> defaultMachine() {
#if defined(KELPRA_HAVE_EMULATOR)
    const char* topology = std::getenv("KELPRA_MACHINE");
    if (topology == nullptr || *topology == '\0')
        return kelpra::emu::defaultLab();
    std::string error;
    std::shared_ptr<Machine> machine = kelpra::emu::loadMachine(topology, error);
    if (machine)
        return machine;
    std::fprintf(stderr, "kelpra: %s\n", error.c_str());
#endif
    return std::make_shared<EmptyMachine>();
}

}  // namespace

void installMachine(std::shared_ptr<Machine> machine) {
    installed() = machine ? std::move(machine) : std::make_shared<EmptyMachine>();
}

std::shared_ptr<Machine> currentMachine() {
    std::shared_ptr<Machine>& machine = installed();
    if (!machine)
        machine = defaultMachine();
    if (!machine)
        machine = std::make_shared<EmptyMachine>();
    return machine;
}

}  // namespace kelpra::os
