// The firmware's RAID actions: each changes the integrated RAID configuration the way the
// controller does and raises the integrated RAID events that go with the change. A degraded
// redundant volume takes a matching hot spare at once and rebuilds onto it.
#include <algorithm>
#include <cstring>

#include "emulator/Firmware.h"
#include "emulator/RaidRules.h"
#include "emulator/wire/Bytes.h"

namespace kelpra::emu {
namespace {

using namespace wire::mpi;
using wire::getLe32;
using wire::putLe32;

// The out-of-sync flag plays no part here: a member being rebuilt is usable, so useHotSpares does
// not replace it a second time.
bool usable(const PhysDisk& p) {
    return p.state == physdisk0::kStateOnline || p.state == physdisk0::kStateInitializing;
}

// Any type other than striping counts as redundant, so a new volume type without redundancy would
// have to be excluded here.
bool redundant(const Volume& v) { return v.type != volume0::kTypeStriping; }

// Packs the status word: flags in the low bits, state from bit 8 up. An active volume with flags
// 0x05 and state 0x02 gives 0x0205. Inactivity is kept as a separate bool and joins the flags only
// here.
uint32_t volumeStatus(const Volume& v) {
    return static_cast<uint32_t>(v.flags | (v.inactive ? volume0::kFlagInactive : 0)) |
           (static_cast<uint32_t>(v.state) << 8);
}

// Zero for a disk whose device has left the bus, which createVolume turns into a refusal through
// its smallest == 0 check.
uint64_t deviceBlocks(Controller& c, const PhysDisk& p) {
    const Device* d = findDevice(c, p.target);
    return d ? d->blocks : 0;
}

// Replaces the failed members of degraded redundant volumes with matching hot spares.
void useHotSpares(Controller& c) {
    for (Volume& v : c.volumes) {
        // A failed volume has no complete data left to rebuild from, so it takes no spare.
        if (!redundant(v) || v.state == volume0::kStateFailed)
            continue;
        // Taken by reference because the spare's number overwrites the entry, which keeps the
        // member's position in the volume.
        for (uint8_t& member : v.members) {
            const PhysDisk* old = findPhysDisk(c, member);
            // A number that no longer names a physical disk counts as lost, just like a failed or
            // missing disk.
            if (old != nullptr && usable(*old))
                continue;
            // maxLba is the last block's address, so the size is one more; widening first keeps
            // 0xFFFFFFFF from wrapping to zero.
            const uint64_t needed = blocksPerMember(v.type, static_cast<uint64_t>(v.maxLba) + 1, v.members.size());
            // Pools are bit masks and one shared bit is enough: a spare in 0x03 serves a volume in
            // 0x02, a spare in 0x01 does not. A volume with pool 0 matches no spare. The first
            // match in list order is taken, not the smallest that fits.
            auto spare = std::find_if(c.physDisks.begin(), c.physDisks.end(), [&](const PhysDisk& p) {
                return p.hotSparePool != 0 && (p.hotSparePool & v.hotSparePool) != 0 && usable(p) &&
                       deviceBlocks(c, p) >= needed;
            });
            if (spare == c.physDisks.end())
                return;
            // Members have no pool. Clearing it keeps this disk from being picked again for
            // another member or volume.
            spare->hotSparePool = 0;
            spare->flags |= physdisk0::kFlagOutOfSync;
            // The replaced disk stays in physDisks but belongs to no volume now, so deletePhysDisk
            // will accept it.
            member = spare->num;
            raiseRaidEvent(c, &v, event::kRaidVolumePhysDiskChanged, spare->num);
            startResync(c, v);
            raiseRaidEvent(c, &v, event::kRaidVolumeStatusChanged);
        }
    }
}

}  // namespace

void setPhysDiskState(Controller& c, PhysDisk& p, uint8_t state) {
    p.state = state;
    // A disk that is lost is no longer being rebuilt, so the mark goes with the old state.
    p.flags &= static_cast<uint8_t>(~physdisk0::kFlagOutOfSync);
    // The disk's event comes before the volume's and is raised even when no volume holds the disk,
    // as for a hot spare.
    raiseRaidEvent(c, volumeOf(c, p.num), event::kRaidPhysDiskStatusChanged, p.num);
    Volume* v = volumeOf(c, p.num);
    if (v == nullptr)
        return;
    // Kept so that the volume's event is raised only when its state really moves; a second loss in
    // an already degraded volume may leave it as it was.
    const uint8_t before = v->state;
    updateVolumeState(c, *v);
    if (v->state == volume0::kStateFailed)
        stopResync(*v);
    if (v->state != before)
        raiseRaidEvent(c, v, event::kRaidVolumeStatusChanged, p.num);
    // Runs after the state was recomputed, because useHotSpares passes over failed volumes by that
    // state.
    useHotSpares(c);
}

namespace {

// Serves a single request: run() looks up what the frame names, then one handler checks it,
// changes the controller and fills the reply. It holds references and pointers into the
// controller's lists, so it must not outlive the request.
class Action {
public:
    Action(Controller& c, Exchange& x) : c_(c), x_(x) {}

