/*
 * Builds the topology text of a lab with several controllers by copying the first controller port
 * of the default lab; its other ports are left out. The count is held between 1 and 16, so 0 gives
 * one controller and 40 gives sixteen.
 */
#include <algorithm>
#include <string>

#include "emulator/Topology.h"

namespace kelpra::emu {

namespace {

constexpr int kMostControllers = 16;

}  // namespace

std::string labOfControllers(int controllers) {
    std::string error;
    const nlohmann::json lab = parseTopology(defaultLabText(), error);
    nlohmann::json first;
    for (const nlohmann::json& port : lab["ports"]) {
        if (port.contains("controller")) {
            first = port;
            break;
        }
    }
    nlohmann::json ports = nlohmann::json::array();
    for (int n = 0; n < std::clamp(controllers, 1, kMostControllers); ++n) {
        nlohmann::json port = first;
        // Every copy needs its own numbers: three controllers get 0, 1 and 2 in all three fields.
        port["port"] = n;
        port["controller"]["mpiPortNumber"] = n;
        port["controller"]["iocNumber"] = n;
        ports.push_back(std::move(port));
    }
    return nlohmann::json{{"ports", ports}}.dump(2) + "\n";
}

}  // namespace kelpra::emu
