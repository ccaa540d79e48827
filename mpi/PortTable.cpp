/*
 * Keeps one port per controller number in a fixed array behind a shared range test. A port of 0 is
 * ambiguous: it may be stored, never set, or the answer for a number out of range.
 */
#include "mpi/PortTable.h"

#include <cstdint>
#include <tuple>

namespace {

constexpr int kPortTableSize = 32;
PortTableImage portTable{};
static_assert(std::tuple_size_v<PortTableImage> == kPortTableSize);

bool inTable(int controllerNumber) { return controllerNumber >= 0 && controllerNumber < kPortTableSize; }

}  // namespace

void setPortNumber(int controllerNumber, unsigned port) {
    if (inTable(controllerNumber))
        portTable[static_cast<std::size_t>(controllerNumber)] = port;
}

unsigned getPortNumber(int controllerNumber) {
    return inTable(controllerNumber) ? portTable[static_cast<std::size_t>(controllerNumber)] : 0;
}

void clearPortTable() {
    for (uint32_t& entry : portTable) entry = 0;
}

// Returned by value, so later changes to the table do not reach the image.
PortTableImage savePortTable() { return portTable; }

void restorePortTable(const PortTableImage& image) { portTable = image; }