    void run() {
        const uint8_t action = x_.frame[raid::kAction];
        // The header is written first, then the request's address fields are echoed, so a refusal
        // carries them too.
        startReply(x_, raid::kReplyWords);
        x_.reply[raid::kAction] = action;
        x_.reply[raid::kVolumeId] = x_.frame[raid::kVolumeId];
        x_.reply[raid::kVolumeBus] = x_.frame[raid::kVolumeBus];
        x_.reply[raid::kPhysDiskNum] = x_.frame[raid::kPhysDiskNum];
        // Either lookup may give null. That is no error yet, since createVolume needs the target
        // to be free; handlers that need a volume or disk check for themselves.
        volume_ = findVolume(c_, x_.frame[raid::kVolumeBus], x_.frame[raid::kVolumeId]);
        disk_ = findPhysDisk(c_, x_.frame[raid::kPhysDiskNum]);
        // The meaning depends on the action: option bits for creating and deleting a volume,
        // packed settings for the two settings actions.
        word_ = getLe32(x_.frame.data() + raid::kActionDataWord);
        switch (action) {
            case raid::kStatus:
                return status();
            case raid::kIndicatorStruct:
                return indicator();
            case raid::kCreateVolume:
                return createVolume();
            case raid::kDeleteVolume:
                return deleteVolume();
            case raid::kDisableVolume:
                return enableVolume(false);
            case raid::kEnableVolume:
                return enableVolume(true);
            case raid::kQuiesceIo:
                return quiesce(true);
            case raid::kEnableIo:
                return quiesce(false);
            case raid::kChangeVolumeSettings:
                return changeVolumeSettings();
            case raid::kPhysDiskOffline:
                return setDiskState(physdisk0::kStateOfflineRequested);
            case raid::kPhysDiskOnline:
                return online();
            case raid::kChangePhysDiskSettings:
                return changeDiskSettings();
            case raid::kCreatePhysDisk:
                return createPhysDisk();
            case raid::kDeletePhysDisk:
                return deletePhysDisk();
            case raid::kFailPhysDisk:
                return setDiskState(physdisk0::kStateFailed);
            default:
                return refuse(kStatusInvalidField, raid::kActionStatusInvalidAction);
        }
    }

private:
    // Returns void so that a handler can refuse and leave in one statement. It does not touch
    // x_.changed, which handlers set as their last step.
    void refuse(uint16_t iocStatus, uint16_t actionStatus = raid::kActionStatusFailure) {
        setIOCStatus(x_, iocStatus);
        wire::putLe16(x_.reply.data() + raid::kReplyActionStatus, actionStatus);
    }

    // Takes the status as it is at the call, so a handler has to finish the changes it wants to
    // show before calling this.
    void answerVolume(const Volume& v) { putLe32(x_.reply.data() + raid::kReplyVolumeStatus, volumeStatus(v)); }

