// The one table of every numeric code the tool shows in words: device and logical drive
// states, RAID levels, write cache values, controller types and status, progress, events and
// their reasons, and the SCSI state, sense key and additional sense of a device's answer. docs/codes.md lists the same table for readers; a test keeps the two alike.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelpra::tool {

// Each set is the meaning of one attribute or field.
enum class CodeSet {
    kControllerType,     // Controller controllerType (the PCI device id)
    kControllerStatus,   // Controller controllerStatus
    kDeviceType,         // deviceType of HardDrive, TapeDrive, Enclosure
    kDeviceState,        // state of HardDrive, TapeDrive, Enclosure
    kWriteCache,         // HardDrive writeCacheEnable
    kScsiStatus,         // TapeDrive scsiStatus
    kNestedLevel,        // Array nestedLevel
    kLogicalDriveState,  // LogicalDrive state
    kRaidLevel,          // LogicalDrive raidLevel
    kWriteCacheMode,     // LogicalDrive writeCacheMode
    kProgressType,       // progress type
    kProgressStatus,     // progress status
    kEventCode,          // the event log's element, by event code
    kRaidEventReason,    // RaidStatusChange ReasonCode
    kDeviceEventReason,  // SCSIDeviceStatusChange ReasonCode
    kScsiState,          // a result record's iSCSIState: one entry per bit
    kSenseKey,           // a result record's iSenseKey
    kAdditionalSense,    // a result record's iSenseCode (ASC) * 256 + iSenseCodeQualifier (ASCQ)
    kWindowsError,       // a result record's iIOCTLReturnCode, and the operating system's own errors
};

struct CodeEntry {
    CodeSet set;
    int64_t value;  // wide enough for every signed and unsigned 32-bit code
    const char* name;     // the word the tool shows
    const char* meaning;  // what it stands for, for the documentation and `show`
};

// Every entry, grouped by set in the order of CodeSet.
std::span<const CodeEntry> codeTable();

// What a set decodes, for headings: "device state (state of HardDrive, TapeDrive, Enclosure)".
std::string_view codeSetTitle(CodeSet set);

// The entry for `value` in `set`; nothing for a value the table does not know.
const CodeEntry* findCode(CodeSet set, int64_t value);

// The word for `value`, or "unknown (VALUE)" so that an unexpected code is shown, not hidden.
std::string decodeCode(CodeSet set, int64_t value);

// A value as the documentation writes it: decimal, as the document does, except the sets of
// a device's answer, in hexadecimal as SCSI writes them ("0x5", "0x26/0x00", "0x01").
std::string codeValueText(CodeSet set, int64_t value);

// The words of every bit of `bits` in a set of bits (kScsiState), "unknown (0x80)" for a bit
// the table does not know; empty when no bit is set.
std::vector<std::string> decodeBits(CodeSet set, uint32_t bits);

// The set that decodes `attribute` of `element` in the configuration document ("HardDrive",
// "state"); nothing for an attribute that holds no code.
std::optional<CodeSet> codeSetOf(std::string_view element, std::string_view attribute);

// Whether a logical drive state or device state is sound, for those who colour or count.
// "Windows error 31 (ERROR_GEN_FAILURE: a device attached to the system is not functioning)";
// the number alone for an error the table does not know.
std::string windowsErrorText(uint32_t error);

bool isHealthyDeviceState(int32_t state);
bool isHealthyLogicalDriveState(int32_t state);

// Named values that the tool tests in logic, so that no bare number stands there.
namespace code {
constexpr int32_t kDiskFree = 129;
constexpr int32_t kDiskOnline = 137;
constexpr int32_t kDiskHotSpare = 133;
constexpr int32_t kDiskFailed = 8;
constexpr int32_t kDiskFailedHotSpare = 4;
constexpr int32_t kDiskRemoved = 0;  // the state set-state asks for to take a failed disk away
constexpr int32_t kLogicalDriveOptimal = 3;
constexpr int32_t kLogicalDriveDegraded = 4;
constexpr int32_t kLogicalDriveFailed = 2;
constexpr int32_t kRaid0 = 0;
constexpr int32_t kRaid1 = 1;
constexpr int32_t kRaid1E = 11;
constexpr int32_t kWriteCacheOn = 4;
constexpr int32_t kWriteCacheOff = 0;
constexpr int32_t kWriteCacheFixed = 2;
constexpr int32_t kProgressResync = 15;
constexpr int32_t kProgressRunning = 48;
constexpr int32_t kProgressNotRunning = 57;
constexpr int32_t kNoLogicalDrive = 255;
constexpr int32_t kNoPhysDisk = 255;
constexpr int32_t kEventLogData = 0x01;
constexpr int32_t kEventIocBusReset = 0x04;
constexpr int32_t kEventExtBusReset = 0x05;
constexpr int32_t kEventRaidStatusChange = 0x0B;
constexpr int32_t kEventDeviceStatusChange = 0x0C;
constexpr int32_t kRaidReasonVolumeStatusChanged = 3;
constexpr int32_t kRaidReasonDiskStatusChanged = 8;
constexpr int32_t kRaidReasonSmartData = 10;
constexpr int32_t kDeviceReasonNotResponding = 4;
constexpr int32_t kDeviceReasonSmartData = 5;
}  // namespace code

}  // namespace kelpra::tool
