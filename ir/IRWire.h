// The values the IR classes read from the controller's pages and write into the page images
// they hand to RAID actions. Field offsets live with the page commands (mpi/ConfigPageWire.h);
// this header names the codes and bits those fields carry.
#pragma once

#include <cstdint>

namespace irwire {

// Every configuration page starts with this header.
inline constexpr uint32_t kHeaderPageVersion = 0;
inline constexpr uint32_t kHeaderPageLength = 1;  // in 32-bit words
inline constexpr uint32_t kHeaderPageNumber = 2;
inline constexpr uint32_t kHeaderPageType = 3;

// IOC page 2 capabilities.
inline constexpr uint32_t kCapIntegratedStriping = 0x00000001;
inline constexpr uint32_t kCapEnhancedMirroring = 0x00000002;
inline constexpr uint32_t kCapIntegratedMirroring = 0x00000004;
inline constexpr uint32_t kCapSesEnclosures = 0x20000000;
inline constexpr uint32_t kCapSafteEnclosures = 0x40000000;

// IOC page 2 volume entry Flags.
inline constexpr uint8_t kVolumeFlagInactive = 0x08;

// Volume types (IOC page 2 entries and RAID volume page 0).
inline constexpr uint8_t kVolumeTypeStriping = 0;
inline constexpr uint8_t kVolumeTypeEnhancedMirroring = 1;
inline constexpr uint8_t kVolumeTypeMirroring = 2;

// RAID volume page 0 VolumeStatus State.
inline constexpr uint8_t kVolumeStateOptimal = 0;
inline constexpr uint8_t kVolumeStateDegraded = 1;
inline constexpr uint8_t kVolumeStateFailed = 2;

// The RAID physical disk page 0 image of a new physical disk.
inline constexpr uint32_t kPhysDiskPageSize = 120;
inline constexpr uint8_t kPhysDiskPageVersion = 0;
inline constexpr uint8_t kPhysDiskPageWords = 30;

// The RAID volume page 0 image of a new volume: a fixed part and one entry per member.
inline constexpr uint8_t kVolumePageVersion = 1;
inline constexpr uint32_t kVolumePageFixedWords = 10;
inline constexpr uint32_t kMaxVolumeMembers = 6;
inline constexpr uint16_t kSettingAutoConfigure = 0x0004;
inline constexpr uint8_t kNoHotSparePool = 0xFF;

}  // namespace irwire