    void changed() { x_.changed = true; }

    void status() {
        if (volume_ == nullptr)
            return refuse(kStatusInvalidField);
        answerVolume(*volume_);
    }

    void indicator() {
        if (volume_ == nullptr)
            return refuse(kStatusInvalidField);
        // This reply is longer than the one run() began, so the header is written again and the
        // action and volume address after it.
        startReply(x_, raid::kReplyWordsIndicator);
        x_.reply[raid::kAction] = raid::kIndicatorStruct;
        x_.reply[raid::kVolumeId] = static_cast<uint8_t>(volume_->target);
        x_.reply[raid::kVolumeBus] = static_cast<uint8_t>(volume_->bus);
        answerVolume(*volume_);
        // Total and remaining blocks go out as two adjacent 64-bit values. A resync with total
        // 1000 and remaining 250 is three quarters done. Without a resync the total is the
        // volume's size and the remainder 0, so a volume with maxLba 999 answers 1000 and 0, which
        // reads as finished.
        const bool resyncing = (volume_->flags & volume0::kFlagResyncInProgress) != 0;
        const uint64_t total = resyncing ? volume_->resyncTotal : static_cast<uint64_t>(volume_->maxLba) + 1;
        wire::putLe64(x_.reply.data() + raid::kReplyActionData, total);
        wire::putLe64(x_.reply.data() + raid::kReplyActionData + 8, resyncing ? volume_->resyncRemaining : 0);
    }

    // The type has to be known here and its capability bit set on this controller; an unknown type
    // is refused whatever the bits say.
    bool typeSupported(uint8_t type) const {
        switch (type) {
            case volume0::kTypeStriping:
                return (c_.capabilities & ioc2::kCapStriping) != 0;
            case volume0::kTypeEnhancedMirroring:
                return (c_.capabilities & ioc2::kCapEnhancedMirroring) != 0;
            case volume0::kTypeMirroring:
                return (c_.capabilities & ioc2::kCapMirroring) != 0;
            default:
                return false;
        }
    }

