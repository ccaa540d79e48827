// The MPI Config request and reply, and the fields of the configuration pages the library
// reads and writes (byte offsets within the page, its 4-byte header included).
#pragma once

#include <cstdint>

namespace configpage {

// Config request frame.
inline constexpr uint16_t kRequestWords = 7;
inline constexpr uint32_t kFrameAction = 0;
inline constexpr uint32_t kFramePageVersion = 20;
inline constexpr uint32_t kFramePageLength = 21;  // in 32-bit words
inline constexpr uint32_t kFramePageNumber = 22;
inline constexpr uint32_t kFramePageType = 23;
inline constexpr uint32_t kFramePageAddress = 24;  // 32-bit

// Config reply frame: the page header.
inline constexpr uint32_t kReplyPageVersion = 20;
inline constexpr uint32_t kReplyPageLength = 21;
inline constexpr uint32_t kReplyPageNumber = 22;
inline constexpr uint32_t kReplyPageType = 23;

// Actions.
inline constexpr uint8_t kActionHeader = 0x00;
inline constexpr uint8_t kActionReadCurrent = 0x01;
inline constexpr uint8_t kActionWriteCurrent = 0x02;
inline constexpr uint8_t kActionWriteNonVolatile = 0x04;
inline constexpr uint8_t kActionReadNonVolatile = 0x06;

// Page types.
inline constexpr uint8_t kTypeIOUnit = 0x00;
inline constexpr uint8_t kTypeIOC = 0x01;
inline constexpr uint8_t kTypeSCSIPort = 0x03;
inline constexpr uint8_t kTypeRaidVolume = 0x08;
inline constexpr uint8_t kTypeRaidPhysDisk = 0x0A;

// The page header at the start of every page.
inline constexpr uint32_t kPageHeaderSize = 4;

}  // namespace configpage

namespace iocpage2 {
inline constexpr uint32_t kCapabilities = 4;  // 32-bit
inline constexpr uint32_t kNumActiveVolumes = 8;
inline constexpr uint32_t kMaxVolumes = 9;
inline constexpr uint32_t kNumActivePhysDisks = 10;
inline constexpr uint32_t kMaxPhysDisks = 11;
inline constexpr uint32_t kVolumes = 12;  // entries of kVolumeSize bytes
inline constexpr uint32_t kVolumeSize = 8;
inline constexpr uint32_t kVolumeID = 0;  // within an entry
inline constexpr uint32_t kVolumeBus = 1;
inline constexpr uint32_t kVolumeIOC = 2;
inline constexpr uint32_t kVolumePageNumber = 3;
inline constexpr uint32_t kVolumeType = 4;
inline constexpr uint32_t kVolumeFlags = 5;
}  // namespace iocpage2

namespace iocpage3 {
inline constexpr uint32_t kNumPhysDisks = 4;
inline constexpr uint32_t kPhysDisks = 8;  // entries of kPhysDiskSize bytes
inline constexpr uint32_t kPhysDiskSize = 4;
inline constexpr uint32_t kPhysDiskID = 0;  // within an entry
inline constexpr uint32_t kPhysDiskBus = 1;
inline constexpr uint32_t kPhysDiskIOC = 2;
inline constexpr uint32_t kPhysDiskNum = 3;
}  // namespace iocpage3

namespace iocpage4 {
inline constexpr uint32_t kActiveSEP = 4;
inline constexpr uint32_t kMaxSEP = 5;
inline constexpr uint32_t kSEPs = 8;  // entries of kSEPSize bytes
inline constexpr uint32_t kSEPSize = 4;
inline constexpr uint32_t kSEPTargetID = 0;  // within an entry
inline constexpr uint32_t kSEPBus = 1;
// The working copy of addSEP: header, counts and six entries.
inline constexpr uint32_t kWorkingWords = 8;
}  // namespace iocpage4

namespace iounitpage0 {
inline constexpr uint32_t kUniqueValueLow = 4;   // 32-bit
inline constexpr uint32_t kUniqueValueHigh = 8;  // 32-bit
inline constexpr uint32_t kKeptWords = 3;
}  // namespace iounitpage0

namespace iounitpage2 {
inline constexpr uint32_t kFlags = 4;  // 32-bit
inline constexpr uint32_t kFlagPauseOnError = 0x00000002;
inline constexpr uint32_t kKeptWords = 7;
}  // namespace iounitpage2

namespace scsiportpage1 {
inline constexpr uint32_t kConfiguration = 4;  // 32-bit; bits 0-7 the port's SCSI ID
inline constexpr uint32_t kKeptWords = 3;
}  // namespace scsiportpage1

namespace scsiportpage2 {
inline constexpr uint32_t kPortSettings = 8;  // 32-bit; bits 0-3 the host SCSI ID
inline constexpr uint32_t kDeviceSettings = 12;
inline constexpr uint32_t kDeviceSettingsSize = 4;
inline constexpr uint32_t kDeviceSettingsCount = 16;
inline constexpr uint32_t kTimeout = 0;  // within an entry
inline constexpr uint32_t kSyncFactor = 1;
inline constexpr uint32_t kDeviceFlags = 2;  // 16-bit
inline constexpr uint32_t kKeptWords = 19;
}  // namespace scsiportpage2

namespace raidvolumepage0 {
inline constexpr uint32_t kVolumeID = 4;
inline constexpr uint32_t kVolumeBus = 5;
inline constexpr uint32_t kVolumeIOC = 6;
inline constexpr uint32_t kVolumeType = 7;
inline constexpr uint32_t kStatusFlags = 8;
inline constexpr uint32_t kStatusState = 9;
inline constexpr uint32_t kSettings = 12;  // 16-bit
inline constexpr uint32_t kHotSparePool = 14;
inline constexpr uint32_t kMaxLBA = 16;      // 32-bit
inline constexpr uint32_t kStripeSize = 24;  // 32-bit
inline constexpr uint32_t kNumPhysDisks = 36;
inline constexpr uint32_t kMembers = 40;  // entries of kMemberSize bytes
inline constexpr uint32_t kMemberSize = 4;
inline constexpr uint32_t kMemberPhysDiskMap = 2;  // within an entry
inline constexpr uint32_t kMemberPhysDiskNum = 3;

inline constexpr uint8_t kFlagEnabled = 0x01;
inline constexpr uint8_t kFlagQuiesced = 0x02;
inline constexpr uint8_t kFlagResyncInProgress = 0x04;
inline constexpr uint16_t kSettingWriteCaching = 0x0001;
inline constexpr uint16_t kSettingPriorityResync = 0x0008;
}  // namespace raidvolumepage0

namespace raidphysdiskpage0 {
inline constexpr uint32_t kPhysDiskID = 4;
inline constexpr uint32_t kPhysDiskBus = 5;
inline constexpr uint32_t kPhysDiskIOC = 6;
inline constexpr uint32_t kPhysDiskNum = 7;
inline constexpr uint32_t kSepID = 8;
inline constexpr uint32_t kSepBus = 9;
inline constexpr uint32_t kHotSparePool = 10;
inline constexpr uint32_t kStatusFlags = 100;
inline constexpr uint32_t kStatusState = 101;
inline constexpr uint32_t kMaxLBA = 104;      // 32-bit
inline constexpr uint32_t kSmartCount = 116;  // 16-bit
inline constexpr uint32_t kPageSize = 120;

inline constexpr uint8_t kFlagOutOfSync = 0x01;
inline constexpr uint8_t kFlagQuiesced = 0x02;
}  // namespace raidphysdiskpage0
