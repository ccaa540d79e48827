// SCSI commands, status and sense values as the emulated devices answer them.
#pragma once

#include <cstdint>

namespace kelpra::emu::wire::scsi {

// The opcode is byte 0 of the command block, and its top three bits fix the block's length: 0x12
// is in group 0, a 6-byte command, and 0x25 is in group 1, a 10-byte one.
enum Opcode : uint8_t {
    kTestUnitReady = 0x00,
    kRequestSense = 0x03,
    kInquiry = 0x12,
    kModeSelect6 = 0x15,
    kModeSense6 = 0x1A,
    kReadCapacity10 = 0x25,
    kRead10 = 0x28,
    kWrite10 = 0x2A,
};

constexpr uint8_t kStatusGood = 0x00;
constexpr uint8_t kStatusCheckCondition = 0x02;
constexpr uint8_t kStatusBusy = 0x08;

// The sense key fills only the low four bits of its byte in the sense data.
constexpr uint8_t kKeyNoSense = 0x0;
constexpr uint8_t kKeyNotReady = 0x2;
constexpr uint8_t kKeyIllegalRequest = 0x5;
constexpr uint8_t kKeyUnitAttention = 0x6;

constexpr uint8_t kAscInvalidOpcode = 0x20;
constexpr uint8_t kAscLbaOutOfRange = 0x21;
constexpr uint8_t kAscInvalidFieldInCdb = 0x24;
constexpr uint8_t kAscInvalidFieldInParameters = 0x26;
constexpr uint8_t kAscPowerOnReset = 0x29;
constexpr uint8_t kAscMediumNotPresent = 0x3A;
constexpr uint8_t kAscFailurePrediction = 0x5D;

// Fixed-format sense data.
constexpr uint32_t kSenseSize = 18;
constexpr uint8_t kSenseCurrentFixed = 0x70;
constexpr uint32_t kSenseKey = 2;
// Counts the bytes that follow this one, so 18 bytes of sense data give 18 - 8 = 10.
constexpr uint32_t kSenseAdditionalLength = 7;
constexpr uint32_t kSenseAsc = 12;
constexpr uint32_t kSenseAscq = 13;

constexpr uint32_t kSectorSize = 512;

// Standard INQUIRY data.
constexpr uint32_t kInquirySize = 164;
constexpr uint32_t kInqPeripheral = 0;
constexpr uint32_t kInqRemovable = 1;
constexpr uint32_t kInqVersion = 2;
constexpr uint32_t kInqFormat = 3;
// Also counts only what follows: a full 164-byte answer gives 164 - 5 = 159.
constexpr uint32_t kInqAdditionalLength = 4;
constexpr uint32_t kInqFlags = 7;
constexpr uint32_t kInqVendor = 8;     // 8 bytes
constexpr uint32_t kInqProduct = 16;   // 16 bytes
constexpr uint32_t kInqRevision = 32;  // 4 bytes
constexpr uint32_t kInqSerial = 36;    // 8 bytes
constexpr uint32_t kInqFru = 114;      // 12 bytes
constexpr uint8_t kInqWBus32 = 0x40;
constexpr uint8_t kInqWBus16 = 0x20;
constexpr uint8_t kInqSync = 0x10;
constexpr uint8_t kInqCmdQue = 0x02;

constexpr uint8_t kTypeDisk = 0x00;
constexpr uint8_t kTypeTape = 0x01;
constexpr uint8_t kTypeProcessor = 0x03;
constexpr uint8_t kTypeCdrom = 0x05;

// MODE SENSE(6) / MODE SELECT(6): 4-byte header, 8-byte block descriptor, page.
constexpr uint32_t kModeHeaderSize = 4;
constexpr uint32_t kModeBlockDescriptorSize = 8;
constexpr uint32_t kModeBlockDescriptorLength = 3;
// With this bit set the first page starts at byte 4, otherwise at 4 + 8 = 12.
constexpr uint8_t kModeDbd = 0x08;  // CDB byte 1: no block descriptors
constexpr uint8_t kPageCaching = 0x08;
constexpr uint8_t kPageInformationalExceptions = 0x1C;
// Page codes are six bits wide, so this is also the mask that strips the savable bit: 0x88 & 0x3F
// = 0x08.
constexpr uint8_t kPageAll = 0x3F;
// Both page sizes include the two-byte page header, so the length byte inside the page is two
// less: 18 here and 10 for the next one.
constexpr uint32_t kCachingPageSize = 20;
constexpr uint32_t kIePageSize = 12;
constexpr uint8_t kCachingWce = 0x04;   // caching page byte 2
constexpr uint8_t kIeDexcpt = 0x08;     // informational-exceptions page byte 2
constexpr uint8_t kPageSavable = 0x80;  // page byte 0

}  // namespace kelpra::emu::wire::scsi
