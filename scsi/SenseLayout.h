// Lays the sense bytes a device returned into a command's own sense area, whose positions are
// fixed whatever the device's format: error code byte 0, sense key byte 2, additional sense
// code byte 6, qualifier byte 7.
#pragma once

#include <cstdint>

// `count` bytes of `sense` as returned (fixed format 0x70/0x71: key 2, code 12, qualifier 13;
// descriptor format 0x72/0x73: key 1, code 2, qualifier 3); bytes past `count` read as 0. A
// response code of neither format leaves only the error code in the area. `area` holds
// scsiio::kSenseAreaSize bytes and is cleared first.
void layOutSense(const uint8_t* sense, uint32_t count, uint8_t* area);
