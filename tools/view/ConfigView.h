// The configuration document parsed into plain records for the tool's readable views
// (status, show, --json, monitoring): controllers with their channel's devices and their
// volumes, each with the document's raw values, their decoded words (tools/Codes.h), and
// every attribute as the document wrote it.
//
// The document comes from the library, whose texts come from devices and firmware: a value
// that is not what its attribute should hold makes parsing fail with a message naming it,
// rather than show a number that was never there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/Addr.h"
#include "lib/Ret.h"

class IRLib;
struct ControllerReadFailure;

namespace kelpra::tool {

// The attributes of one element, names and values as written, in document order.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// What every physical device has, whatever its kind.
struct DeviceView {
    int32_t adapter = 0;
    int32_t channel = 0;
    int32_t device = 0;
    int32_t deviceType = 0;
    int32_t state = 0;
    // Device texts with the blanks that pad their fixed fields removed at both ends.
    std::string vendor, model, serialNumber, firmwareLevel, fruNumber;
    Attributes attributes;

    // The registry may list a target under several logical units; the document then holds
    // one element per unit, in order, and this is the unit's number among them (0 first).
    int32_t lun = 0;

    std::string address() const;  // "0:0:3"
    std::string label() const;    // the address, with " lun N" for a unit after the first
    std::string stateName() const;
};

struct DiskView : DeviceView {
    int32_t sizeMB = 0;
    bool pfaError = false;  // the library marks the drive as predicting a failure
    bool smartEvent = false;  // the event log holds a SMART report of the drive (addLibraryFacts)
    int32_t writeCache = 0;
    bool writeCacheChangeable = false;
    bool selfTestSupported = false;
    bool osPartition = false;
    bool gptPartition = false;
    int32_t physDiskNum = 255;  // the RAID physical disk number; 255 none

    std::string writeCacheName() const;
    // The drive answered its inquiry: a disk that does not answer has no size and no name,
    // and its write cache and SMART values are the library's defaults, not the drive's.
    bool answered() const { return sizeMB > 0 || !vendor.empty() || !model.empty(); }
    // The drive predicts a failure, by its flag or by its event (SMART trip).
    bool smartTrip() const { return pfaError || smartEvent; }
};

struct TapeView : DeviceView {
    int32_t scsiStatus = 0;
};

struct EnclosureView : DeviceView {};

// One member disk's share of a volume (a Chunk).
struct MemberView {
    int32_t channel = 0;
    int32_t device = 0;
    uint32_t startSector = 0;
    uint32_t numSectors = 0;
    int32_t reserved = 0;  // the member's map value
    Attributes attributes;
};

// A progress the library reports: a logical drive's own, or a controller's (the volume whose
// resync runs, else its first active volume).
struct ProgressView {
    int32_t logicalDrive = 0;
    int32_t type = 0;
    int32_t status = 0;
    int32_t percent = 0;

    bool resyncing() const;  // a resync is running
};

// One array and the logical drive it holds, as a controller presents a RAID volume.
struct VolumeView {
    int32_t adapter = 0;
    // Array
    int32_t arrayID = 0;
    int32_t arraySizeMB = 0;
    int32_t freeSpaceMB = 0;
    int32_t nestedLevel = 0;
    int32_t stripeSize = 0;
    Attributes arrayAttributes;
    // LogicalDrive; a volume without one (an empty array) has logicalDriveID -1.
    int32_t logicalDriveID = -1;
    int32_t state = 0;
    int32_t raidLevel = 0;
    int32_t dataSpaceMB = 0;
    int32_t paritySpaceMB = 0;
    bool blockedAccess = false;
    int32_t writeCacheMode = 0;
    bool lastDriveInArray = false;
    Attributes attributes;
    std::vector<MemberView> members;
    // The logical drive's own progress; empty when it could not be read.
    std::optional<ProgressView> progress;

    bool hasLogicalDrive() const { return logicalDriveID >= 0; }
    std::string address() const;       // "0/0/0", or "0/0" without a logical drive
    std::string arrayAddress() const;  // "0/0"
    std::string levelName() const;
    std::string stateName() const;
    // The progress when it is a resync (running or not), else nothing.
    std::optional<ProgressView> resync() const;
    // The flags in words: "blocked", "write cache", ... (empty when none is set).
    std::vector<std::string> flagWords() const;
};

struct ChannelView {
    int32_t adapter = 0;
    int32_t channelID = 0;
    std::string type;
    int32_t initiatorID = 0;
    int32_t transferSpeed = 0;
    Attributes attributes;

    std::string address() const;  // "0:0"
};

struct ControllerView {
    int32_t id = 0;
    int32_t type = 0;
    int32_t status = 0;
    std::string biosVersion, firmwareVersion, driverVersion;
    int32_t physicalSlot = 0;
    bool unattended = false;
    int32_t maxLogicalDrives = 0, maxArrays = 0, maxSpannedArrays = 0, maxChannels = 0, maxID = 0,
            maxDevicesPerArray = 0, maxControllers = 0;
    std::string ioUnitUniqueID;
    int32_t maxConfiguredDrives = 0;
    Attributes attributes;
    // AdapterFeatures
    bool raid0 = false, raid1 = false, raid1E = false;
    Attributes featureAttributes;

