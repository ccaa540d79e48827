/*
 * Reads a byte range sector by sector and stops at the first failure, leaving the rest of the new
 * buffer zero.
 */
#include "scsi/ReadSectors.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "scsi/Cdb.h"

ReadSectors::ReadSectors(int adapter, unsigned busNumber, unsigned target, unsigned startBlock, unsigned length,
                         unsigned char** sectors)
    : DirectCDB(adapter, busNumber, target) {
    // Allocated before the old buffer is released, so a failure leaves the caller's buffer in
    // place.
    auto* data = new (std::nothrow) unsigned char[length]();
    if (!data) {
        outcome = Ret(RetCode::kNoMemory);
        return;
    }
    delete[] * sectors;
    *sectors = data;

    // A partial last sector takes a full read: 1000 bytes need 2, the second supplying 488 bytes.
    const unsigned count = length / cdb::kSectorSize + (length % cdb::kSectorSize != 0 ? 1 : 0);
    for (unsigned k = 0; k < count; ++k) {
        const uint8_t* sector = readSector(static_cast<uint16_t>(startBlock + k));
        outcome = getRet();
        if (!sector)
            break;
        const unsigned offset = k * cdb::kSectorSize;
        std::memcpy(data + offset, sector, std::min<unsigned>(cdb::kSectorSize, length - offset));
    }
}
