// Whether an entry of a page lies within what the page command kept of the reply.
//
// The commands answer 0 for a field past the kept page, which for an entry list is
// indistinguishable from an entry naming bus 0 and target 0. A count that the firmware hands
// back is therefore never trusted alone: loops stop at the first entry outside the page.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ir/IRWire.h"
#include "mpi/ConfigPageCommand.h"
#include "mpi/ConfigPageWire.h"
#include "mpi/IOCPage2.h"

// For page commands that keep the whole reply (IOC page 4, RAID volume page 0): PageLength
// words, within the data-in area.
inline bool entryInPage(const ConfigPageCommand& page, uint32_t offset, uint32_t size) {
    const uint32_t kept = std::min(page.getPageLength() * 4, ConfigPageCommand::kDataInCapacity);
    return page.isOK() && offset + size <= kept;
}

// The index of the first IOC page 2 volume at or after `from` that is active (its inactive flag
// clear), or -1 when there is none before NumActiveVolumes or the end of the page.
inline int nextActiveVolume(const IOCPage2& page, int from) {
    for (int i = from; i < page.getNumActiveVolumes(); ++i) {
        const uint8_t* entry = page.getVolume(static_cast<uint16_t>(i));
        if (entry == nullptr)
            return -1;
        if ((entry[iocpage2::kVolumeFlags] & irwire::kVolumeFlagInactive) == 0)
            return i;
    }
    return -1;
}
