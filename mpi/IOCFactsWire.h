// The MPI IOC Facts request and reply.
#pragma once

#include <cstdint>

namespace iocfacts {

// Counted in 32-bit words: 3 * 4 gives the 12 bytes of kRequestSize, so the two change together.
inline constexpr uint16_t kRequestWords = 3;
inline constexpr uint32_t kRequestSize = 12;
// The reply array in IOCFacts has this same length; reading a field past offset 59 needs both
// enlarged.
inline constexpr uint32_t kKeptReplySize = 60;  // up to and including FWVersion

// Reply fields.
inline constexpr uint32_t kMsgVersion = 0;  // 16-bit
// Offsets without a width remark are single bytes. The trace table in IOCFacts.cpp repeats the
// widths, so a change here must be matched there.
inline constexpr uint32_t kMsgLength = 2;
inline constexpr uint32_t kFunction = 3;
inline constexpr uint32_t kHeaderVersion = 4;  // 16-bit
inline constexpr uint32_t kIOCNumber = 6;
inline constexpr uint32_t kMsgFlags = 7;
inline constexpr uint32_t kMsgContext = 8;      // 32-bit
inline constexpr uint32_t kIOCExceptions = 12;  // 16-bit
inline constexpr uint32_t kIOCStatus = 14;      // 16-bit
inline constexpr uint32_t kIOCLogInfo = 16;     // 32-bit
inline constexpr uint32_t kMaxChainDepth = 20;
inline constexpr uint32_t kWhoInit = 21;
inline constexpr uint32_t kBlockSize = 22;
inline constexpr uint32_t kFlags = 23;
inline constexpr uint32_t kReplyQueueDepth = 24;         // 16-bit
inline constexpr uint32_t kRequestFrameSize = 26;        // 16-bit
// Bytes 28 and 29, after RequestFrameSize, have no name here, so this offset does not follow on
// directly.
inline constexpr uint32_t kProductID = 30;               // 16-bit
inline constexpr uint32_t kCurrentHostMfaHighAddr = 32;  // 32-bit
inline constexpr uint32_t kGlobalCredits = 36;           // 16-bit
inline constexpr uint32_t kNumberOfPorts = 38;
inline constexpr uint32_t kEventState = 39;
inline constexpr uint32_t kCurrentSenseBufferHighAddr = 40;  // 32-bit
inline constexpr uint32_t kCurReplyFrameSize = 44;           // 16-bit
inline constexpr uint32_t kMaxDevices = 46;
inline constexpr uint32_t kMaxBuses = 47;
inline constexpr uint32_t kFWImageSize = 48;  // 32-bit
inline constexpr uint32_t kReserved4 = 52;    // 32-bit
// The four version bytes run from Dev up to Major, the reverse of the order in which they are
// printed.
inline constexpr uint32_t kFWVersionDev = 56;
inline constexpr uint32_t kFWVersionUnit = 57;
inline constexpr uint32_t kFWVersionMinor = 58;
inline constexpr uint32_t kFWVersionMajor = 59;

// A mask for the 16-bit IOCExceptions value, not an offset like the constants above.
inline constexpr uint16_t kExceptionRaidConfigInvalid = 0x0002;

}  // namespace iocfacts
