// Walking the volume list of IOC page 2 (the page's listedVolumes(): its count, cut at the
// page's end).
#pragma once

#include <cstdint>

#include "ir/IRWire.h"
#include "mpi/ConfigPageWire.h"
#include "mpi/IOCPage2.h"

// The index of the first IOC page 2 volume at or after `from` that is active (its inactive flag
// clear), or -1 when there is none.
inline int nextActiveVolume(const IOCPage2& page, int from) {
    for (int i = from; i < page.listedVolumes(); ++i) {
        const uint8_t* entry = page.getVolume(static_cast<uint16_t>(i));
        if ((entry[iocpage2::kVolumeFlags] & irwire::kVolumeFlagInactive) == 0)
            return i;
    }
    return -1;
}
