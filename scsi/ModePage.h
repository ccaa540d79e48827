// MODE SENSE(6) data as the device commands ask for it: a 4-byte header, one 8-byte block
// descriptor, then the page. Offsets are from the start of the mode data.
#pragma once

#include <cstdint>

namespace mode {

inline constexpr uint32_t kDataLength = 0;  // mode data length
inline constexpr uint32_t kMediumType = 1;
inline constexpr uint32_t kDeviceSpecific = 2;  // device-specific parameter
inline constexpr uint32_t kPage = 12;           // page code byte: PS in bit 7
inline constexpr uint32_t kPageLength = 13;
inline constexpr uint8_t kPageCodeMask = 0x3F;
inline constexpr uint8_t kPs = 0x80;  // parameters savable; must be 0 in MODE SELECT

// Caching page, byte 2.
inline constexpr uint32_t kCachingFlags = 14;
inline constexpr uint8_t kRcd = 0x01;
inline constexpr uint8_t kMf = 0x02;
inline constexpr uint8_t kWce = 0x04;

// Informational-exceptions control page, bytes 2 and 3.
inline constexpr uint32_t kIeFlags = 14;
inline constexpr uint8_t kDexcpt = 0x08;
inline constexpr uint8_t kEwasc = 0x10;
inline constexpr uint32_t kIeMrie = 15;
inline constexpr uint8_t kMrieMask = 0x0F;
inline constexpr uint8_t kMrieReportOnRequest = 0x06;

// Clears what MODE SELECT must not carry back: the header's length, medium type and
// device-specific parameter, and the page's PS bit.
inline void clearForSelect(uint8_t* data) {
    data[kDataLength] = 0;
    data[kMediumType] = 0;
    data[kDeviceSpecific] = 0;
    data[kPage] &= static_cast<uint8_t>(~kPs);
}

}  // namespace mode