    std::vector<ChannelView> channels;
    // The devices of every channel, each kind in document order.
    std::vector<DiskView> disks;
    std::vector<TapeView> tapes;
    std::vector<EnclosureView> enclosures;
    std::vector<VolumeView> volumes;
    std::optional<ProgressView> progress;  // filled by addLibraryFacts

    std::string typeName() const;
    std::string statusName() const;
    std::string attendanceName() const;  // "unattended" or "attended"
    std::vector<const DiskView*> hotSpares() const;

    // The object an address names on this controller, or null. A logical drive must be in
    // the array written: the library would find it by its own id whatever the array id, and
    // an address read earlier may name another array since.
    const ChannelView* findChannel(const Addr& address) const;
    const DiskView* findDisk(const Addr& address) const;
    const TapeView* findTape(const Addr& address) const;
    const EnclosureView* findEnclosure(const Addr& address) const;
    const VolumeView* findVolume(const Addr& address) const;  // an array or a logical drive address
};

// What a disk is to its controller.
enum class DiskRole {
    kMember,     // a chunk of a volume names it
    kHotSpare,   // state 133 or 4
    kFree,       // state 129: can go into a new volume
    kLeftOver,   // a RAID physical disk of no volume (a failed member that was replaced)
    kFailed,     // outside RAID and not answering
};

// A controller that answers but could not be read: a request to it failed in the driver (its
// configuration, its event log or its progress). Nothing of its state is known.
struct UnreadControllerView {
    int32_t id = 0;
    uint32_t error = 0;  // the Windows error
    std::string reason;  // the failure in words: the controller, its port, the request, the error
};

struct ConfigView {
    std::vector<ControllerView> controllers;
    // The controllers that could not be read, in number order; they have no element.
    std::vector<UnreadControllerView> unread;
    // The library's controller count; the registry's controllers that did not answer have
    // numbers below it but no Controller element. -1 until addLibraryFacts.
    int registryCount = -1;
    // The SCSI port ("Scsi Port N" of the registry, the device \\.\ScsiN:) of each
    // controller number, as the configuration read found it. Empty until addLibraryFacts.
    std::vector<unsigned> ports;

    const ControllerView* findController(int32_t id) const;
    const UnreadControllerView* findUnread(int32_t id) const;
    // Controller numbers below registryCount without a Controller element that were not read
    // for a failure (they did not answer their first request).
    std::vector<int32_t> silentControllers() const;
    // Takes the controller out of the view as unread (once: a controller named already stays
    // with its first failure).
    void markUnread(UnreadControllerView failed);
    // The port of a controller number, or nothing when it is not known.
    std::optional<unsigned> portOf(int32_t id) const;
};

// The document parsed, or nothing with the reason in `error`.
std::optional<ConfigView> parseConfigView(const std::string& document, std::string& error);

// Reads the configuration document of each controller on its own
// (IRLib::getControllerConfigOfEach): `unread` names the controllers left out.
Ret readConfigurationOfEach(IRLib& lib, std::string& document, std::vector<ControllerReadFailure>& unread);

// The controller unread for `failure`, a read's answer of -4 while reading `what` ("its event
// log"), described while the library's note of the failure is the one of that read.
UnreadControllerView unreadFor(int32_t id, const std::string& what, const Ret& failure);

// The controllers that the configuration read of each controller left out, into the view.
void addUnreadControllers(ConfigView& view, const std::vector<ControllerReadFailure>& unread);

// Adds what the document does not hold: the controller count, each logical drive's progress
// and from them the controller's (a controller whose progress the driver could not hand over
// is marked unread) and, with `readEvents`, the SMART reports of its event log
// (a drive reports a predicted failure as an event, which the document shows only once the
// library has read it). A caller that reads the logs itself passes false and marks the
// reports with markSmartReports. Answers the first of those reads that failed in the driver
// (-4: the count is then not known, and no state may be made of its absence), else success.
Ret addLibraryFacts(IRLib& lib, ConfigView& view, bool readEvents = true);

struct EventLogView;

// Marks the disks of `controller` that `log` holds a SMART report of (smartEvent).
void markSmartReports(ControllerView& controller, const EventLogView& log);

DiskRole diskRole(const ControllerView& controller, const DiskView& disk);
std::string diskRoleName(DiskRole role);
// The volume that holds `disk` as a member; null when none does.
const VolumeView* volumeOf(const ControllerView& controller, const DiskView& disk);

// A size in the document's megabytes (2048 sectors, 2^20 bytes) as "36.7 GB (34.2 GiB)".
std::string sizeText(int64_t megabytes);

}  // namespace kelpra::tool
