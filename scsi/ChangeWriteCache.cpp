#include "scsi/ChangeWriteCache.h"

#include <cstring>

#include "scsi/Cdb.h"
#include "scsi/ModePage.h"

ChangeWriteCache::ChangeWriteCache(int adapter, unsigned busNumber, unsigned target, bool enable)
    : DirectCDB(adapter, busNumber, target) {
    const uint8_t* current = cachePolicy();
    if (!current) {
        outcome = getRet();
        return;
    }
    uint8_t page[cdb::kCachingModeLength];
    std::memcpy(page, current, sizeof page);
    mode::clearForSelect(page);
    // Keep RCD and MF; WCE as asked; SIZE, DISC, CAP, ABPF and IC cleared.
    page[mode::kCachingFlags] = (page[mode::kCachingFlags] & (mode::kRcd | mode::kMf)) | (enable ? mode::kWce : 0);
    changeCachePolicy(page);
    outcome = getRet();
}
