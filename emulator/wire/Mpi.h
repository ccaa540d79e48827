// The controller firmware's side of the MPI messages it answers: request fields it reads,
// reply fields it writes, configuration page layouts and status codes.
#pragma once

#include <cstdint>

namespace kelpra::emu::wire::mpi {

constexpr uint32_t kFrameMax = 128;  // longest request frame the firmware accepts

// Fields common to every request and reply.
constexpr uint32_t kMsgLength = 2;  // reply: length in 32-bit words
constexpr uint32_t kFunction = 3;
constexpr uint32_t kMsgContext = 8;
constexpr uint32_t kReplyIOCStatus = 14;
constexpr uint32_t kReplyIOCLogInfo = 16;

enum Function : uint8_t {
    kFunctionScsiIo = 0x00,
    kFunctionIocFacts = 0x03,
    kFunctionConfig = 0x04,
    kFunctionRaidAction = 0x15,
    kFunctionRaidPassThrough = 0x16,
    kFunctionEnclosureProcessor = 0x18,
};

// IOCStatus values.
constexpr uint16_t kStatusSuccess = 0x0000;
constexpr uint16_t kStatusInvalidFunction = 0x0001;
constexpr uint16_t kStatusBusy = 0x0002;
constexpr uint16_t kStatusInvalidSgl = 0x0003;
constexpr uint16_t kStatusInternalError = 0x0004;
constexpr uint16_t kStatusInsufficientResources = 0x0006;
constexpr uint16_t kStatusInvalidField = 0x0007;
constexpr uint16_t kStatusInvalidState = 0x0008;
constexpr uint16_t kStatusConfigInvalidAction = 0x0020;
constexpr uint16_t kStatusConfigInvalidType = 0x0021;
constexpr uint16_t kStatusConfigInvalidPage = 0x0022;
constexpr uint16_t kStatusConfigInvalidData = 0x0023;
constexpr uint16_t kStatusScsiInvalidBus = 0x0041;
constexpr uint16_t kStatusScsiInvalidTarget = 0x0042;
constexpr uint16_t kStatusScsiDeviceNotThere = 0x0043;
constexpr uint16_t kStatusScsiDataOverrun = 0x0044;
constexpr uint16_t kStatusScsiDataUnderrun = 0x0045;

// IOC Facts reply (60 bytes, 15 words).
namespace facts {
constexpr uint32_t kReplyWords = 15;
constexpr uint32_t kMsgVersion = 0;     // 16-bit
constexpr uint32_t kHeaderVersion = 4;  // 16-bit
constexpr uint32_t kIOCNumber = 6;
constexpr uint32_t kIOCExceptions = 12;  // 16-bit
constexpr uint16_t kExceptionRaidConfigInvalid = 0x0002;
constexpr uint32_t kMaxChainDepth = 20;
constexpr uint32_t kWhoInit = 21;
constexpr uint32_t kBlockSize = 22;
constexpr uint32_t kFlags = 23;
constexpr uint32_t kReplyQueueDepth = 24;   // 16-bit
constexpr uint32_t kRequestFrameSize = 26;  // 16-bit
constexpr uint32_t kProductId = 30;         // 16-bit
constexpr uint32_t kGlobalCredits = 36;     // 16-bit
constexpr uint32_t kNumberOfPorts = 38;
constexpr uint32_t kEventState = 39;
constexpr uint32_t kCurReplyFrameSize = 44;  // 16-bit
constexpr uint32_t kMaxDevices = 46;
constexpr uint32_t kMaxBuses = 47;
constexpr uint32_t kFWImageSize = 48;  // 32-bit
constexpr uint32_t kFWVersion = 56;    // Dev, Unit, Minor, Major
}  // namespace facts

// Config request and reply.
namespace config {
constexpr uint32_t kAction = 0;
constexpr uint32_t kPageHeader = 20;   // request and reply: version, length, number, type
constexpr uint32_t kPageAddress = 24;  // request, 32-bit
constexpr uint32_t kReplyWords = 6;

constexpr uint8_t kActionHeader = 0x00;
constexpr uint8_t kActionReadCurrent = 0x01;
constexpr uint8_t kActionWriteCurrent = 0x02;
constexpr uint8_t kActionReadDefault = 0x05;
constexpr uint8_t kActionWriteNvram = 0x04;
constexpr uint8_t kActionReadNvram = 0x06;

// Page header, the first four bytes of every page.
constexpr uint32_t kHdrVersion = 0;
constexpr uint32_t kHdrLength = 1;  // 32-bit words, header included
constexpr uint32_t kHdrNumber = 2;
constexpr uint32_t kHdrType = 3;
constexpr uint32_t kHdrSize = 4;

constexpr uint8_t kTypeIoUnit = 0x00;
constexpr uint8_t kTypeIoc = 0x01;
constexpr uint8_t kTypeScsiPort = 0x03;
constexpr uint8_t kTypeRaidVolume = 0x08;
constexpr uint8_t kTypeRaidPhysDisk = 0x0A;
}  // namespace config

// IO unit page 0: the unique value.
namespace iounit0 {
constexpr uint32_t kWords = 3;
constexpr uint32_t kUniqueValue = 4;  // 64-bit, low word first
}  // namespace iounit0

// IO unit page 2: flags, BIOS version, adapter order.
namespace iounit2 {
constexpr uint32_t kWords = 7;
constexpr uint32_t kFlags = 4;
constexpr uint32_t kFlagPauseOnError = 0x00000002;
constexpr uint32_t kBiosVersion = 8;
}  // namespace iounit2

// IOC page 2: RAID capabilities and the volume list.
namespace ioc2 {
constexpr uint32_t kCapabilities = 4;
constexpr uint32_t kNumActiveVolumes = 8;
constexpr uint32_t kMaxVolumes = 9;
constexpr uint32_t kNumActivePhysDisks = 10;
constexpr uint32_t kMaxPhysDisks = 11;
constexpr uint32_t kVolumes = 12;
constexpr uint32_t kVolumeEntrySize = 8;
constexpr uint32_t kVolId = 0;
constexpr uint32_t kVolBus = 1;
constexpr uint32_t kVolIoc = 2;
constexpr uint32_t kVolPageNumber = 3;
constexpr uint32_t kVolType = 4;
constexpr uint32_t kVolFlags = 5;
constexpr uint8_t kVolFlagInactive = 0x08;
constexpr uint32_t kCapStriping = 0x00000001;
constexpr uint32_t kCapEnhancedMirroring = 0x00000002;
constexpr uint32_t kCapMirroring = 0x00000004;
constexpr uint32_t kCapSesSupport = 0x20000000;
constexpr uint32_t kCapSafteSupport = 0x40000000;
constexpr uint32_t kMaxVolumeEntries = (255 - 3) / 2;  // what an 8-bit PageLength can hold
}  // namespace ioc2

// IOC page 3: the RAID physical disks.
namespace ioc3 {
constexpr uint32_t kNumPhysDisks = 4;
constexpr uint32_t kDisks = 8;
constexpr uint32_t kDiskEntrySize = 4;
constexpr uint32_t kDiskId = 0;
constexpr uint32_t kDiskBus = 1;
constexpr uint32_t kDiskIoc = 2;
constexpr uint32_t kDiskNum = 3;
constexpr uint32_t kMaxDiskEntries = 255 - 2;  // what an 8-bit PageLength can hold
}  // namespace ioc3

// IOC page 4: the enclosure processors (SEPs).
namespace ioc4 {
constexpr uint32_t kActiveSep = 4;
constexpr uint32_t kMaxSep = 5;
constexpr uint32_t kSeps = 8;
constexpr uint32_t kSepEntrySize = 4;
constexpr uint32_t kSepTargetId = 0;
constexpr uint32_t kSepBus = 1;
constexpr uint32_t kMaxSepEntries = 255 - 2;  // what an 8-bit PageLength can hold
}  // namespace ioc4

// SCSI port page 1: the port's own SCSI id.
namespace port1 {
constexpr uint32_t kWords = 3;
constexpr uint32_t kConfiguration = 4;  // bits 0-7 id, bits 16-31 response id mask
constexpr uint32_t kOnBusTimerValue = 8;
}  // namespace port1

// SCSI port page 2: port settings and per-target device settings.
namespace port2 {
constexpr uint32_t kWords = 19;
constexpr uint32_t kPortFlags = 4;
constexpr uint32_t kPortSettings = 8;  // bits 0-3 host id
constexpr uint32_t kDeviceSettings = 12;
constexpr uint32_t kDeviceEntrySize = 4;  // Timeout, SyncFactor, DeviceFlags (16-bit)
constexpr uint32_t kTargets = 16;
}  // namespace port2

// RAID volume page 0, also the image that a create-volume action carries.
namespace volume0 {
constexpr uint32_t kVolumeId = 4;
constexpr uint32_t kVolumeBus = 5;
constexpr uint32_t kVolumeIoc = 6;
constexpr uint32_t kVolumeType = 7;
constexpr uint32_t kStatusFlags = 8;
constexpr uint32_t kStatusState = 9;
constexpr uint32_t kSettings = 12;  // 16-bit
constexpr uint32_t kHotSparePool = 14;
constexpr uint32_t kMaxLba = 16;
constexpr uint32_t kStripeSize = 24;
constexpr uint32_t kNumPhysDisks = 36;
constexpr uint32_t kMembers = 40;
constexpr uint32_t kMemberEntrySize = 4;
constexpr uint32_t kMemberMap = 2;
constexpr uint32_t kMemberNum = 3;
constexpr uint32_t kFixedSize = 40;

constexpr uint8_t kTypeStriping = 0;           // RAID 0
constexpr uint8_t kTypeEnhancedMirroring = 1;  // RAID 1E
constexpr uint8_t kTypeMirroring = 2;          // RAID 1

constexpr uint8_t kFlagEnabled = 0x01;
constexpr uint8_t kFlagQuiesced = 0x02;
constexpr uint8_t kFlagResyncInProgress = 0x04;
constexpr uint8_t kFlagInactive = 0x08;

constexpr uint8_t kStateOptimal = 0;
constexpr uint8_t kStateDegraded = 1;
constexpr uint8_t kStateFailed = 2;

constexpr uint16_t kSettingWriteCaching = 0x0001;
constexpr uint16_t kSettingAutoConfigure = 0x0004;
constexpr uint16_t kSettingPriorityResync = 0x0008;
}  // namespace volume0

// RAID physical disk page 0 (120 bytes), also the image of a create-physical-disk action.
namespace physdisk0 {
constexpr uint32_t kWords = 30;
constexpr uint32_t kSize = 120;
constexpr uint32_t kPhysDiskId = 4;
constexpr uint32_t kPhysDiskBus = 5;
constexpr uint32_t kPhysDiskIoc = 6;
constexpr uint32_t kPhysDiskNum = 7;
constexpr uint32_t kSepId = 8;
constexpr uint32_t kSepBus = 9;
constexpr uint32_t kHotSparePool = 10;
constexpr uint32_t kPhysDiskSettings = 11;
constexpr uint32_t kInquiryVendor = 40;    // 8 bytes
constexpr uint32_t kInquiryProduct = 48;   // 16 bytes
constexpr uint32_t kInquiryRevision = 64;  // 4 bytes
constexpr uint32_t kStatusFlags = 100;
constexpr uint32_t kStatusState = 101;
constexpr uint32_t kMaxLba = 104;
constexpr uint32_t kSmartCount = 116;  // 16-bit

constexpr uint8_t kFlagOutOfSync = 0x01;
constexpr uint8_t kFlagQuiesced = 0x02;

constexpr uint8_t kStateOnline = 0;
constexpr uint8_t kStateMissing = 1;
constexpr uint8_t kStateFailed = 3;
constexpr uint8_t kStateInitializing = 4;
constexpr uint8_t kStateOfflineRequested = 5;
}  // namespace physdisk0

// RAID Action request and reply.
namespace raid {
constexpr uint32_t kAction = 0;
constexpr uint32_t kVolumeId = 4;
constexpr uint32_t kVolumeBus = 5;
constexpr uint32_t kPhysDiskNum = 6;
constexpr uint32_t kActionDataWord = 16;
constexpr uint32_t kReplyActionStatus = 12;  // 16-bit
constexpr uint32_t kReplyVolumeStatus = 20;  // flags, state, two reserved bytes
constexpr uint32_t kReplyActionData = 24;
constexpr uint32_t kReplyWords = 7;
constexpr uint32_t kReplyWordsIndicator = 10;

enum Action : uint8_t {
    kStatus = 0x00,
    kIndicatorStruct = 0x01,
    kCreateVolume = 0x02,
    kDeleteVolume = 0x03,
    kDisableVolume = 0x04,
    kEnableVolume = 0x05,
    kQuiesceIo = 0x06,
    kEnableIo = 0x07,
    kChangeVolumeSettings = 0x08,
    kPhysDiskOffline = 0x0A,
    kPhysDiskOnline = 0x0B,
    kChangePhysDiskSettings = 0x0C,
    kCreatePhysDisk = 0x0D,
    kDeletePhysDisk = 0x0E,
    kFailPhysDisk = 0x0F,
};

constexpr uint16_t kActionStatusSuccess = 0;
constexpr uint16_t kActionStatusInvalidAction = 1;
constexpr uint16_t kActionStatusFailure = 2;

// ActionDataWord bits of create-volume and delete-volume.
constexpr uint32_t kCreateNoResync = 0x00000001;
constexpr uint32_t kCreateInitialize = 0x00000002;
constexpr uint32_t kDeleteKeepPhysDisks = 0x00000000;
constexpr uint32_t kDeletePhysDisks = 0x00000001;
}  // namespace raid

// SCSI I/O request (function 0x00) and RAID SCSI I/O pass-through (0x16), and their reply.
namespace scsiio {
constexpr uint32_t kTargetId = 0;  // PhysDiskNum for the pass-through
constexpr uint32_t kBus = 1;
constexpr uint32_t kCdbLength = 4;
constexpr uint32_t kControl = 20;
constexpr uint32_t kCdb = 24;
constexpr uint32_t kCdbMax = 16;
constexpr uint32_t kDataLength = 40;
constexpr uint32_t kReplyScsiStatus = 12;
constexpr uint32_t kReplyScsiState = 13;
constexpr uint32_t kReplyTransferCount = 20;
constexpr uint32_t kReplySenseCount = 24;
constexpr uint32_t kReplyWords = 8;
constexpr uint8_t kStateAutosenseValid = 0x01;
constexpr uint8_t kStateNoScsiStatus = 0x04;
}  // namespace scsiio

// SCSI enclosure processor request (0x18) and reply.
namespace sep {
constexpr uint32_t kTargetId = 0;
constexpr uint32_t kBus = 1;
constexpr uint32_t kAction = 4;
constexpr uint32_t kSlotStatus = 12;       // request, write
constexpr uint32_t kReplySlotStatus = 20;  // reply, read
constexpr uint32_t kReplyWords = 6;
constexpr uint8_t kActionWriteStatus = 0;
constexpr uint8_t kActionReadStatus = 1;
constexpr uint32_t kSlotIdentify = 0x00020000;
}  // namespace sep

// Event codes and reason codes the firmware raises.
namespace event {
constexpr uint32_t kLogData = 0x01;
constexpr uint32_t kStateChange = 0x02;
constexpr uint32_t kIocBusReset = 0x04;
constexpr uint32_t kExtBusReset = 0x05;
constexpr uint32_t kRescan = 0x06;
constexpr uint32_t kIntegratedRaid = 0x0B;
constexpr uint32_t kScsiDeviceStatusChange = 0x0C;

// Integrated RAID event data: VolumeID, VolumeBus, ReasonCode, PhysDiskNum, ASC, ASCQ.
constexpr uint8_t kRaidVolumeCreated = 0x00;
constexpr uint8_t kRaidVolumeDeleted = 0x01;
constexpr uint8_t kRaidVolumeSettingsChanged = 0x02;
constexpr uint8_t kRaidVolumeStatusChanged = 0x03;
constexpr uint8_t kRaidVolumePhysDiskChanged = 0x04;
constexpr uint8_t kRaidPhysDiskCreated = 0x05;
constexpr uint8_t kRaidPhysDiskDeleted = 0x06;
constexpr uint8_t kRaidPhysDiskSettingsChanged = 0x07;
constexpr uint8_t kRaidPhysDiskStatusChanged = 0x08;
constexpr uint8_t kRaidSmartData = 0x0A;

// SCSI device status change data: TargetID, Bus, ReasonCode, LUN, ASC, ASCQ.
constexpr uint8_t kDeviceAdded = 0x03;
constexpr uint8_t kDeviceNotResponding = 0x04;
constexpr uint8_t kDeviceSmartData = 0x05;
}  // namespace event

}  // namespace kelpra::emu::wire::mpi
