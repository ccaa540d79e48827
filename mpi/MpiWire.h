// The driver request header shared by every request, and the MPI pass-through laid over it:
// byte offsets from the start of the 1024-byte command buffer, and the MPI message header
// fields that every request frame and reply frame carry.
#pragma once

#include <cstdint>

namespace mpi {

// SRB_IO_CONTROL: the miniport control header at the start of every request.
inline constexpr uint32_t kSrbHeaderLength = 0;  // 32-bit: 28
inline constexpr uint32_t kSrbSignature = 4;     // 8 characters, no terminator
inline constexpr uint32_t kSrbTimeout = 12;      // 32-bit, seconds
inline constexpr uint32_t kSrbControlCode = 16;  // 32-bit
inline constexpr uint32_t kSrbReturnCode = 20;   // 32-bit, never read back
inline constexpr uint32_t kSrbLength = 24;       // 32-bit: bytes after the header
inline constexpr uint32_t kSrbHeaderSize = 28;

inline constexpr char kSrbSignatureText[8] = {'4', '.', '0', '0', ' ', ' ', ' ', ' '};
inline constexpr uint32_t kSrbSignatureSize = 8;
inline constexpr uint32_t kSrbTimeoutSeconds = 10;

// Control code of the driver's MPI pass-through.
inline constexpr uint32_t kControlCodeMpiPassThrough = 0x806D7069;

// The pass-through block after the header.
inline constexpr uint32_t kPassFlags = 28;          // 16-bit data-phase flags
inline constexpr uint32_t kPassRequestLength = 30;  // 16-bit, request frame length in 32-bit words
inline constexpr uint32_t kPassDataLength = 32;     // 32-bit, bytes of the data phase
inline constexpr uint32_t kRequestOffset = 36;      // the MPI request frame
inline constexpr uint32_t kReplyOffset = 28;        // the MPI reply frame, written by the driver
inline constexpr uint32_t kDataInOffset = 92;       // data returned by the controller
inline constexpr uint32_t kReplyMaxSize = 64;

inline constexpr uint16_t kFlagsRead = 0x0000;
inline constexpr uint16_t kFlagsWrite = 0x0001;
inline constexpr uint16_t kFlagsBoth = 0x8000;
inline constexpr uint16_t kFlagsWriteAlt = 0x4001;
inline constexpr uint16_t kFlagsReadAlt = 0x4000;

// Fields of every MPI request frame (offsets within the frame).
inline constexpr uint32_t kFrameChainOffset = 2;
inline constexpr uint32_t kFrameFunction = 3;
inline constexpr uint32_t kFrameMsgFlags = 7;
inline constexpr uint32_t kFrameMsgContext = 8;  // 32-bit, echoed in the reply

// Fields of every MPI reply frame (offsets within the reply).
inline constexpr uint32_t kReplyFunction = 3;
inline constexpr uint32_t kReplyMsgContext = 8;   // 32-bit
inline constexpr uint32_t kReplyIOCStatus = 14;   // 16-bit
inline constexpr uint32_t kReplyIOCLogInfo = 16;  // 32-bit

// MPI function codes.
inline constexpr uint8_t kFunctionIOCFacts = 0x03;
inline constexpr uint8_t kFunctionConfig = 0x04;
inline constexpr uint8_t kFunctionRaidAction = 0x15;

// IOCStatus values that count as success: success, SCSI data overrun, SCSI data underrun.
inline constexpr uint16_t kIOCStatusSuccess = 0x0000;
inline constexpr uint16_t kIOCStatusDataOverrun = 0x0044;
inline constexpr uint16_t kIOCStatusDataUnderrun = 0x0045;
inline constexpr uint16_t kIOCStatusLogInfoAvailable = 0x8000;

// MsgContext tags; the controller echoes them and only the trace shows them.
inline constexpr uint32_t kContextIOCFacts = 0xFACE;
inline constexpr uint32_t kContextPageHeader = 0xECAF;
inline constexpr uint32_t kContextPageRead = 0xEEEE;
inline constexpr uint32_t kContextPageWrite = 0xFFFF;
inline constexpr uint32_t kContextRaidAction = 0xDDDD;

}  // namespace mpi
