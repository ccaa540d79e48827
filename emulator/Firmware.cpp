/*
 * Answers one MPI request frame at a time for an emulated controller, changing the controller's
 * state and filling the reply held in the Exchange. A request enters at answerMpi, which first
 * brings the resyncs up to the given time and then hands the frame to a handler by its function
 * byte. Handlers start the reply from zeros, then write fields and an IOCStatus over it, and set
 * x.changed when they altered state that is kept. SCSI commands go to runScsiCommand, either on a
 * device or on a temporary disk that stands for a volume. The rest keeps volume state, resync
 * progress and the event queue consistent with one another.
 */
#include "emulator/Firmware.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "emulator/ScsiDevice.h"
#include "emulator/wire/Bytes.h"
#include "emulator/wire/Scsi.h"

namespace kelpra::emu {
namespace {

using namespace wire::mpi;
using wire::getLe32;
using wire::putLe16;
using wire::putLe32;

// Both the target count reported in IOC facts and the bound the handlers check targets against, so
// the two agree.
constexpr uint8_t kMaxTargets = 16;

// Only the IOC number, the RAID configuration exception, the product id and the firmware version
// come from the controller; the other values are fixed.
void answerIocFacts(Controller& c, Exchange& x) {
    startReply(x, facts::kReplyWords);
    uint8_t* r = x.reply.data();
    putLe16(r + facts::kMsgVersion, 0x0102);
    putLe16(r + facts::kHeaderVersion, 0x0A00);
    r[facts::kIOCNumber] = c.iocNumber;
    putLe16(r + facts::kIOCExceptions, c.raidConfigValid ? 0 : facts::kExceptionRaidConfigInvalid);
    r[facts::kMaxChainDepth] = 16;
    r[facts::kWhoInit] = 0x02;  // initialised by the BIOS
    r[facts::kBlockSize] = 32;
    putLe16(r + facts::kReplyQueueDepth, 128);
    putLe16(r + facts::kRequestFrameSize, 32);
    putLe16(r + facts::kProductId, static_cast<uint16_t>(c.pciDeviceId));
    putLe16(r + facts::kGlobalCredits, 127);
    r[facts::kNumberOfPorts] = 1;
    r[facts::kEventState] = 1;
    putLe16(r + facts::kCurReplyFrameSize, 16);
    r[facts::kMaxDevices] = kMaxTargets;
    r[facts::kMaxBuses] = 1;
    putLe32(r + facts::kFWImageSize, 0x00060000);
    putLe32(r + facts::kFWVersion, c.firmwareVersion);
}

// A volume as the operating system sees it: one disk with the volume's capacity and data.
struct VolumeDisk {
    explicit VolumeDisk(Volume& v) : volume(v) {
        disk.kind = DeviceKind::Disk;
        disk.target = v.target;
        disk.vendor = "VEXA";
        disk.product = v.type == volume0::kTypeMirroring  ? "IR Mirror"
                       : v.type == volume0::kTypeStriping ? "IR Stripe"
                                                          : "IR Mirror 1E";
        disk.revision = "1000";
        // maxLba is the address of the last block, so 999 gives 1000 blocks. Widening before the
        // addition keeps the highest 32-bit address from wrapping to 0.
        disk.blocks = static_cast<uint64_t>(v.maxLba) + 1;
        disk.writeCache = (v.settings & volume0::kSettingWriteCaching) != 0;
        disk.iePage[0] = wire::scsi::kPageInformationalExceptions;
        disk.iePage[1] = 0x0A;
        // Each command gets a new view with exceptions disabled. Only the sectors and the write
        // cache setting go back to the volume, so any other change a command makes to this disk is
        // lost with the view.
        disk.iePage[2] = wire::scsi::kIeDexcpt;
        // Swapping avoids copying the volume's data, but while the view lives the volume itself
        // holds no sectors; read them through disk.
        std::swap(disk.sectors, v.sectors);
    }
    // Returns the sectors, with whatever the command wrote, and folds the write cache state into
    // its one settings bit, leaving the others alone.
    ~VolumeDisk() {
        std::swap(disk.sectors, volume.sectors);
        volume.settings = static_cast<uint16_t>((volume.settings & ~volume0::kSettingWriteCaching) |
                                                (disk.writeCache ? volume0::kSettingWriteCaching : 0));
    }
    // A copy would run the destructor's swap a second time and take the sectors away from the
    // volume again.
    VolumeDisk(const VolumeDisk&) = delete;
    VolumeDisk& operator=(const VolumeDisk&) = delete;

