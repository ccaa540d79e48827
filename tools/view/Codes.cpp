/*
 * Turns the numeric codes of the configuration document, the event log and command results into
 * short names and explanations. Everything rests on constant tables searched from the top: one
 * maps an element and attribute to a code set, one maps a set and value to its words, and one
 * gives each set a title. A caller with a document attribute first asks codeSetOf for the set and
 * then passes that set with the value to decodeCode. Unknown values are no error: they come back
 * as text that shows the number. Nothing here changes after start, so calls may come in any order.
 */
#include "tools/view/Codes.h"

#include <cstdio>
#include <iterator>

namespace kelpra::tool {
namespace {

using enum CodeSet;

// Each row holds the set, the value, a short name and a longer meaning. A value has a meaning only
// within its set: 8 is "failed" as a device state but "busy" as a SCSI status. Within one set a
// value must appear once, because findCode stops at the first match and a later row would never be
// found. Rows of kScsiState must each be a single bit, since decodeBits looks up one bit at a
// time. Rows of kAdditionalSense hold the sense code in the high byte and the qualifier in the low
// one, so 0x04 with 0x01 is 0x0401.
constexpr CodeEntry kCodes[] = {
    {kControllerType, 0x0030, "IR (PCI 0x0030)", "IR controller, PCI device id 0x0030"},
    {kControllerType, 0x0020, "IR (PCI 0x0020)", "IR controller, PCI device id 0x0020"},

    {kControllerStatus, 0, "ok", "the RAID configuration is valid"},
    {kControllerStatus, 5, "config invalid", "the firmware reports its RAID configuration not valid"},

    {kDeviceType, 0, "hard drive", "a disk"},
    {kDeviceType, 1, "tape drive", "a tape drive"},
    {kDeviceType, 3, "enclosure", "an enclosure processor"},

    {kDeviceState, 129, "free", "a disk outside RAID that answered all its commands"},
    {kDeviceState, 137, "online", "a RAID member, online or initialising"},
    {kDeviceState, 133, "hot spare", "a hot spare, online or initialising"},
    {kDeviceState, 8, "failed", "a disk or member that did not answer, or a member in another RAID state"},
    {kDeviceState, 4, "failed spare", "a hot spare that did not answer or is in another RAID state"},
    {kDeviceState, 0, "tape", "a tape drive (it has no state)"},
    {kDeviceState, 1, "enclosure", "an enclosure processor (it has no state)"},

    {kWriteCache, 4, "on", "the write cache is on"},
    {kWriteCache, 0, "off", "the write cache is off"},
    {kWriteCache, 2, "fixed", "the drive does not let its write cache be changed"},

    {kScsiStatus, 0, "good", "the last inquiry command completed"},
    {kScsiStatus, 2, "check condition", "the device answered with sense data"},
    {kScsiStatus, 8, "busy", "the device answered BUSY"},
    {kScsiStatus, 0x18, "reservation conflict", "the device is reserved by another initiator"},

    {kNestedLevel, 1, "basic", "an array of physical disks"},
    {kNestedLevel, 2, "spanned", "an array of arrays"},

    {kLogicalDriveState, 3, "optimal", "every member is online"},
    {kLogicalDriveState, 4, "degraded", "a member is missing or resyncing; the data is still there"},
    {kLogicalDriveState, 2, "failed", "too many members lost; the data is gone"},

    {kRaidLevel, 0, "RAID 0", "integrated striping"},
    {kRaidLevel, 1, "RAID 1", "integrated mirroring of two disks"},
    {kRaidLevel, 11, "RAID 1E", "enhanced integrated mirroring of three to six disks"},

    {kWriteCacheMode, 0, "off", "the volume does not cache writes"},
    {kWriteCacheMode, 1, "on", "the volume caches writes"},

    {kProgressType, 0, "none", "no background operation under way"},
    {kProgressType, 15, "resync", "a resynchronisation of a redundant volume"},

    {kProgressStatus, 0, "done", "the volume's operation has finished"},
    {kProgressStatus, 48, "running", "a resynchronisation is in progress"},
    {kProgressStatus, 57, "not running", "no resynchronisation in progress (none, or a degraded volume waiting)"},

    {kEventCode, 0x01, "log data", "the firmware logged an IOCStatus and log info"},
    {kEventCode, 0x02, "state change", "the controller changed state"},
    {kEventCode, 0x04, "IOC bus reset", "the controller reset its bus"},
    {kEventCode, 0x05, "external bus reset", "another initiator reset the bus"},
    {kEventCode, 0x06, "rescan", "the bus was rescanned"},
    {kEventCode, 0x0B, "RAID status change", "a volume or RAID physical disk changed"},
    {kEventCode, 0x0C, "device status change", "a SCSI device changed"},

    {kRaidEventReason, 0x00, "volume created", "a volume was created"},
    {kRaidEventReason, 0x01, "volume deleted", "a volume was deleted"},
    {kRaidEventReason, 0x02, "volume settings changed", "a volume's settings changed"},
    {kRaidEventReason, 0x03, "volume status changed", "a volume's state changed (degraded, optimal, failed)"},
    {kRaidEventReason, 0x04, "volume member changed", "a volume's member disks changed"},
    {kRaidEventReason, 0x05, "disk created", "a RAID physical disk was created"},
    {kRaidEventReason, 0x06, "disk deleted", "a RAID physical disk was deleted"},
    {kRaidEventReason, 0x07, "disk settings changed", "a RAID physical disk's settings changed"},
    {kRaidEventReason, 0x08, "disk status changed", "a RAID physical disk's state changed"},
    {kRaidEventReason, 0x09, "domain validation needed", "a disk needs domain validation"},
    {kRaidEventReason, 0x0A, "SMART data", "a RAID physical disk predicts a failure"},
    {kRaidEventReason, 0x0B, "replace started", "a member replacement started"},

    {kDeviceEventReason, 0x03, "added", "a device appeared on the bus"},
    {kDeviceEventReason, 0x04, "not responding", "a device stopped answering"},
    {kDeviceEventReason, 0x05, "SMART data", "a device predicts a failure"},

    {kScsiState, 0x01, "sense valid", "the device returned sense data"},
    {kScsiState, 0x02, "sense failed", "the controller could not fetch the sense data"},
    {kScsiState, 0x04, "no SCSI status", "the command ended without a status from the device"},
    {kScsiState, 0x08, "terminated", "the command was terminated before it completed"},
    {kScsiState, 0x10, "response info valid", "the reply carries response information"},
    {kScsiState, 0x20, "queue tag rejected", "the device took the command without its queue tag"},

    {kSenseKey, 0x0, "no sense", "nothing to report"},
    {kSenseKey, 0x1, "recovered error", "the command completed after the device recovered from an error"},
    {kSenseKey, 0x2, "not ready", "the device cannot be reached now"},
    {kSenseKey, 0x3, "medium error", "a flaw in the medium or in the recorded data"},
    {kSenseKey, 0x4, "hardware error", "the device failed in its hardware"},
    {kSenseKey, 0x5, "illegal request", "the device does not take the command or one of its values"},
    {kSenseKey, 0x6, "unit attention", "the device was reset or its settings changed"},
    {kSenseKey, 0x7, "data protect", "the device protects the data from the command"},
    {kSenseKey, 0x8, "blank check", "the medium holds no data where it was read"},
    {kSenseKey, 0x9, "vendor specific", "a condition of the device's maker"},
    {kSenseKey, 0xA, "copy aborted", "a copy command was aborted"},
    {kSenseKey, 0xB, "aborted command", "the device aborted the command"},
    {kSenseKey, 0xD, "volume overflow", "the medium is full"},
    {kSenseKey, 0xE, "miscompare", "the data did not match the medium"},

    {kAdditionalSense, 0x0000, "no additional sense information", "the device gives no further reason"},
    {kAdditionalSense, 0x0400, "logical unit not ready", "the device is not ready, cause not reported"},
    {kAdditionalSense, 0x0401, "logical unit becoming ready", "the device is spinning up"},
    {kAdditionalSense, 0x0402, "logical unit not ready, initializing command required",
     "the device waits for a start command"},
    {kAdditionalSense, 0x0C00, "write error", "the device could not write the data"},
    {kAdditionalSense, 0x1100, "unrecovered read error", "the device could not read the data"},
    {kAdditionalSense, 0x1A00, "parameter list length error", "the data sent has the wrong length"},
    {kAdditionalSense, 0x2000, "invalid command operation code", "the device does not know the command"},
    {kAdditionalSense, 0x2100, "logical block address out of range", "the block asked for is past the end"},
    {kAdditionalSense, 0x2400, "invalid field in CDB", "a value of the command is not one the device takes"},
    {kAdditionalSense, 0x2500, "logical unit not supported", "the device has no such logical unit"},
    {kAdditionalSense, 0x2600, "invalid field in parameter list",
     "a value of the data sent (a mode page, for one) is not one the device takes"},
    {kAdditionalSense, 0x2700, "write protected", "the device does not take writes"},
    {kAdditionalSense, 0x2900, "power on, reset, or bus device reset occurred", "the device was reset"},
    {kAdditionalSense, 0x2A01, "mode parameters changed", "another initiator changed the device's settings"},
    {kAdditionalSense, 0x3A00, "medium not present", "the device holds no medium"},
    {kAdditionalSense, 0x4400, "internal target failure", "the device failed inside"},
    {kAdditionalSense, 0x4700, "SCSI parity error", "the bus garbled the command or its data"},
    {kAdditionalSense, 0x5D00, "failure prediction threshold exceeded", "the drive predicts its own failure (SMART)"},
    {kWindowsError, 1, "ERROR_INVALID_FUNCTION", "incorrect function: the driver does not take the request"},
    {kWindowsError, 2, "ERROR_FILE_NOT_FOUND", "the system cannot find the file specified"},
    {kWindowsError, 3, "ERROR_PATH_NOT_FOUND", "the system cannot find the path specified"},
    {kWindowsError, 5, "ERROR_ACCESS_DENIED", "access is denied"},
    {kWindowsError, 6, "ERROR_INVALID_HANDLE", "the handle is invalid"},
    {kWindowsError, 8, "ERROR_NOT_ENOUGH_MEMORY", "not enough memory is available to process this command"},
    {kWindowsError, 21, "ERROR_NOT_READY", "the device is not ready"},
    {kWindowsError, 31, "ERROR_GEN_FAILURE", "a device attached to the system is not functioning"},
    {kWindowsError, 50, "ERROR_NOT_SUPPORTED", "the request is not supported"},
    {kWindowsError, 87, "ERROR_INVALID_PARAMETER", "the parameter is incorrect"},
    {kWindowsError, 122, "ERROR_INSUFFICIENT_BUFFER", "the data area passed to a system call is too small"},
    {kWindowsError, 234, "ERROR_MORE_DATA", "more data is available"},
    {kWindowsError, 258, "WAIT_TIMEOUT", "the wait operation timed out"},
    {kWindowsError, 995, "ERROR_OPERATION_ABORTED", "the I/O operation has been aborted"},
    {kWindowsError, 1117, "ERROR_IO_DEVICE", "the request could not be performed because of an I/O device error"},
    {kWindowsError, 1167, "ERROR_DEVICE_NOT_CONNECTED", "the device is not connected"},
    {kWindowsError, 1460, "ERROR_TIMEOUT", "the operation returned because the timeout period expired"},
};

struct SetTitle {
    CodeSet set;
    std::string_view title;
};

// A set added to the code table needs a row here as well; without one, codeSetTitle gives "?".
constexpr SetTitle kTitles[] = {
    {kControllerType, "controller type (Controller controllerType)"},
    {kControllerStatus, "controller status (Controller controllerStatus)"},
    {kDeviceType, "device type (deviceType of HardDrive, TapeDrive, Enclosure)"},
    {kDeviceState, "device state (state of HardDrive, TapeDrive, Enclosure)"},
    {kWriteCache, "disk write cache (HardDrive writeCacheEnable)"},
    {kScsiStatus, "SCSI status (TapeDrive scsiStatus)"},
    {kNestedLevel, "array nesting (Array nestedLevel)"},
    {kLogicalDriveState, "logical drive state (LogicalDrive state)"},
    {kRaidLevel, "RAID level (LogicalDrive raidLevel)"},
    {kWriteCacheMode, "volume write cache (LogicalDrive writeCacheMode)"},
    {kProgressType, "progress type (progress)"},
    {kProgressStatus, "progress status (progress)"},
    {kEventCode, "event (the event log's elements, by event code)"},
    {kRaidEventReason, "RAID event reason (RaidStatusChange ReasonCode)"},
    {kDeviceEventReason, "device event reason (SCSIDeviceStatusChange ReasonCode)"},
    {kScsiState, "SCSI state (the bits of a result's iSCSIState)"},
    {kSenseKey, "sense key (a result's iSenseKey)"},
    {kAdditionalSense, "additional sense (a result's iSenseCode and iSenseCodeQualifier, ASC/ASCQ)"},
    {kWindowsError, "Windows error (a result's iIOCTLReturnCode, a failed system call)"},
};

// Which attribute of the document each set decodes.
struct AttributeSet {
    // The element's name is part of the key because one attribute name can stand for different
    // sets: "state" is a device state on a HardDrive but a logical drive state on a LogicalDrive.
    std::string_view element;
    std::string_view attribute;
    CodeSet set;
};

// Only attributes that hold a code belong here. HardDrive, TapeDrive and Enclosure share
// kDeviceType and kDeviceState, so the values of those sets must stay distinct across the three
// elements.
constexpr AttributeSet kAttributes[] = {
    {"Controller", "controllerType", kControllerType},
    {"Controller", "controllerStatus", kControllerStatus},
    {"HardDrive", "deviceType", kDeviceType},
    {"TapeDrive", "deviceType", kDeviceType},
    {"Enclosure", "deviceType", kDeviceType},
    {"HardDrive", "state", kDeviceState},
    {"TapeDrive", "state", kDeviceState},
    {"Enclosure", "state", kDeviceState},
    {"HardDrive", "writeCacheEnable", kWriteCache},
    {"TapeDrive", "scsiStatus", kScsiStatus},
    {"Array", "nestedLevel", kNestedLevel},
    {"LogicalDrive", "state", kLogicalDriveState},
    {"LogicalDrive", "raidLevel", kRaidLevel},
    {"LogicalDrive", "writeCacheMode", kWriteCacheMode},
};

}  // namespace

// Both names must match exactly, including case. Nothing is returned for an attribute that has no
// row, which tells the caller that there is no set to decode its value with. ("LogicalDrive",
// "raidLevel") gives kRaidLevel, while ("Array", "raidLevel") gives nothing.
std::optional<CodeSet> codeSetOf(std::string_view element, std::string_view attribute) {
    for (const AttributeSet& entry : kAttributes) {
        if (entry.element == element && entry.attribute == attribute)
            return entry.set;
    }
    return std::nullopt;
}

// The span refers to the constant table itself, so it stays valid for the whole run, and a caller
// that walks it sees the rows in the order written above.
std::span<const CodeEntry> codeTable() { return kCodes; }

// The view returned points at a string literal, so the caller may keep it.
std::string_view codeSetTitle(CodeSet set) {
    for (const SetTitle& entry : kTitles) {
        if (entry.set == set)
            return entry.title;
    }
    return "?";
}

// The result points into the constant table: it must not be freed and stays valid for the whole
// run. It is null when the set has no such value, and callers have to check for that, as
// decodeCode and windowsErrorText do.
const CodeEntry* findCode(CodeSet set, int64_t value) {
    for (const CodeEntry& entry : kCodes) {
        if (entry.set == set && entry.value == value)
            return &entry;
    }
    return nullptr;
}

// Gives the name alone, without the meaning. A value without a row keeps its number in the
// notation of its set: RAID level 5 becomes "unknown (5)", and sense key 0xC, which the table
// leaves out, becomes "unknown (0xc)".
std::string decodeCode(CodeSet set, int64_t value) {
    if (const CodeEntry* entry = findCode(set, value))
        return entry->name;
    return "unknown (" + codeValueText(set, value) + ")";
}

// Writes the bare number without looking it up, so it works for values the table does not hold.
// The sets with a case of their own are written in hexadecimal, the others in decimal. That
// includes event codes, although their rows above are written in hexadecimal: an unlisted 0x0D
// appears as 13.
std::string codeValueText(CodeSet set, int64_t value) {
    const auto hex = [](int64_t number, int digits) {
        // The longest result is "0x" with 16 digits and the terminating null, 19 characters, so 24
        // are enough even for a negative value, which the cast turns into a large unsigned one.
        char text[24];
        // The digits argument is a minimum width: with 2, the value 4 gives "0x04" and 0x100 still
        // gives "0x100". Letters come out in lower case.
        std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(number));
        return std::string(text);
    };
    switch (set) {
        case kScsiState:
            return hex(value, 2);
        case kSenseKey:
            return hex(value, 1);
        case kAdditionalSense:
            // The shift binds tighter than the mask, so this takes the second byte and then the
            // lowest: 0x2A01 becomes "0x2a/0x01". Bits above the low 16 do not appear.
            return hex(value >> 8 & 0xFF, 2) + "/" + hex(value & 0xFF, 2);
        default:
            return std::to_string(value);
    }
}

