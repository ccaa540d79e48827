// The firmware's configuration pages: header requests, reads of the current and
// non-volatile copies, and writes of the two pages that can be changed (IOC page 4, IO unit
// page 2). A write of the non-volatile IO unit page 2 takes effect at once: the current copy
// follows it.
#include <algorithm>
#include <cstring>
#include <optional>

#include "emulator/Firmware.h"
#include "emulator/wire/Bytes.h"

namespace kelpra::emu {
namespace {

using namespace wire::mpi;
using wire::getLe32;
using wire::putLe32;

using Page = std::vector<uint8_t>;

// Each page builder below starts from these zeroed bytes, so a field it leaves alone reads as
// zero. `words` counts 32-bit words with the header included, and the header keeps it in one byte,
// so it has to stay at or below 255.
Page emptyPage(uint8_t type, uint8_t number, uint8_t version, size_t words) {
    Page page(words * 4, 0);
    page[config::kHdrVersion] = version;
    page[config::kHdrLength] = static_cast<uint8_t>(words);
    page[config::kHdrNumber] = number;
    page[config::kHdrType] = type;
    return page;
}

Page ioUnitPage0(const Controller& c) {
    Page page = emptyPage(config::kTypeIoUnit, 0, 0, iounit0::kWords);
    wire::putLe64(&page[iounit0::kUniqueValue], c.uniqueValue);
    return page;
}

// Both copies of the page share this builder. `nvram` picks the flags word alone; the BIOS version
// is the same in either copy.
Page ioUnitPage2(const Controller& c, bool nvram) {
    Page page = emptyPage(config::kTypeIoUnit, 2, 2, iounit2::kWords);
    putLe32(&page[iounit2::kFlags], nvram ? c.ioUnit2Nvram : c.ioUnit2Current);
    putLe32(&page[iounit2::kBiosVersion], c.biosVersion);
    return page;
}

// The page is sized for the larger of the allowed and the present volumes, so the loop below stays
// inside it even when a topology lists more volumes than maxVolumes. With maxVolumes 2 and one
// volume it has 3 + 2 * 2 = 7 words, and the second entry stays zero.
Page iocPage2(const Controller& c) {
    const size_t entries = std::max<size_t>(c.maxVolumes, c.volumes.size());
    Page page = emptyPage(config::kTypeIoc, 2, 2, 3 + 2 * entries);
    putLe32(&page[ioc2::kCapabilities], c.capabilities);
    page[ioc2::kNumActiveVolumes] = static_cast<uint8_t>(c.volumes.size());
    page[ioc2::kMaxVolumes] = c.maxVolumes;
    page[ioc2::kNumActivePhysDisks] = static_cast<uint8_t>(c.physDisks.size());
    page[ioc2::kMaxPhysDisks] = c.maxPhysDisks;
    for (size_t i = 0; i < c.volumes.size(); ++i) {
        const Volume& v = c.volumes[i];
        uint8_t* entry = &page[ioc2::kVolumes + ioc2::kVolumeEntrySize * i];
        entry[ioc2::kVolId] = static_cast<uint8_t>(v.target);
        entry[ioc2::kVolBus] = static_cast<uint8_t>(v.bus);
        entry[ioc2::kVolIoc] = c.iocNumber;
        entry[ioc2::kVolPageNumber] = 0;
        entry[ioc2::kVolType] = v.type;
        entry[ioc2::kVolFlags] = v.inactive ? ioc2::kVolFlagInactive : 0;
    }
    return page;
}

// Two words come before the list and each disk takes one. Room is kept for maxPhysDisks entries,
// so a reader has to go by NumPhysDisks and not by the page length to know how many entries are
// filled.
Page iocPage3(const Controller& c) {
    const size_t entries = std::max<size_t>(c.maxPhysDisks, c.physDisks.size());
    Page page = emptyPage(config::kTypeIoc, 3, 0, 2 + entries);
    page[ioc3::kNumPhysDisks] = static_cast<uint8_t>(c.physDisks.size());
    for (size_t i = 0; i < c.physDisks.size(); ++i) {
        uint8_t* entry = &page[ioc3::kDisks + ioc3::kDiskEntrySize * i];
        entry[ioc3::kDiskId] = static_cast<uint8_t>(c.physDisks[i].target);
        entry[ioc3::kDiskBus] = 0;
        entry[ioc3::kDiskIoc] = c.iocNumber;
        entry[ioc3::kDiskNum] = c.physDisks[i].num;
    }
    return page;
}

// A write of this page may leave maxSep below the number of entries, so the size takes the larger
// of the two. The two leading words are the same two that writePage subtracts when it checks a
// written list.
Page iocPage4(const Controller& c) {
    const size_t entries = std::max<size_t>(c.maxSep, c.seps.size());
    Page page = emptyPage(config::kTypeIoc, 4, 0, 2 + entries);
    page[ioc4::kActiveSep] = static_cast<uint8_t>(c.seps.size());
    page[ioc4::kMaxSep] = c.maxSep;
    for (size_t i = 0; i < c.seps.size(); ++i) {
        uint8_t* entry = &page[ioc4::kSeps + ioc4::kSepEntrySize * i];
        entry[ioc4::kSepTargetId] = c.seps[i].target;
        entry[ioc4::kSepBus] = c.seps[i].bus;
    }
    return page;
}

Page scsiPortPage1(const Controller& c) {
    Page page = emptyPage(config::kTypeScsiPort, 1, 3, port1::kWords);
    // The ID stands in the low bits and again as a single bit in the upper half: ID 7 gives 7 | 1
    // << 23 = 0x00800007. An ID above 15 would shift past the 32-bit word.
    putLe32(&page[port1::kConfiguration], c.initiatorId | (1u << (16 + c.initiatorId)));
    return page;
}

Page scsiPortPage2(const Controller& c) {
    Page page = emptyPage(config::kTypeScsiPort, 2, 1, port2::kWords);
    putLe32(&page[port2::kPortSettings], c.initiatorId & 0x0Fu);
    for (uint32_t t = 0; t < port2::kTargets; ++t) {
        uint8_t* entry = &page[port2::kDeviceSettings + port2::kDeviceEntrySize * t];
        entry[0] = 10;    // timeout
        entry[1] = 0x08;  // fastest synchronous period
    }
    return page;
}

// The length follows the volume: ten words and one per member, so a two-disk volume has a page of
// 12 words. A caller can learn it from a header request before it reads the page.
Page raidVolumePage0(const Controller& c, const Volume& v) {
    Page page = emptyPage(config::kTypeRaidVolume, 0, 1, 10 + v.members.size());
    page[volume0::kVolumeId] = static_cast<uint8_t>(v.target);
    page[volume0::kVolumeBus] = static_cast<uint8_t>(v.bus);
    page[volume0::kVolumeIoc] = c.iocNumber;
    page[volume0::kVolumeType] = v.type;
    // The inactive state is kept apart from `flags` and is laid over them here, so code that
    // changes `inactive` need not touch the flags.
    page[volume0::kStatusFlags] = static_cast<uint8_t>(v.flags | (v.inactive ? volume0::kFlagInactive : 0));
    page[volume0::kStatusState] = v.state;
    wire::putLe16(&page[volume0::kSettings], v.settings);
    page[volume0::kHotSparePool] = v.hotSparePool;
    putLe32(&page[volume0::kMaxLba], v.maxLba);
    putLe32(&page[volume0::kStripeSize], v.stripeSize);
    page[volume0::kNumPhysDisks] = static_cast<uint8_t>(v.members.size());
    for (size_t i = 0; i < v.members.size(); ++i) {
        uint8_t* entry = &page[volume0::kMembers + volume0::kMemberEntrySize * i];
        // `maps` may be shorter than `members`; a member without an entry reads as map 0.
        entry[volume0::kMemberMap] = i < v.maps.size() ? v.maps[i] : 0;
        entry[volume0::kMemberNum] = v.members[i];
    }
    return page;
}

// Fills the whole field in the manner of SCSI inquiry text: padded with spaces, cut at `width`,
// with no terminating zero. "ABC" in a field of 8 becomes the three letters and five spaces.
void putText(Page& page, size_t offset, size_t width, const std::string& text) {
    for (size_t i = 0; i < width; ++i) page[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

// Numbers, flags and state come from the RAID disk's own record, while the inquiry text and the
// size come from the device at its target. When no device is there, the text and the size stay
// zero, yet the page is still answered with the recorded state.
Page raidPhysDiskPage0(Controller& c, const PhysDisk& p) {
    Page page = emptyPage(config::kTypeRaidPhysDisk, 0, 0, physdisk0::kWords);
    page[physdisk0::kPhysDiskId] = static_cast<uint8_t>(p.target);
    page[physdisk0::kPhysDiskBus] = 0;
    page[physdisk0::kPhysDiskIoc] = c.iocNumber;
    page[physdisk0::kPhysDiskNum] = p.num;
    page[physdisk0::kHotSparePool] = p.hotSparePool;
    page[physdisk0::kPhysDiskSettings] = p.settings;
    // The search does not stop at a match: if several enclosures list the target in a slot, the
    // last one gives SepId. With none it stays 0.
    for (const Device& d : c.devices) {
        if (d.kind == DeviceKind::Enclosure && std::find(d.slots.begin(), d.slots.end(), p.target) != d.slots.end())
            page[physdisk0::kSepId] = static_cast<uint8_t>(d.target);
    }
    if (const Device* d = findDevice(c, p.target)) {
        putText(page, physdisk0::kInquiryVendor, 8, d->vendor);
        putText(page, physdisk0::kInquiryProduct, 16, d->product);
        putText(page, physdisk0::kInquiryRevision, 4, d->revision);
        // The page holds the last block's address, so 1000 blocks give 999. No blocks give 0
        // instead of wrapping round, and an address that needs more than 32 bits is held at
        // 0xFFFFFFFF.
        const uint64_t last = d->blocks == 0 ? 0 : d->blocks - 1;
        putLe32(&page[physdisk0::kMaxLba], last > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<uint32_t>(last));
    }
    page[physdisk0::kStatusFlags] = p.flags;
    page[physdisk0::kStatusState] = p.state;
    wire::putLe16(&page[physdisk0::kSmartCount], p.smartCount);
    return page;
}

// Builds the page anew from the controller at each call, so a read after a write shows the new
// values without a cache to keep in step. An empty result means there is no such page at this
// address, which answerConfig answers with the invalid page status.
std::optional<Page> findPage(Controller& c, uint8_t type, uint8_t number, uint32_t address, bool nvram) {
    switch (type) {
        case config::kTypeIoUnit:
            if (number == 0)
                return ioUnitPage0(c);
            if (number == 2)
                return ioUnitPage2(c, nvram);
            return std::nullopt;
        case config::kTypeIoc:
            if (number == 2)
                return iocPage2(c);
            if (number == 3)
                return iocPage3(c);
            if (number == 4)
                return iocPage4(c);
            return std::nullopt;
        case config::kTypeScsiPort:
            if (address != 0)
                return std::nullopt;
            if (number == 1)
                return scsiPortPage1(c);
            if (number == 2)
                return scsiPortPage2(c);
            return std::nullopt;
        case config::kTypeRaidVolume: {
            // The address carries the bus in bits 8 to 15 and the target in bits 0 to 7: 0x0103 is
            // bus 1, target 3. Anything above 0xFFFF is refused, not masked, so that it cannot
            // pass for a volume it does not name.
            const Volume* v =
                number == 0 && address <= 0xFFFF ? findVolume(c, (address >> 8) & 0xFF, address & 0xFF) : nullptr;
            return v ? std::optional<Page>(raidVolumePage0(c, *v)) : std::nullopt;
        }
        case config::kTypeRaidPhysDisk: {
            // The address is the RAID disk's number, not its target. The bound comes before the
            // conversion to int, so a large address does not turn into some other number.
            const PhysDisk* p = number == 0 && address <= 0xFF ? findPhysDisk(c, static_cast<int>(address)) : nullptr;
            return p ? std::optional<Page>(raidPhysDiskPage0(c, *p)) : std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// Writes a changeable page from `data`, `words` long. Answers the IOCStatus.
// Writes a page; `changed` tells whether a value kept differs afterwards.
uint16_t writePage(Controller& c, uint8_t type, uint8_t number, bool nvram, const uint8_t* data, size_t words,
                   bool& changed) {
    // Only the flags are taken from the data; a BIOS version sent along is ignored. The header and
    // the flags word make up the two words asked for.
    if (type == config::kTypeIoUnit && number == 2) {
        if (words < 2)
            return kStatusConfigInvalidData;
        const uint32_t flags = getLe32(data + iounit2::kFlags);
        // This has to come before the assignments. With current 1 and non-volatile 0, a
        // non-volatile write of 1 leaves the current copy as it was but still counts as a change.
        changed = c.ioUnit2Current != flags || (nvram && c.ioUnit2Nvram != flags);
        c.ioUnit2Current = flags;
        if (nvram)
            c.ioUnit2Nvram = flags;
        return kStatusSuccess;
    }
    if (type == config::kTypeIoc && number == 4) {
        if (words < 2)
            return kStatusConfigInvalidData;
        // The list has to fit in what was sent: two words are taken by the header and the counts,
        // so a page of 5 words holds at most 3 entries. The check above keeps `words - 2` from
        // wrapping.
        const size_t active = data[ioc4::kActiveSep];
        if (active > words - 2 || data[ioc4::kMaxSep] > ioc4::kMaxSepEntries)
            return kStatusConfigInvalidData;
        std::vector<Sep> seps;
        for (size_t i = 0; i < active; ++i) {
            const uint8_t* entry = data + ioc4::kSeps + ioc4::kSepEntrySize * i;
            seps.push_back(Sep{entry[ioc4::kSepTargetId], entry[ioc4::kSepBus]});
        }
        const auto sameSep = [](const Sep& a, const Sep& b) { return a.target == b.target && a.bus == b.bus; };
        // The new list is compared before it replaces the old one. Length and order both count, so
        // the same entries in another order are a change.
        changed = c.maxSep != data[ioc4::kMaxSep] ||
                  !std::equal(seps.begin(), seps.end(), c.seps.begin(), c.seps.end(), sameSep);
        c.seps = std::move(seps);
        c.maxSep = data[ioc4::kMaxSep];  // as written, even below ActiveSEP
        return kStatusSuccess;
    }
    // answerConfig has found the page before it comes here, so what is left are pages that exist
    // but cannot be written.
    return kStatusConfigInvalidAction;
}

}  // namespace

// The reply first echoes the header asked for, then takes the real page's header once the page is
// found. A failed lookup therefore shows the caller its own request, and a header request needs
// nothing more.
void answerConfig(Controller& c, Exchange& x) {
    startReply(x, config::kReplyWords);
    const uint8_t action = x.frame[config::kAction];
    const uint8_t* header = x.frame.data() + config::kPageHeader;
    const uint8_t number = header[config::kHdrNumber];
    // Only the low four bits name the type. The high bits are masked off here, and again in the
    // data of a write, before the two are compared.
    const uint8_t type = header[config::kHdrType] & 0x0F;
    const uint32_t address = getLe32(x.frame.data() + config::kPageAddress);
    x.reply[config::kAction] = action;
    std::memcpy(x.reply.data() + config::kPageHeader, header, config::kHdrSize);

    const bool nvram = action == config::kActionReadNvram || action == config::kActionWriteNvram;
    // A write needs this lookup too: it gives the reply's header and the full size of the copy
    // made below. As it comes before the action is judged, an unknown action on a missing page
    // answers invalid page.
    const std::optional<Page> page = findPage(c, type, number, address, nvram);
    if (!page)
        return setIOCStatus(x, kStatusConfigInvalidPage);
    std::memcpy(x.reply.data() + config::kPageHeader, page->data(), config::kHdrSize);

    switch (action) {
        case config::kActionHeader:
            return;
        case config::kActionReadCurrent:
        case config::kActionReadDefault:
        case config::kActionReadNvram:
            // A buffer shorter than the page gets its front part and still success: 12 bytes of
            // room take the first 12 of a 28-byte page.
            x.dataIn.assign(page->begin(), page->begin() + std::min<size_t>(page->size(), x.dataInCapacity));
            return;
        case config::kActionWriteCurrent:
        case config::kActionWriteNvram: {
            // The length is the one in the request's header, not the page's own, so a caller may
            // write just the front of a page. It must cover the header at least, since the header
            // in the data is read next.
            const size_t words = header[config::kHdrLength];
            if (words * 4 > x.dataOut.size() || words * 4 < config::kHdrSize)
                return setIOCStatus(x, kStatusConfigInvalidData);
            const uint8_t* data = x.dataOut.data();
            if ((data[config::kHdrType] & 0x0F) != type || data[config::kHdrNumber] != number)
                return setIOCStatus(x, kStatusConfigInvalidData);
            // The page is copied so that fields past what was sent read as zero.
            std::vector<uint8_t> copy(std::max<size_t>(words * 4, page->size()), 0);
            std::memcpy(copy.data(), data, words * 4);
            bool changed = false;
            const uint16_t status = writePage(c, type, number, nvram, copy.data(), words, changed);
            setIOCStatus(x, status);
            // Writing the values already kept leaves the mark alone, so that such a write does not
            // cause the state file to be saved.
            if (status == kStatusSuccess && changed)
                x.changed = true;
            return;
        }
        default:
            return setIOCStatus(x, kStatusConfigInvalidAction);
    }
}

}  // namespace kelpra::emu