    Volume& volume;
    Device disk;
};

// Compares what the command did with dataLength, the length the request declared. With 96 bytes
// declared, 36 moved is an underrun; with 512 declared, 1024 wanted is an overrun. A command that
// did not end GOOD keeps IOCStatus success, and its SCSI status and sense tell the story.
void finishScsiReply(Controller& c, Device* device, Exchange& x, const ScsiOutcome& out, uint32_t dataLength) {
    uint8_t* r = x.reply.data();
    r[scsiio::kReplyScsiStatus] = out.status;
    uint16_t status = kStatusSuccess;
    if (out.status == wire::scsi::kStatusGood) {
        if (out.wanted > dataLength)
            status = kStatusScsiDataOverrun;
        else if (out.transferred < dataLength)
            status = kStatusScsiDataUnderrun;
    }
    setIOCStatus(x, status);
    putLe32(r + scsiio::kReplyTransferCount, out.transferred);
    x.dataIn = out.dataIn;
    if (x.dataIn.size() > x.dataInCapacity)
        x.dataIn.resize(x.dataInCapacity);
    if (!out.sense.empty()) {
        // Sense data goes right behind the reply frame and lengthens the reply by its size. It is
        // cut to kSenseMax, and the reported count is the cut one.
        const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(out.sense.size()), wire::driver::kSenseMax);
        r[scsiio::kReplyScsiState] = scsiio::kStateAutosenseValid;
        putLe32(r + scsiio::kReplySenseCount, count);
        std::memcpy(r + wire::driver::kScsiReplyFrame, out.sense.data(), count);
        x.replyLength = wire::driver::kScsiReplyFrame + count;
    }
    // A command that moved all it named and ended GOOD completes without a reply frame; every
    // exception (a status, an underrun or overrun) posts the full frame.
    if (status == kStatusSuccess && out.status == wire::scsi::kStatusGood && !c.alwaysReplyFrames)
        x.replyPosted = false;
    if (out.changed)
        x.changed = true;
    // reportSmartTrip changes state, so it stands last in the condition. Volumes pass a null
    // device and never get there.
    if (device != nullptr && out.exceptionsEnabled && reportSmartTrip(c, *device))
        x.changed = true;
}

void answerScsiIo(Controller& c, Exchange& x) {
    const uint8_t function = x.frame[kFunction];
    startReply(x, scsiio::kReplyWords);
    uint8_t* r = x.reply.data();
    r[scsiio::kTargetId] = x.frame[scsiio::kTargetId];
    r[scsiio::kBus] = x.frame[scsiio::kBus];
    r[scsiio::kCdbLength] = x.frame[scsiio::kCdbLength];
    const uint32_t cdbLength = x.frame[scsiio::kCdbLength];
    // The addressing fields are already echoed at this point, so even a refused request names its
    // target in the reply.
    if (cdbLength == 0 || cdbLength > scsiio::kCdbMax)
        return setIOCStatus(x, kStatusInvalidField);

    Device* device = nullptr;
    Volume* volume = nullptr;
    // Here the target byte holds a physical disk number, which is translated to the disk's target.
    // The bus, range and visibility checks are skipped, which is how a request reaches a disk that
    // ordinary SCSI I/O cannot see.
    if (function == kFunctionRaidPassThrough) {
        const PhysDisk* disk = findPhysDisk(c, x.frame[scsiio::kTargetId]);
        device = disk ? findDevice(c, disk->target) : nullptr;
    } else {
        const uint8_t bus = x.frame[scsiio::kBus];
        const uint8_t target = x.frame[scsiio::kTargetId];
        if (bus != 0)
            return setIOCStatus(x, kStatusScsiInvalidBus);
        if (target >= kMaxTargets)
            return setIOCStatus(x, kStatusScsiInvalidTarget);
        // The volume is looked up first, so it wins when a member disk sits at the same target.
        volume = findVolume(c, bus, target);
        if (volume == nullptr && targetVisible(c, target))
            device = findDevice(c, target);
    }
    // A silent or failed device answers exactly as an empty target does, with the state bit saying
    // that no SCSI status is present.
    if (volume == nullptr && (device == nullptr || device->kind == DeviceKind::Silent || device->failed)) {
        r[scsiio::kReplyScsiState] = scsiio::kStateNoScsiStatus;
        return setIOCStatus(x, kStatusScsiDeviceNotThere);
    }

    const uint32_t dataLength = getLe32(x.frame.data() + scsiio::kDataLength);
    // A trimmed copy, so that the command sees no more than the declared length while the exchange
    // keeps its own data.
    std::vector<uint8_t> dataOut = x.dataOut;
    if (dataOut.size() > dataLength)
        dataOut.resize(dataLength);
    ScsiCommand command;
    command.cdb = x.frame.data() + scsiio::kCdb;
    command.cdbLength = cdbLength;
    command.dataOut = &dataOut;
    command.dataInCapacity = std::min(dataLength, x.dataInCapacity);
    if (volume != nullptr) {
        // The view must end before anything else reads the volume's sectors; its destructor runs
        // after the reply is finished.
        VolumeDisk view(*volume);
        const ScsiOutcome out = runScsiCommand(view.disk, command);
        return finishScsiReply(c, nullptr, x, out, dataLength);
    }
    const ScsiOutcome out = runScsiCommand(*device, command);
    finishScsiReply(c, device, x, out, dataLength);
}

// The enclosure processor that holds a target's slot; null when none does.
Device* enclosureFor(Controller& c, int target) {
    for (Device& d : c.devices) {
        if (d.kind != DeviceKind::Enclosure)
            continue;
        // An enclosure without a slot list answers for its own target only; one with a list
        // answers for the listed targets, and for its own only if listed.
        if (d.slots.empty() ? d.target != target : std::find(d.slots.begin(), d.slots.end(), target) != d.slots.end())
            return &d;
    }
    return nullptr;
}

void answerEnclosureProcessor(Controller& c, Exchange& x) {
    startReply(x, sep::kReplyWords);
    uint8_t* r = x.reply.data();
    const uint8_t target = x.frame[sep::kTargetId];
    const uint8_t bus = x.frame[sep::kBus];
    const uint8_t action = x.frame[sep::kAction];
    r[sep::kTargetId] = target;
    r[sep::kBus] = bus;
    r[sep::kAction] = action;
    if (bus != 0)
        return setIOCStatus(x, kStatusScsiInvalidBus);
    Device* enclosure = target < kMaxTargets ? enclosureFor(c, target) : nullptr;
    if (enclosure == nullptr)
        return setIOCStatus(x, kStatusScsiDeviceNotThere);
    // Adds a default status the first time a slot is touched and keeps an existing one. This alone
    // does not count as a change, since a later read would give the same value.
    auto slot = enclosure->slotStatus.try_emplace(target, 0x00000001).first;
    if (action == sep::kActionReadStatus) {
        putLe32(r + sep::kReplySlotStatus, slot->second);
        return;
    }
    if (action != sep::kActionWriteStatus)
        return setIOCStatus(x, kStatusInvalidField);
    const uint32_t written = getLe32(x.frame.data() + sep::kSlotStatus);
    if (slot->second != written)
        x.changed = true;
    slot->second = written;
    putLe32(r + sep::kReplySlotStatus, slot->second);
}

}  // namespace

