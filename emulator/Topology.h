// Reading and writing the topology file: the machine state as JSON (docs/emulator.md gives
// the format). Reading (TopologyReader.cpp) checks every field and reports the first fault
// with its place; a volume given by its member targets is built by the firmware's own rules
// (RaidRules.h). Writing (TopologyWriter.cpp) gives back what reading takes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "emulator/State.h"

namespace kelpra::emu {

// The topology document in `text` (comments allowed); a discarded value, with the reason in
// `error`, when it is not valid JSON or gives a key twice in one object ("ports[0].controller
// .devices[1].serial: given twice").
nlohmann::json parseTopology(const std::string& text, std::string& error);

// Builds the state from a topology document. Answers false with a message naming the
// faulty field when the document is not a valid topology.
bool stateFromJson(const nlohmann::json& topology, MachineState& state, std::string& error);

// One device or one fault as the topology gives them (a bus device, an entry of "faults"),
// with the topology's defaults and checks; `where` names it in the message.
bool deviceFromJson(const nlohmann::json& device, Device& result, std::string& error, const std::string& where);
bool faultFromJson(const nlohmann::json& fault, Fault& result, std::string& error, const std::string& where);

// The state as a topology document that stateFromJson reads back to the same state.
nlohmann::json stateToJson(const MachineState& state);

// The text of the built-in lab (examples/default-lab.json, compiled in).
const char* defaultLabText();

// The topology text of a lab of `controllers` IR controllers (1 to 16, the SCSI ports the
// registry lists) on ports 0 up, each the built-in lab's first controller: a machine that
// grows by whole controllers, to measure how a command grows with it.
std::string labOfControllers(int controllers);

}  // namespace kelpra::emu