    // Checks the image, builds the volume in a local variable and adds it to the controller only
    // when every check has passed, so a refusal halfway through the members leaves nothing behind.
    void createVolume() {
        const std::vector<uint8_t>& image = x_.dataOut;
        if (image.size() < volume0::kFixedSize)
            return refuse(kStatusInvalidField);
        const size_t count = image[volume0::kNumPhysDisks];
        // The count comes from the image itself, so the length is checked against it before any
        // entry is read: two members need the fixed part plus two entries.
        if (image.size() < volume0::kFixedSize + volume0::kMemberEntrySize * count)
            return refuse(kStatusInvalidField);
        if (c_.volumes.size() >= c_.maxVolumes)
            return refuse(kStatusInsufficientResources);
        const uint8_t type = image[volume0::kVolumeType];
        const uint8_t bus = x_.frame[raid::kVolumeBus];
        const uint8_t target = x_.frame[raid::kVolumeId];
        // At least 2, so that a controller with a lower maxPhysDisks does not rule out a two-disk
        // volume by this bound.
        const size_t maxMembers = std::max<size_t>(c_.maxPhysDisks, 2);
        // A mirror takes exactly 2 members, an enhanced mirror 3 up to the maximum, anything else
        // 2 up to the maximum. An unknown type can pass here but fails typeSupported.
        const bool countValid = type == volume0::kTypeMirroring           ? count == 2
                                : type == volume0::kTypeEnhancedMirroring ? count >= 3 && count <= maxMembers
                                                                          : count >= 2 && count <= maxMembers;
        if (!typeSupported(type) || !countValid || bus != 0 || target >= 16 || volume_ != nullptr)
            return refuse(kStatusInvalidField);

        Volume v;
        v.target = target;
        v.bus = bus;
        v.type = type;
        uint64_t smallest = UINT64_MAX;
        bool targetIsMember = false;
        for (size_t k = 0; k < count; ++k) {
            const uint8_t* entry = &image[volume0::kMembers + volume0::kMemberEntrySize * k];
            const uint8_t num = entry[volume0::kMemberNum];
            const PhysDisk* p = findPhysDisk(c_, num);
            // A member must exist, be usable, be no hot spare, belong to no other volume and be
            // named only once. The last test searches the members gathered so far.
            if (p == nullptr || p->hotSparePool != 0 || !usable(*p) || volumeOf(c_, num) != nullptr ||
                std::find(v.members.begin(), v.members.end(), num) != v.members.end())
                return refuse(kStatusInvalidField);
            // The smallest disk limits the whole volume, because each member holds an equal share.
            smallest = std::min(smallest, deviceBlocks(c_, *p));
            targetIsMember = targetIsMember || p->target == target;
            v.members.push_back(num);
            v.maps.push_back(entry[volume0::kMemberMap]);
        }
        // The volume takes the place of one of its members on the bus.
        if (!targetIsMember && findDevice(c_, target) != nullptr)
            return refuse(kStatusInvalidField);
        // The image gives the last block address: 1999 asks for 2000 blocks. A 0 there becomes 1
        // block, which is taken as a request for the largest size the members allow.
        uint64_t blocks = static_cast<uint64_t>(getLe32(&image[volume0::kMaxLba])) + 1;
        if (blocks == 1)
            blocks = largestVolumeBlocks(type, smallest, count);
        if (smallest == 0 || blocksPerMember(type, blocks, count) > smallest)
            return refuse(kStatusInvalidField);
        v.maxLba = static_cast<uint32_t>(blocks - 1);
        v.flags = volume0::kFlagEnabled;
        v.settings = wire::getLe16(&image[volume0::kSettings]);
        v.hotSparePool = image[volume0::kHotSparePool];
        v.stripeSize = getLe32(&image[volume0::kStripeSize]);
        if (v.stripeSize == 0)
            v.stripeSize = defaultStripeSize(type);
        // A new mirror keeps the data of its primary disk unless asked to start clean.
        if (type == volume0::kTypeMirroring && (word_ & raid::kCreateInitialize) == 0) {
            // The loop above has already found this member, so the inner lookup cannot give null;
            // the device may still be absent.
            if (const Device* primary = findDevice(c_, findPhysDisk(c_, v.members[0])->target))
                v.sectors = primary->sectors;
        }
        c_.volumes.push_back(std::move(v));
        // Taken after the move, when v is no longer usable. The reference holds as long as no
        // volume is added or erased.
        Volume& created = c_.volumes.back();
        raiseRaidEvent(c_, &created, event::kRaidVolumeCreated);
        if (redundant(created) && (word_ & raid::kCreateNoResync) == 0) {
            // Starts at 1 because member 0 is the source of the copy: with three members, 1 and 2
            // are marked stale.
            for (size_t k = 1; k < created.members.size(); ++k)
                findPhysDisk(c_, created.members[k])->flags |= physdisk0::kFlagOutOfSync;
            startResync(c_, created);
            raiseRaidEvent(c_, &created, event::kRaidVolumeStatusChanged);
        }
        // Has to come before answerVolume, so that the reply carries the computed state.
        updateVolumeState(c_, created);
        answerVolume(created);
        changed();
    }

    void deleteVolume() {
        if (volume_ == nullptr)
            return refuse(kStatusInvalidField);
        // A full copy, because the erase invalidates volume_ while the events and the member loop
        // still need the volume.
        const Volume v = *volume_;
        c_.volumes.erase(c_.volumes.begin() + (volume_ - c_.volumes.data()));
        volume_ = nullptr;
        raiseRaidEvent(c_, &v, event::kRaidVolumeDeleted);
        for (uint8_t num : v.members) {
            PhysDisk* p = findPhysDisk(c_, num);
            if (p == nullptr)
                continue;
            p->flags &= static_cast<uint8_t>(~physdisk0::kFlagOutOfSync);
            // Each half of a mirror holds the volume's data.
            if (Device* d = findDevice(c_, p->target); d != nullptr && v.type == volume0::kTypeMirroring)
                d->sectors = v.sectors;
            // The event goes out before the entry is erased, and p is dead afterwards. The loop
            // walks the copied numbers and looks each one up again, so entries shifting in the
            // list do no harm.
            if ((word_ & raid::kDeletePhysDisks) != 0) {
                raiseRaidEvent(c_, &v, event::kRaidPhysDiskDeleted, num);
                c_.physDisks.erase(c_.physDisks.begin() + (p - c_.physDisks.data()));
            }
        }
        changed();
    }