// Must run before setIOCStatus or any field write, because it wipes the whole reply. Lengths are
// in 32-bit words: 5 words make a 20-byte reply. The message context is echoed so that the
// requester can match the reply to its request.
void startReply(Exchange& x, uint32_t words) {
    x.reply.fill(0);
    x.replyLength = words * 4;
    x.reply[kMsgLength] = static_cast<uint8_t>(words);
    x.reply[kFunction] = x.frame[kFunction];
    std::memcpy(x.reply.data() + kMsgContext, x.frame.data() + kMsgContext, 4);
}

void setIOCStatus(Exchange& x, uint16_t status) { putLe16(x.reply.data() + kReplyIOCStatus, status); }

void answerMpi(Controller& c, Exchange& x, int64_t nowMs) {
    // Comes before the dispatch so that handlers see volumes as of nowMs, and so that c.clockMs is
    // current for a resync started by this request.
    if (advanceResyncs(c, nowMs))
        x.changed = true;
    switch (x.frame[kFunction]) {
        case kFunctionIocFacts:
            return answerIocFacts(c, x);
        case kFunctionConfig:
            return answerConfig(c, x);
        case kFunctionRaidAction:
            return answerRaidAction(c, x);
        case kFunctionScsiIo:
        case kFunctionRaidPassThrough:
            return answerScsiIo(c, x);
        case kFunctionEnclosureProcessor:
            return answerEnclosureProcessor(c, x);
        default:
            startReply(x, 5);
            setIOCStatus(x, kStatusInvalidFunction);
    }
}

