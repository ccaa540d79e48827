// The SCSI devices behind a controller: what a disk, tape drive, enclosure processor or
// CD-ROM answers to one command block. Unsupported commands end in CHECK CONDITION with
// ILLEGAL REQUEST (invalid opcode 0x20, invalid field in CDB 0x24); a pending power-on unit
// attention ends the first command other than INQUIRY and REQUEST SENSE.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "emulator/State.h"

namespace kelpra::emu {

struct ScsiCommand {
    const uint8_t* cdb = nullptr;  // cdbLength bytes
    uint32_t cdbLength = 0;
    const std::vector<uint8_t>* dataOut = nullptr;  // data phase to the device
    uint32_t dataInCapacity = 0;                    // most bytes the device may return
};

struct ScsiOutcome {
    uint8_t status = 0;          // SCSI status
    std::vector<uint8_t> sense;  // fixed-format sense data with CHECK CONDITION
    std::vector<uint8_t> dataIn;
    uint32_t wanted = 0;             // bytes the device would have moved with room enough
    uint32_t transferred = 0;        // bytes moved in either direction
    bool changed = false;            // lasting device state changed (cache, pages, sectors)
    bool exceptionsEnabled = false;  // a MODE SELECT turned informational exceptions on
};

ScsiOutcome runScsiCommand(Device& device, const ScsiCommand& command);

// The informational-exceptions page a drive comes with: exceptions disabled, no reporting
// method.
std::array<uint8_t, 12> factoryIePage();

}  // namespace kelpra::emu
