// The MPI RAID Action request and reply.
#pragma once

#include <cstdint>

namespace raidaction {

inline constexpr uint16_t kRequestWords = 5;

// Request frame.
inline constexpr uint32_t kFrameAction = 0;
inline constexpr uint32_t kFrameVolumeID = 4;
inline constexpr uint32_t kFrameVolumeBus = 5;
inline constexpr uint32_t kFramePhysDiskNum = 6;
inline constexpr uint32_t kFrameActionDataWord = 16;  // 32-bit

// Reply frame.
inline constexpr uint32_t kReplyActionStatus = 12;  // 16-bit
inline constexpr uint32_t kReplyVolumeStatus = 20;  // 32-bit
inline constexpr uint32_t kReplyActionData = 24;    // 32-bit, or TotalBlocks then BlocksRemaining (64-bit each)

// Actions.
inline constexpr uint8_t kStatus = 0x00;
inline constexpr uint8_t kIndicatorStruct = 0x01;
inline constexpr uint8_t kCreateVolume = 0x02;
inline constexpr uint8_t kDeleteVolume = 0x03;
inline constexpr uint8_t kDisableVolume = 0x04;
inline constexpr uint8_t kEnableVolume = 0x05;
inline constexpr uint8_t kQuiesceInternalIO = 0x06;
inline constexpr uint8_t kEnableInternalIO = 0x07;
inline constexpr uint8_t kChangeVolumeSettings = 0x08;
inline constexpr uint8_t kPhysDiskOffline = 0x0A;
inline constexpr uint8_t kPhysDiskOnline = 0x0B;
inline constexpr uint8_t kChangePhysDiskSettings = 0x0C;
inline constexpr uint8_t kCreatePhysDisk = 0x0D;
inline constexpr uint8_t kDeletePhysDisk = 0x0E;
inline constexpr uint8_t kFailPhysDisk = 0x0F;

// ActionDataWord of deleteVolume, and of createVolume when its flag is set.
inline constexpr uint32_t kDeleteVolumeData = 1;
inline constexpr uint32_t kCreateVolumeFlagData = 2;

// The images the two create actions send: RAID volume page 0 of 40 + 4 x NumPhysDisks bytes
// (NumPhysDisks at byte 36), RAID physical disk page 0 of 120 bytes.
inline constexpr uint32_t kVolumeImageFixed = 40;
inline constexpr uint32_t kVolumeImageNumPhysDisks = 36;
inline constexpr uint32_t kVolumeImageMemberSize = 4;
inline constexpr uint32_t kPhysDiskImageSize = 120;

}  // namespace raidaction