namespace {

// Blocks a resync at `rate` blocks per second has done in `elapsedMs`, at most `most`.
uint64_t blocksDone(int64_t elapsedMs, uint64_t rate, uint64_t most) {
    // A clock that stands still or went back counts as no progress, and a negative time never
    // reaches the unsigned conversion below.
    if (elapsedMs <= 0)
        return 0;
    // Multiplying before dividing keeps part seconds: 1500 ms at 3 blocks per second gives 4500 /
    // 1000 = 4 blocks. The 128-bit product cannot overflow.
    const unsigned __int128 done = static_cast<unsigned __int128>(elapsedMs) * rate / 1000;
    return done < most ? static_cast<uint64_t>(done) : most;
}

// A resync on a volume that is not enabled stays pending with its remaining count unchanged.
bool resyncRuns(const Volume& v) {
    return (v.flags & volume0::kFlagResyncInProgress) != 0 && (v.flags & volume0::kFlagEnabled) != 0;
}

}  // namespace

// Starts from c.clockMs, which advanceResyncs sets. The volume state computed at the end follows
// the members' flags, not the resync flag, so members to be rebuilt need their out-of-sync flag
// before this call.
void startResync(Controller& c, Volume& v) {
    v.resyncTotal = static_cast<uint64_t>(v.maxLba) + 1;
    v.resyncRemaining = v.resyncTotal;
    v.resyncRemainingSince = v.resyncTotal;
    v.resyncSinceMs = c.clockMs;
    v.flags |= volume0::kFlagResyncInProgress;
    updateVolumeState(c, v);
}

// Leaves the members' flags and the volume state alone; the caller settles those.
void stopResync(Volume& v) {
    v.flags &= static_cast<uint8_t>(~volume0::kFlagResyncInProgress);
    v.resyncRemaining = 0;
    v.resyncRemainingSince = 0;
    v.resyncSinceMs = Volume::kNotStarted;
}

