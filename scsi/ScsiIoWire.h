// The MPI SCSI I/O request (function 0x00), the RAID SCSI I/O pass-through (0x16) laid over
// the same frame, their common reply, the sense bytes the driver places after the reply, and
// the SCSI enclosure processor request (0x18). Offsets are within the request frame
// (getRequest()) or the reply frame (getReply()).
#pragma once

#include <cstdint>

namespace scsiio {

// Request frame length of every SCSI device command, in 32-bit words.
inline constexpr uint16_t kRequestWords = 12;

inline constexpr uint8_t kFunctionScsiIo = 0x00;
inline constexpr uint8_t kFunctionRaidPassThrough = 0x16;

// --- SCSI I/O request; the pass-through puts PhysDiskNum in byte 0 and no bus. ---
inline constexpr uint32_t kTargetID = 0;    // 8-bit; PhysDiskNum for the pass-through
inline constexpr uint32_t kBus = 1;         // 8-bit, SCSI I/O only
inline constexpr uint32_t kFunction = 3;    // 8-bit
inline constexpr uint32_t kCdbLength = 4;   // 8-bit: 6 or 10
inline constexpr uint32_t kMsgContext = 8;  // 32-bit
inline constexpr uint32_t kControl = 20;    // 32-bit
inline constexpr uint32_t kCdb = 24;        // 16 bytes
inline constexpr uint32_t kCdbSize = 16;
inline constexpr uint32_t kDataLength = 40;  // 32-bit
inline constexpr uint32_t kDataOut = 48;     // data sent follows the 12-word frame

inline constexpr uint32_t kContextDirectCdb = 0x0000B1FF;

// Control: data direction and queue tag.
inline constexpr uint32_t kControlRead = 0x02000000;
inline constexpr uint32_t kControlWrite = 0x01000000;
inline constexpr uint32_t kControlReadUntagged = 0x02000500;

// --- Reply of either request. ---
inline constexpr uint32_t kReplySCSIStatus = 12;     // 8-bit
inline constexpr uint32_t kReplySCSIState = 13;      // 8-bit
inline constexpr uint32_t kReplyIOCStatus = 14;      // 16-bit
inline constexpr uint32_t kReplyTransferCount = 20;  // 32-bit: bytes moved, read after an underrun only
inline constexpr uint32_t kReplySenseCount = 24;     // 32-bit: sense bytes the device returned
inline constexpr uint32_t kReplySense = 32;          // the driver's copy of the sense bytes
inline constexpr uint32_t kReplySenseMax = 32;       // ... at most this many, up to reply byte 63
// The reply area the driver answers in (reply frame and sense bytes); a command that
// succeeded in full posts no reply frame, and the area then stays as the request left it.
inline constexpr uint32_t kReplyAreaSize = 64;

// SCSI status and state values the commands look at.
inline constexpr uint8_t kStatusGood = 0x00;
inline constexpr uint8_t kStatusCheckCondition = 0x02;
inline constexpr uint8_t kStatusBusy = 0x08;
inline constexpr uint8_t kStatusIntermediate = 0x10;
inline constexpr uint8_t kStateQueueTagRejected = 0x20;

// The command's own sense area: the fields the result carries, wherever the device's sense
// format put them.
inline constexpr uint32_t kSenseErrorCode = 0;  // & 0x7F
inline constexpr uint32_t kSenseKey = 2;        // & 0x0F
inline constexpr uint32_t kSenseCode = 6;
inline constexpr uint32_t kSenseExtendedCode = 7;
inline constexpr uint32_t kSenseAreaSize = 255;

// Sense data as the device returns it, by its response code (byte 0 & 0x7F).
inline constexpr uint8_t kResponseCodeMask = 0x7F;
inline constexpr uint8_t kResponseFixedCurrent = 0x70;
inline constexpr uint8_t kResponseFixedDeferred = 0x71;
inline constexpr uint8_t kResponseDescriptorCurrent = 0x72;
inline constexpr uint8_t kResponseDescriptorDeferred = 0x73;
inline constexpr uint32_t kFixedKey = 2;  // & 0x0F
inline constexpr uint32_t kFixedAsc = 12;
inline constexpr uint32_t kFixedAscq = 13;
inline constexpr uint32_t kDescriptorKey = 1;  // & 0x0F
inline constexpr uint32_t kDescriptorAsc = 2;
inline constexpr uint32_t kDescriptorAscq = 3;

// --- SCSI enclosure processor request (function 0x18), 7 words. ---
inline constexpr uint16_t kSepRequestWords = 7;
inline constexpr uint8_t kFunctionSep = 0x18;
inline constexpr uint32_t kSepTargetID = 0;
inline constexpr uint32_t kSepBus = 1;
inline constexpr uint32_t kSepChainOffset = 2;
inline constexpr uint32_t kSepFunction = 3;
inline constexpr uint32_t kSepAction = 4;
inline constexpr uint32_t kSepSlotStatus = 12;       // 32-bit, written by a status write
inline constexpr uint32_t kSepReplySlotStatus = 20;  // 32-bit, answered by a status read
inline constexpr uint8_t kSepActionWriteStatus = 0;
inline constexpr uint8_t kSepActionReadStatus = 1;
inline constexpr uint32_t kSepReadDataLength = 24;
inline constexpr uint32_t kSepWriteDataLength = 16;
inline constexpr uint32_t kSlotIdentifyRequest = 0x00020000;  // bit 17

}  // namespace scsiio
