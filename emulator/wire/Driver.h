// The miniport driver's side of a request: the SRB_IO_CONTROL header, the MPI pass-through
// block and the driver's own functions, as the driver reads and answers them.
#pragma once

#include <cstdint>

namespace kelpra::emu::wire::driver {

// Windows error codes the driver and the port device answer with.
constexpr uint32_t kErrorInvalidFunction = 1;
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kWaitTimeout = 258;  // a wait for the operation lock that outlasted its limit
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorIoDevice = 1117;  // what the port driver answers for a controller that does not answer

// SRB_IO_CONTROL header, buffer bytes 0-27.
constexpr uint32_t kHeaderLength = 0;  // 32-bit, must be 28
constexpr uint32_t kSignature = 4;     // 8 bytes
constexpr uint32_t kTimeout = 12;      // 32-bit, seconds
constexpr uint32_t kControlCode = 16;  // 32-bit
constexpr uint32_t kReturnCode = 20;   // 32-bit, written back by the driver
constexpr uint32_t kLength = 24;       // 32-bit, bytes after the header
constexpr uint32_t kHeaderSize = 28;
constexpr char kSignatureText[8] = {'4', '.', '0', '0', ' ', ' ', ' ', ' '};

constexpr uint32_t kControlMpiPassThrough = 0x806D7069;
constexpr uint32_t kControlDriverFunction = 0x8043494D;

// MPI pass-through block, buffer bytes 28-35, then the request frame and the data out.
constexpr uint32_t kPassFlags = 28;          // 16-bit
constexpr uint32_t kPassRequestLength = 30;  // 16-bit, 32-bit words
constexpr uint32_t kPassDataLength = 32;     // 32-bit, bytes
constexpr uint32_t kPassRequest = 36;
constexpr uint16_t kPassFlagWrite = 0x0001;  // data phase to the controller

// Where the driver answers a pass-through.
constexpr uint32_t kReply = 28;  // the reply frame, at most kReplyMax bytes
constexpr uint32_t kReplyMax = 64;
constexpr uint32_t kDataIn = 92;          // data returned by the controller
constexpr uint32_t kScsiReplyFrame = 32;  // a SCSI I/O reply; sense bytes follow it
constexpr uint32_t kSenseMax = kReplyMax - kScsiReplyFrame;

// The driver's own functions, selected by the 32-bit code at buffer byte 28.
constexpr uint32_t kFunctionCode = 28;
constexpr uint32_t kFunctionData = 36;
constexpr uint32_t kFunctionAdapterInfo = 1;
constexpr uint32_t kFunctionEventQuery = 10;
constexpr uint32_t kFunctionEventEnable = 11;
constexpr uint32_t kFunctionEventRead = 12;

// Adapter information, 76 bytes at buffer byte 36.
constexpr uint32_t kInfoSize = 76;
constexpr uint32_t kInfoStructSize = 0;
constexpr uint32_t kInfoPortNumber = 4;
constexpr uint32_t kInfoPciDeviceId = 8;
constexpr uint32_t kInfoPciRevision = 12;
constexpr uint32_t kInfoSubsystemId = 16;
constexpr uint32_t kInfoSubsystemVendorId = 20;
constexpr uint32_t kInfoDevicesAttached = 24;
constexpr uint32_t kInfoFirmwareVersion = 28;
constexpr uint32_t kInfoBiosVersion = 32;
constexpr uint32_t kInfoDriverVersion = 36;
constexpr uint32_t kInfoDriverVersionSize = 40;

// Event queue: query answers the count (16-bit) at data byte 0 and the mask at data byte 4;
// enable takes the mask at data byte 0; read answers 16-byte records from data byte 0.
constexpr uint32_t kEventQueryCount = 0;
constexpr uint32_t kEventQueryMask = 4;
constexpr uint32_t kEventQuerySize = 8;
constexpr uint32_t kEventEnableMask = 0;
constexpr uint32_t kEventRecordSize = 16;
constexpr uint32_t kEventRecordCode = 0;
constexpr uint32_t kEventRecordContext = 4;
constexpr uint32_t kEventRecordData = 8;
constexpr uint32_t kEventDataSize = 8;

}  // namespace kelpra::emu::wire::driver