// Makes the present remainder the new starting point. Progress is computed as elapsed time times
// the current rate, so without this a changed rate or a time spent disabled would be applied to
// the whole stretch since the old starting point.
void countResyncFromNow(Controller& c, Volume& v) {
    v.resyncRemainingSince = v.resyncRemaining;
    v.resyncSinceMs = c.clockMs;
}

// True only when kept state changed, not for mere progress. A resync of 10000 blocks at 1000 per
// second started at 5000 ms has 7000 left at 8000 ms and ends in the first call at or after 15000
// ms.
bool advanceResyncs(Controller& c, int64_t nowMs) {
    c.clockMs = nowMs;
    bool changed = false;
    for (Volume& v : c.volumes) {
        if ((v.flags & volume0::kFlagResyncInProgress) == 0)
            continue;
        if (v.resyncSinceMs == Volume::kNotStarted) {
            countResyncFromNow(c, v);
            changed = true;
        }
        if (!resyncRuns(v))
            continue;
        // Computed from the kept starting point, so that advancing changes nothing kept
        // until the resync ends.
        v.resyncRemaining = v.resyncRemainingSince - blocksDone(nowMs - v.resyncSinceMs, c.resyncRate,
                                                                v.resyncRemainingSince);
        if (v.resyncRemaining > 0)
            continue;
        stopResync(v);
        changed = true;
        for (uint8_t num : v.members) {
            // A member number without a disk record is skipped, and a disk in a state other than
            // initializing keeps that state.
            if (PhysDisk* p = findPhysDisk(c, num)) {
                p->flags &= static_cast<uint8_t>(~physdisk0::kFlagOutOfSync);
                if (p->state == physdisk0::kStateInitializing)
                    p->state = physdisk0::kStateOnline;
            }
        }
        // Has to follow the loop: while a member is still marked out of sync the volume would come
        // out degraded.
        updateVolumeState(c, v);
        raiseRaidEvent(c, &v, event::kRaidVolumeStatusChanged);
    }
    return changed;
}

void raiseEvent(Controller& c, uint32_t code, std::array<uint8_t, 8> data) {
    // The number is used up even when the event is then dropped, so masked events leave gaps in
    // the contexts of the queue.
    const uint32_t context = c.nextContext++;
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    if (code >= 32 || (c.eventMask & (1u << code)) == 0)
        return;
    c.events.push_back(EventRecord{code, context, data});
    while (c.events.size() > c.eventCapacity) c.events.pop_front();
}

// Without a volume, target and bus are sent as 0. The disk number is cut to a byte, so -1 goes out
// as 0xFF.
void raiseRaidEvent(Controller& c, const Volume* v, uint8_t reason, int physDiskNum, uint8_t asc, uint8_t ascq) {
    std::array<uint8_t, 8> data{};
    data[0] = v ? static_cast<uint8_t>(v->target) : 0;
    data[1] = v ? static_cast<uint8_t>(v->bus) : 0;
    data[2] = reason;
    data[3] = static_cast<uint8_t>(physDiskNum);
    data[4] = asc;
    data[5] = ascq;
    raiseEvent(c, event::kIntegratedRaid, data);
}

// Returns true when an event was raised, even if the event mask then kept it out of the queue,
// because the marks on the disk changed all the same.
bool reportSmartTrip(Controller& c, Device& d) {
    if (!d.smartTrip)
        return false;
    bool raised = false;
    // The firmware watches the SMART state of the disks of its RAID configuration (members and
    // hot spares) itself: it counts the trip in the disk's RAID physical disk page and queues
    // a RAID event, whatever the host enabled on the drive.
    if (PhysDisk* p = physDiskAtTarget(c, d.target); p != nullptr && p->smartCount == 0) {
        p->smartCount = 1;
        // volumeOf gives null for a hot spare, and the event then carries no volume address. The
        // smartCount set above keeps a later call from raising it again.
        raiseRaidEvent(c, volumeOf(c, p->num), event::kRaidSmartData, p->num, wire::scsi::kAscFailurePrediction);
        raised = true;
    }
    // The drive itself reports to the host once the host has enabled its informational
    // exceptions (DEXCPT clear).
    if (!d.smartReported && (d.iePage[2] & wire::scsi::kIeDexcpt) == 0) {
        std::array<uint8_t, 8> data{};
        data[0] = static_cast<uint8_t>(d.target);
        data[2] = event::kDeviceSmartData;
        data[4] = wire::scsi::kAscFailurePrediction;
        raiseEvent(c, event::kScsiDeviceStatusChange, data);
        raised = true;
    }
    if (raised)
        d.smartReported = true;
    return raised;
}

