// Whether an entry of a page lies within what the page command kept of the reply.
//
// The commands answer 0 for a field past the kept page, which for an entry list is
// indistinguishable from an entry naming bus 0 and target 0. A count that the firmware hands
// back is therefore never trusted alone: loops stop at the first entry outside the page.
#pragma once

#include <algorithm>
#include <cstdint>

#include "mpi/ConfigPageCommand.h"

// For page commands that keep the whole reply (IOC page 4, RAID volume page 0): PageLength
// words, within the data-in area.
inline bool entryInPage(const ConfigPageCommand& page, uint32_t offset, uint32_t size) {
    const uint32_t kept = std::min(page.getPageLength() * 4, ConfigPageCommand::kDataInCapacity);
    return page.isOK() && offset + size <= kept;
}