// For a value in which each set bit has a meaning of its own. The words come lowest bit first:
// 0x05 is 0x01 and 0x04, which for kScsiState gives "sense valid" and "no SCSI status". A bit
// without a row is kept as, for example, "unknown (0x40)", and a value of 0 gives an empty list.
std::vector<std::string> decodeBits(CodeSet set, uint32_t bits) {
    std::vector<std::string> words;
    // The loop ends when the shift pushes the top bit out and leaves 0. This relies on the
    // unsigned type, for which that shift is well defined, and it means that bit 31 is still
    // tested.
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        if (bits & bit)
            words.push_back(decodeCode(set, bit));
    }
    return words;
}

// Takes the error as an argument and does not ask the system for it, so the caller must fetch it
// before another system call can replace it. Error 5 gives "Windows error 5 (ERROR_ACCESS_DENIED:
// access is denied)"; one without a row, such as 32, gives just "Windows error 32".
std::string windowsErrorText(uint32_t error) {
    std::string text = "Windows error " + std::to_string(error);
    if (const CodeEntry* entry = findCode(kWindowsError, error))
        text += std::string(" (") + entry->name + ": " + entry->meaning + ")";
    return text;
}

// Names the bad states and lets the rest through, so a state the table does not know counts as
// healthy here, as do the fixed values of tape drives and enclosures, which have no real state.
bool isHealthyDeviceState(int32_t state) {
    return state != code::kDiskFailed && state != code::kDiskFailedHotSpare;
}

// The opposite approach to isHealthyDeviceState: one good state is named, so degraded, failed and
// unknown values all count as unhealthy. A new state that is also healthy would have to be added
// here.
bool isHealthyLogicalDriveState(int32_t state) { return state == code::kLogicalDriveOptimal; }

}  // namespace kelpra::tool
