// WriteSectors: writes `length` bytes (a whole number of 512-byte sectors) from block
// `startBlock` on, one sector at a time, stopping at the first failed write. Block numbers
// are 16-bit.
#pragma once

#include "scsi/DirectCDB.h"

class WriteSectors : public DirectCDB {
public:
    WriteSectors(int adapterID, unsigned bus, unsigned scsiID, unsigned startBlock, unsigned length,
                 const unsigned char* data);

    // -2 for a length that is not whole sectors, -3 when no copy could be had, else the Ret
    // of the last write sent.
    Ret getResult() const { return outcome; }

private:
    Ret outcome;
};
