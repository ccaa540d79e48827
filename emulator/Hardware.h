// What the world does to a machine's hardware, outside its firmware: a disk fails, is pulled
// from the bus or put in, predicts a failure; a controller's driver stops answering or
// starts again; a fault is injected. Each change is made on the state, and the firmware
// reacts to it by its own rules (Firmware.h, RaidRules.h): a lost member degrades its volume,
// a matching hot spare takes over and rebuilds, the events go into the controller's queue.
//
// Controllers are given by their number, as discovery counts them: the nth of ports 0 to 15
// whose Driver value is "hbampi". Each change answers an empty text when it was made, else
// why nothing was changed.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "emulator/State.h"

namespace kelpra::emu {

// The port of the controller that discovery numbers `controller`; null when there is none.
Port* portOfController(MachineState& state, unsigned controller);

// The disk stops answering any command; the firmware finds a member or hot spare failed.
std::string failDisk(MachineState& state, unsigned controller, int target);

// The disk leaves the bus: the target answers as an empty one, a member or hot spare is
// missing.
std::string pullDisk(MachineState& state, unsigned controller, int target);

// A disk (a device of the topology, "type" disk; its "target" says where) is put on the bus.
// At the target of a missing member of a redundant volume it takes the member's place and is
// rebuilt; at the target of a missing physical disk of no volume, that disk is forgotten.
std::string insertDisk(MachineState& state, unsigned controller, const nlohmann::json& disk);

// The disk predicts a failure; it is reported once the drive's exceptions are enabled.
std::string tripSmart(MachineState& state, unsigned controller, int target);

// The controller's driver stops answering requests (answers = false), or starts again.
std::string setAnswering(MachineState& state, unsigned controller, bool answers);

// A fault as the topology's "faults" key gives one.
std::string addFault(MachineState& state, const nlohmann::json& fault);

}  // namespace kelpra::emu
