// The SCSI command blocks the device commands send, each built in a zeroed 16-byte block.
// Multi-byte fields of a CDB are big-endian.
#pragma once

#include <array>
#include <cstdint>

#include "lib/ByteOrder.h"

namespace cdb {

struct Block {
    std::array<uint8_t, 16> bytes{};
    uint8_t length = 0;
};

inline constexpr uint8_t kInquiry = 0x12;         // 6 bytes
inline constexpr uint8_t kModeSelect6 = 0x15;     // 6 bytes
inline constexpr uint8_t kModeSense6 = 0x1A;      // 6 bytes
inline constexpr uint8_t kReadCapacity10 = 0x25;  // 10 bytes
inline constexpr uint8_t kRead10 = 0x28;          // 10 bytes
inline constexpr uint8_t kWrite10 = 0x2A;         // 10 bytes

// Mode pages and the page-control field of MODE SENSE byte 2.
inline constexpr uint8_t kPageCaching = 0x08;
inline constexpr uint8_t kPageInformationalExceptions = 0x1C;
inline constexpr uint8_t kPageControlChangeable = 0x40;
// MODE SELECT byte 1: page format, save pages.
inline constexpr uint8_t kSelectPageFormat = 0x10;
inline constexpr uint8_t kSelectSavePages = 0x01;

inline constexpr uint8_t kInquiryLength = 0xA4;      // 164 bytes asked for
inline constexpr uint8_t kCachingModeLength = 0x20;  // 32: header, block descriptor, page
inline constexpr uint8_t kSmartModeLength = 0x18;    // 24: header, block descriptor, page
inline constexpr uint32_t kReadCapacityLength = 8;
inline constexpr uint32_t kSectorSize = 512;

inline constexpr Block six(uint8_t opcode, uint8_t byte1, uint8_t byte2, uint8_t byte4) {
    Block b;
    b.length = 6;
    b.bytes[0] = opcode;
    b.bytes[1] = byte1;
    b.bytes[2] = byte2;
    b.bytes[4] = byte4;
    return b;
}

inline constexpr Block inquiry() { return six(kInquiry, 0, 0, kInquiryLength); }

inline constexpr Block modeSense(uint8_t pageByte, uint8_t length) { return six(kModeSense6, 0, pageByte, length); }

inline constexpr Block modeSelect(uint8_t flags, uint8_t length) { return six(kModeSelect6, flags, 0, length); }

inline constexpr Block readCapacity() {
    Block b;
    b.length = 10;
    b.bytes[0] = kReadCapacity10;
    return b;
}

// READ(10) or WRITE(10) of one block.
inline Block sectorTransfer(uint8_t opcode, uint16_t lba) {
    Block b;
    b.length = 10;
    b.bytes[0] = opcode;
    be::put32(lba, &b.bytes[2]);
    be::put16(1, &b.bytes[7]);
    return b;
}

}  // namespace cdb
