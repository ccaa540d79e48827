/*
 * The constructor does the whole job: it checks the length, copies the data and sends the sectors
 * in order, leaving the answer in outcome.
 */
#include "scsi/WriteSectors.h"

#include <cstring>
#include <memory>
#include <new>

#include "scsi/Cdb.h"

WriteSectors::WriteSectors(int adapter, unsigned busNumber, unsigned target, unsigned startBlock, unsigned length,
                           const unsigned char* data)
    : DirectCDB(adapter, busNumber, target) {
    // Zero is refused too, since the loop would then send nothing.
    if (length < cdb::kSectorSize || length % cdb::kSectorSize != 0) {
        outcome = Ret(RetCode::kBadRequest);
        return;
    }
    std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[length]);
    if (!copy) {
        outcome = Ret(RetCode::kNoMemory);
        return;
    }
    std::memcpy(copy.get(), data, length);

    for (unsigned k = 0; k < length / cdb::kSectorSize; ++k) {
        const bool written = writeSector(static_cast<uint16_t>(startBlock + k), copy.get() + k * cdb::kSectorSize);
        // Taken before the break, so that a failed write's Ret is kept.
        outcome = getRet();
        if (!written)
            break;
    }
}