    void enableVolume(bool on) {
        if (volume_ == nullptr)
            return refuse(kStatusInvalidField);
        const uint8_t before = volume_->flags;
        volume_->flags = on ? static_cast<uint8_t>(volume_->flags | volume0::kFlagEnabled)
                            : static_cast<uint8_t>(volume_->flags & ~volume0::kFlagEnabled);
        // Enabling an enabled volume, or disabling a disabled one, succeeds without an event and
        // without marking a change.
        if (volume_->flags != before) {
            countResyncFromNow(c_, *volume_);  // a disabled volume's resync waits
            raiseRaidEvent(c_, volume_, event::kRaidVolumeStatusChanged);
            changed();
        }
        answerVolume(*volume_);
    }

    // Acts on the physical disk the request names, not on the volume, and raises no event.
    void quiesce(bool on) {
        if (disk_ == nullptr)
            return refuse(kStatusInvalidField);
        const uint8_t before = disk_->flags;
        disk_->flags = on ? static_cast<uint8_t>(disk_->flags | physdisk0::kFlagQuiesced)
                          : static_cast<uint8_t>(disk_->flags & ~physdisk0::kFlagQuiesced);
        if (disk_->flags != before)
            changed();
    }

    void changeVolumeSettings() {
        if (volume_ == nullptr)
            return refuse(kStatusInvalidField);
        // The low 16 bits are the settings and the next 8 the hot spare pool: 0x00020041 sets
        // settings 0x0041 and pool 0x02. The top byte is ignored.
        volume_->settings = static_cast<uint16_t>(word_);
        volume_->hotSparePool = static_cast<uint8_t>(word_ >> 16);
        raiseRaidEvent(c_, volume_, event::kRaidVolumeSettingsChanged);
        answerVolume(*volume_);
        // The new pool may match a spare that a degraded volume could not use before.
        useHotSpares(c_);
        changed();
    }

    void setDiskState(uint8_t state) {
        if (disk_ == nullptr)
            return refuse(kStatusInvalidField);
        // A disk already in the state is a success with nothing to do: no event and no
        // recomputation of its volume.
        if (disk_->state == state)
            return;
        // Only the RAID view changes. The Device keeps its failed flag as it was, unlike in
        // failDisk, which sets it first.
        setPhysDiskState(c_, *disk_, state);
        changed();
    }

    void online() {
        if (disk_ == nullptr)
            return refuse(kStatusInvalidField);
        // An online or initializing disk is left alone, so repeating the request does not restart
        // a resync.
        if (usable(*disk_))
            return;
        disk_->state = physdisk0::kStateOnline;
        raiseRaidEvent(c_, volumeOf(c_, disk_->num), event::kRaidPhysDiskStatusChanged, disk_->num);
        if (Volume* v = volumeOf(c_, disk_->num); v != nullptr && redundant(*v)) {
            // The disk comes back stale: the volume rebuilds it.
            disk_->flags |= physdisk0::kFlagOutOfSync;
            startResync(c_, *v);
            raiseRaidEvent(c_, v, event::kRaidVolumeStatusChanged, disk_->num);
        } else if (v != nullptr) {
            // A stripe has no copy to rebuild from, so its state is simply recomputed from the
            // members as they now are.
            updateVolumeState(c_, *v);
            raiseRaidEvent(c_, v, event::kRaidVolumeStatusChanged, disk_->num);
        }
        changed();
    }

