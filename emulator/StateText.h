// The machine's state in words, as its firmware holds it (what a later status will read):
// for the rehearsal lab's `kelpra lab show` and `lab fault list`.
#pragma once

#include <cstdint>
#include <string>

#include "emulator/State.h"

namespace kelpra::emu {

// Every port; for each IR controller its volumes, disks and queued events; the faults and the
// clock. Devices are named as the tool addresses them (controller:0:target), with the
// controller numbers that discovery gives (Hardware.h).
std::string describeMachine(const MachineState& state);

// The faults in force, one a line, numbered from 1, in the faults key's own words.
std::string describeFaults(const MachineState& state);

// A span of the lab's clock in its units, largest first ("2h30m", "1m", "1s500ms"); "0s" for none.
std::string durationText(int64_t ms);

}  // namespace kelpra::emu
