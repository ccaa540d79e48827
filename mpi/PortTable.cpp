#include "mpi/PortTable.h"

#include <cstdint>

namespace {

constexpr int kPortTableSize = 32;
uint32_t portTable[kPortTableSize];

bool inTable(int controllerNumber) { return controllerNumber >= 0 && controllerNumber < kPortTableSize; }

}  // namespace

void setPortNumber(int controllerNumber, unsigned port) {
    if (inTable(controllerNumber))
        portTable[controllerNumber] = port;
}

unsigned getPortNumber(int controllerNumber) { return inTable(controllerNumber) ? portTable[controllerNumber] : 0; }

void clearPortTable() {
    for (uint32_t& entry : portTable) entry = 0;
}