    void changeDiskSettings() {
        if (disk_ == nullptr)
            return refuse(kStatusInvalidField);
        // The pool sits in bits 16 to 23 and the settings in the top byte: 0x41020000 gives pool
        // 0x02 and settings 0x41.
        const uint8_t pool = static_cast<uint8_t>(word_ >> 16);
        // A volume member cannot be a hot spare as well, and useHotSpares relies on that when it
        // picks by pool. Pool 0 is allowed, so a member's other settings can still be changed.
        if (volumeOf(c_, disk_->num) != nullptr && pool != 0)
            return refuse(kStatusInvalidState);
        disk_->hotSparePool = pool;
        disk_->settings = static_cast<uint8_t>(word_ >> 24);
        raiseRaidEvent(c_, volumeOf(c_, disk_->num), event::kRaidPhysDiskSettingsChanged, disk_->num);
        // A disk that has just become a spare may be taken at once by a degraded volume.
        useHotSpares(c_);
        changed();
    }

    void createPhysDisk() {
        const std::vector<uint8_t>& image = x_.dataOut;
        // The pool byte must be inside the image: if its offset were n, n bytes would be refused
        // and n + 1 accepted.
        if (image.size() <= physdisk0::kHotSparePool)
            return refuse(kStatusInvalidField);
        const uint8_t target = image[physdisk0::kPhysDiskId];
        const Device* device = findDevice(c_, target);
        // The target must hold a disk on bus 0 that is neither a physical disk already nor hidden
        // behind a volume's address.
        if (image[physdisk0::kPhysDiskBus] != 0 || device == nullptr || device->kind != DeviceKind::Disk ||
            physDiskAtTarget(c_, target) != nullptr || findVolume(c_, 0, target) != nullptr)
            return refuse(kStatusInvalidField);
        if (c_.physDisks.size() >= c_.maxPhysDisks)
            return refuse(kStatusInsufficientResources);
        const PhysDisk* p = physDiskForTarget(c_, target, image[physdisk0::kHotSparePool]);
        if (p == nullptr)
            return refuse(kStatusInsufficientResources);
        // Number and spare status are copied now because the calls below work on the controller,
        // and useHotSpares clears the pool of a spare it takes.
        const uint8_t num = p->num;
        const bool spare = p->hotSparePool != 0;
        raiseRaidEvent(c_, nullptr, event::kRaidPhysDiskCreated, num);
        // A disk that predicts a failure already is counted as soon as the firmware watches it.
        if (Device* watched = findDevice(c_, target))
            reportSmartTrip(c_, *watched);
        // The request does not choose the number, so the host learns it from here.
        putLe32(x_.reply.data() + raid::kReplyActionData, num);
        if (spare)
            useHotSpares(c_);
        changed();
    }

    void deletePhysDisk() {
        if (disk_ == nullptr)
            return refuse(kStatusInvalidField);
        // A member has to leave its volume first; a hot spare belongs to none and can be deleted
        // directly.
        if (volumeOf(c_, disk_->num) != nullptr)
            return refuse(kStatusInvalidState);
        const uint8_t num = disk_->num;
        // Only the RAID record goes. The device stays on the bus and, no longer a physical disk,
        // becomes visible to the operating system.
        c_.physDisks.erase(c_.physDisks.begin() + (disk_ - c_.physDisks.data()));
        disk_ = nullptr;
        raiseRaidEvent(c_, nullptr, event::kRaidPhysDiskDeleted, num);
        changed();
    }

    Controller& c_;
    Exchange& x_;
    // Points into c_.volumes, or null when the request names no volume; deleteVolume resets it
    // after erasing the entry.
    Volume* volume_ = nullptr;
    PhysDisk* disk_ = nullptr;
    uint32_t word_ = 0;
};

}  // namespace

// A fresh Action for each call, so no lookup from one request is carried into the next.
void answerRaidAction(Controller& c, Exchange& x) { Action(c, x).run(); }

}  // namespace kelpra::emu
