// ChangeWriteCache: switches a disk's write cache (WCE of the caching mode page) on or off,
// saving the page, in its constructor.
#pragma once

#include "scsi/DirectCDB.h"

class ChangeWriteCache : public DirectCDB {
public:
    ChangeWriteCache(int adapterID, unsigned bus, unsigned scsiID, bool enable);

    // The MODE SENSE's result when it failed, else the MODE SELECT's.
    Ret getResult() const { return outcome; }

private:
    Ret outcome;
};
