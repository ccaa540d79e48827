// The built-in lab keeping its request log, for the tests that read what the library sent
// (the emulator keeps no log unless asked).
#pragma once

#include <memory>

#include "emulator/Emulator.h"

namespace kelpra::test {

constexpr size_t kRequestsLogged = 10000;

inline std::shared_ptr<kelpra::emu::EmulatedMachine> loggedLab() {
    auto machine = kelpra::emu::EmulatedMachine::lab();
    machine->setRequestLogLimit(kRequestsLogged);
    return machine;
}

}  // namespace kelpra::test