Device* findDevice(Controller& c, int target) {
    for (Device& d : c.devices) {
        if (d.target == target)
            return &d;
    }
    return nullptr;
}

PhysDisk* findPhysDisk(Controller& c, int num) {
    for (PhysDisk& p : c.physDisks) {
        if (p.num == num)
            return &p;
    }
    return nullptr;
}

PhysDisk* physDiskAtTarget(Controller& c, int target) {
    for (PhysDisk& p : c.physDisks) {
        if (p.target == target)
            return &p;
    }
    return nullptr;
}

Volume* findVolume(Controller& c, int bus, int target) {
    for (Volume& v : c.volumes) {
        if (v.bus == bus && v.target == target)
            return &v;
    }
    return nullptr;
}

// Takes a physical disk number, not a target; null for a disk that belongs to no volume.
Volume* volumeOf(Controller& c, uint8_t num) {
    for (Volume& v : c.volumes) {
        if (std::find(v.members.begin(), v.members.end(), num) != v.members.end())
            return &v;
    }
    return nullptr;
}

// What a host finds on bus 0: volumes, and devices without a physical disk record. A disk with a
// record is hidden even when no volume uses it.
bool targetVisible(Controller& c, int target) {
    if (findVolume(c, 0, target) != nullptr)
        return true;
    return findDevice(c, target) != nullptr && physDiskAtTarget(c, target) == nullptr;
}

// Works the state out afresh from the member disks, so it must be called after each change to
// their state or flags. A member is lost or stale, not both: the out-of-sync flag is looked at
// only on a disk that still works.
void updateVolumeState(Controller& c, Volume& v) {
    std::vector<bool> lost;
    size_t bad = 0;
    size_t stale = 0;
    for (uint8_t num : v.members) {
        const PhysDisk* p = findPhysDisk(c, num);
        lost.push_back(p == nullptr ||
                       (p->state != physdisk0::kStateOnline && p->state != physdisk0::kStateInitializing));
        if (lost.back())
            ++bad;
        else if (p->flags & physdisk0::kFlagOutOfSync)
            ++stale;
    }
    // RAID 1E keeps each block on two neighbouring members (the last neighbours the first), so
    // its data is gone only when two neighbours are lost; any other set of losses leaves a copy.
    bool neighboursLost = false;
    // The modulo closes the ring. Of four members, losing 0 and 2 leaves a copy, while losing 3
    // and 0 does not. A single member is left out, as it would be its own neighbour.
    for (size_t i = 0; i < lost.size() && lost.size() > 1; ++i)
        neighboursLost = neighboursLost || (lost[i] && lost[(i + 1) % lost.size()]);
    const bool dataLost = v.type == volume0::kTypeStriping          ? bad > 0
                          : v.type == volume0::kTypeEnhancedMirroring ? neighboursLost
                                                                      : bad >= 2;
    // The last test catches a mirror down to one member: a single loss is below the limit of two,
    // yet nothing is left.
    if (v.members.empty() || dataLost || bad == v.members.size())
        v.state = volume0::kStateFailed;
    else if (bad > 0 || stale > 0)
        v.state = volume0::kStateDegraded;
    else
        v.state = volume0::kStateOptimal;
}

}  // namespace kelpra::emu
