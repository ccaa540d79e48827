// Turns one active RAID volume of a controller into its tree objects: an IRBasicArray
// holding one IRBasicLogicalDrive with one Chunk per member disk.
#pragma once

#include <cstdint>

class IRAdapter;
class IRConfig;

// entry: the volume's IOC page 2 entry; index: its position there, which becomes both the
// array id and the logical drive id. A volume whose page cannot be read is left out.
void buildVolume(IRAdapter* adapter, IRConfig* config, const uint8_t* entry, uint16_t index);
