// ReadSectors: reads `length` bytes from block `startBlock` on, one 512-byte sector at a time,
// into a new zero-filled buffer that replaces (and releases, with delete[]) the one `*buffer`
// held. The caller owns the new buffer. Block numbers are 16-bit.
#pragma once

#include "scsi/DirectCDB.h"

class ReadSectors : public DirectCDB {
public:
    ReadSectors(int adapterID, unsigned bus, unsigned scsiID, unsigned startBlock, unsigned length,
                unsigned char** buffer);

    // -3 when no buffer could be had, else the Ret of the last sector read.
    Ret getResult() const { return outcome; }

private:
    Ret outcome;
};
