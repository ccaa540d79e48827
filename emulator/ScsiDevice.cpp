/*
 * Runs one SCSI command block against an emulated device and returns status, sense and data in a
 * ScsiOutcome. runScsiCommand checks the block's length, a busy device, a pending unit attention
 * and the device kind, in that order, before one handler per opcode does the work. Handlers read
 * the block at fixed offsets and rely on that length check. Errors are built by checkCondition and
 * most returned data passes through good, which fits it to the host's room. Writes and mode
 * changes live on in the Device, whose sector map holds only blocks with content.
 */
#include "emulator/ScsiDevice.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "emulator/wire/Bytes.h"
#include "emulator/wire/Scsi.h"

namespace kelpra::emu {
namespace {

using namespace wire::scsi;
using wire::getBe16;
using wire::getBe32;

// Builds fixed-format sense and leaves both byte counts at 0. requestSense reuses it for the sense
// bytes alone and drops the status.
ScsiOutcome checkCondition(uint8_t key, uint8_t asc, uint8_t ascq = 0) {
    ScsiOutcome out;
    out.status = kStatusCheckCondition;
    out.sense.assign(kSenseSize, 0);
    out.sense[0] = kSenseCurrentFixed;
    out.sense[kSenseKey] = key;
    // This length counts the bytes after itself, which sits at byte 7, hence the 8.
    out.sense[kSenseAdditionalLength] = kSenseSize - 8;
    out.sense[kSenseAsc] = asc;
    out.sense[kSenseAscq] = ascq;
    return out;
}

// Records the full length before cutting the data to the host's room, so a caller can notice a
// short transfer: 36 bytes into room for 20 gives wanted 36 and transferred 20. Handlers apply the
// command block's allocation length first, so wanted already respects it.
ScsiOutcome good(std::vector<uint8_t> data, uint32_t capacity) {
    ScsiOutcome out;
    out.wanted = static_cast<uint32_t>(data.size());
    if (data.size() > capacity)
        data.resize(capacity);
    out.transferred = static_cast<uint32_t>(data.size());
    out.dataIn = std::move(data);
    return out;
}

// Writes exactly width bytes, space-filled and without a terminator. The caller must make sure
// that offset + width lies within data.
void putText(std::vector<uint8_t>& data, uint32_t offset, uint32_t width, const std::string& text) {
    for (uint32_t i = 0; i < width; ++i) data[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

uint8_t peripheralType(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Tape:
            return kTypeTape;
        case DeviceKind::Enclosure:
            return kTypeProcessor;
        case DeviceKind::Cdrom:
            return kTypeCdrom;
        default:
            return kTypeDisk;
    }
}

ScsiOutcome inquiry(Device& d, const ScsiCommand& c) {
    // Only the standard inquiry data is offered: a request for a vital product data page, or a
    // page code without that bit, is refused.
    if ((c.cdb[1] & 0x01) != 0 || c.cdb[2] != 0)
        return checkCondition(kKeyIllegalRequest, kAscInvalidFieldInCdb);
    const uint32_t allocation = getBe16(c.cdb + 3);
    std::vector<uint8_t> data(kInquirySize, 0);
    data[kInqPeripheral] = peripheralType(d.kind);
    data[kInqRemovable] = (d.kind == DeviceKind::Tape || d.kind == DeviceKind::Cdrom) ? 0x80 : 0;
    data[kInqVersion] = 0x03;
    data[kInqFormat] = 0x02;
    // Counts the bytes after byte 4. It keeps describing the full data even when the allocation
    // length cuts the answer.
    data[kInqAdditionalLength] = kInquirySize - 5;
    uint8_t flags = kInqSync;
    // A 32-bit device announces 16-bit transfers as well; any width other than 32 or 16 sets
    // neither bit.
    if (d.busWidth == 32)
        flags |= kInqWBus32 | kInqWBus16;
    else if (d.busWidth == 16)
        flags |= kInqWBus16;
    if (d.cmdQue)
        flags |= kInqCmdQue;
    data[kInqFlags] = flags;
    putText(data, kInqVendor, 8, d.vendor);
    putText(data, kInqProduct, 16, d.product);
    putText(data, kInqRevision, 4, d.revision);
    if (d.kind == DeviceKind::Disk) {
        putText(data, kInqSerial, 8, d.serial);
        putText(data, kInqFru, 12, d.fru);
    }
    data.resize(std::min<size_t>(data.size(), allocation));
    // Under BusyMode::AfterFirstInquiry the device is busy from the next command on. A refused
    // inquiry returns earlier and does not count.
    d.inquired = true;
    return good(std::move(data), c.dataInCapacity);
}

// Returns the sense as ordinary data with good status. Reporting a pending unit attention here
// also clears it, so the next command is not stopped by it.
ScsiOutcome requestSense(Device& d, const ScsiCommand& c) {
    ScsiOutcome sense =
        d.unitAttention ? checkCondition(kKeyUnitAttention, kAscPowerOnReset) : checkCondition(kKeyNoSense, 0);
    d.unitAttention = false;
    std::vector<uint8_t> data = sense.sense;
    data.resize(std::min<size_t>(data.size(), c.cdb[4]));
    return good(std::move(data), c.dataInCapacity);
}

ScsiOutcome readCapacity(const Device& d, const ScsiCommand& c) {
    std::vector<uint8_t> data(8, 0);
    // The answer is the address of the last block, not the count: 1000 blocks give 999. An empty
    // device also gives 0. Addresses beyond 32 bits are reported as 0xFFFFFFFF.
    const uint64_t last = d.blocks == 0 ? 0 : d.blocks - 1;
    wire::putBe32(data.data(), last > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<uint32_t>(last));
    wire::putBe32(data.data() + 4, kSectorSize);
    return good(std::move(data), c.dataInCapacity);
}

// The caching page (20 bytes) as current values or as the changeable-values mask.
std::vector<uint8_t> cachingPage(const Device& d, bool changeable) {
    std::vector<uint8_t> page(kCachingPageSize, 0);
    page[0] = kPageSavable | kPageCaching;
    // A page's length byte leaves out the two header bytes, so a 20-byte page says 18.
    page[1] = kCachingPageSize - 2;
    if (changeable) {
        // In the mask a set bit means the host may change it. modeSelect holds to the same flag
        // when it is asked to switch the cache.
        page[2] = d.writeCacheChangeable ? kCachingWce : 0;
        return page;
    }
    page[2] = d.writeCache ? kCachingWce : 0;
    wire::putBe16(&page[4], 0xFFFF);   // disable prefetch transfer length
    wire::putBe16(&page[8], 0xFFFF);   // maximum prefetch
    wire::putBe16(&page[10], 0xFFFF);  // maximum prefetch ceiling
    page[13] = 16;                     // cache segments
    return page;
}

// Starts from the stored page but always writes the two header bytes itself, so bytes 0 and 1 of
// the stored page never reach the host. The mask keeps that header and clears the rest before
// marking bits.
std::vector<uint8_t> iePage(const Device& d, bool changeable) {
    std::vector<uint8_t> page(d.iePage.begin(), d.iePage.end());
    page[0] = kPageSavable | kPageInformationalExceptions;
    page[1] = kIePageSize - 2;
    if (changeable) {
        std::fill(page.begin() + 2, page.end(), 0);
        page[2] = kIeDexcpt | 0x10;  // DEXCPT, EWASC
        page[3] = 0x0F;              // MRIE
    }
    return page;
}

ScsiOutcome modeSense(Device& d, const ScsiCommand& c) {
    const bool noDescriptor = (c.cdb[1] & kModeDbd) != 0;
    // The top two bits choose the kind of values. Only 1, changeable values, is treated apart;
    // current, default and saved requests all get the current values.
    const uint8_t control = c.cdb[2] >> 6;
    const uint8_t pageCode = c.cdb[2] & 0x3F;
    const bool changeable = control == 1;
    std::vector<uint8_t> pages;
    if (pageCode == kPageCaching || pageCode == kPageAll) {
        const std::vector<uint8_t> page = cachingPage(d, changeable);
        pages.insert(pages.end(), page.begin(), page.end());
    }
    if (pageCode == kPageInformationalExceptions || pageCode == kPageAll) {
        const std::vector<uint8_t> page = iePage(d, changeable);
        pages.insert(pages.end(), page.begin(), page.end());
    }
    // No page collected means the page code is unsupported. Byte 3 is the subpage code, and no
    // subpages are offered.
    if (pages.empty() || c.cdb[3] != 0)
        return checkCondition(kKeyIllegalRequest, kAscInvalidFieldInCdb);
    std::vector<uint8_t> data(kModeHeaderSize, 0);
    data[2] = 0x10;  // DPOFUA
    if (!noDescriptor) {
        data[kModeBlockDescriptorLength] = kModeBlockDescriptorSize;
        std::vector<uint8_t> descriptor(kModeBlockDescriptorSize, 0);
        // The descriptor has only 24 bits for the block count, so larger disks report 0xFFFFFF.
        wire::putBe24(&descriptor[1], d.blocks > 0xFFFFFF ? 0xFFFFFF : static_cast<uint32_t>(d.blocks));
        wire::putBe24(&descriptor[5], kSectorSize);
        data.insert(data.end(), descriptor.begin(), descriptor.end());
    }
    data.insert(data.end(), pages.begin(), pages.end());
    // Must follow the inserts and precede the cut: it counts every byte after itself, and the host
    // learns the full size from it even when given less. A 4-byte header, an 8-byte descriptor and
    // pages of 20 and 12 bytes make 44, so this holds 43.
    data[0] = static_cast<uint8_t>(data.size() - 1);
    data.resize(std::min<size_t>(data.size(), c.cdb[4]));
    return good(std::move(data), c.dataInCapacity);
}

// Checks the whole parameter list against a copy of the device, then stores the cache setting and
// the exceptions page together. Each refusal returns before the device is touched.
ScsiOutcome modeSelect(Device& d, const ScsiCommand& c) {
    if ((c.cdb[1] & 0x10) == 0)  // only page-format parameter lists
        return checkCondition(kKeyIllegalRequest, kAscInvalidFieldInCdb);
    const std::vector<uint8_t>& in = *c.dataOut;
    const size_t length = std::min<size_t>(c.cdb[4], in.size());
    const auto badList = [] { return checkCondition(kKeyIllegalRequest, kAscInvalidFieldInParameters); };
    // An empty list is valid and changes nothing; one too short for the header is an error.
    if (length < kModeHeaderSize)
        return length == 0 ? ScsiOutcome{} : badList();
    // Only the descriptor's length is checked. Its block count and block size are skipped, so a
    // host cannot resize or reformat the disk this way.
    const size_t descriptorLength = in[kModeBlockDescriptorLength];
    if (descriptorLength != 0 && descriptorLength != kModeBlockDescriptorSize)
        return badList();
    size_t offset = kModeHeaderSize + descriptorLength;
    if (offset > length)
        return badList();
    // Check every page before changing anything, so that a bad list changes nothing.
    Device next = d;
    bool exceptionsEnabled = false;
    while (offset + 2 <= length) {
        const uint8_t* page = in.data() + offset;
        // The length byte leaves out the two header bytes. The sum is checked against the list
        // before the page's contents are read.
        const size_t pageLength = page[1] + 2u;
        if (offset + pageLength > length)
            return badList();
        switch (page[0] & 0x3F) {
            case kPageCaching: {
                if (pageLength != kCachingPageSize)
                    return badList();
                const bool wce = (page[2] & kCachingWce) != 0;
                // Sending the present setting is accepted even when the cache is fixed, so a host
                // can write back a page it has just read.
                if (wce != d.writeCache && !d.writeCacheChangeable)
                    return badList();
                next.writeCache = wce;
                break;
            }
            case kPageInformationalExceptions: {
                if (pageLength != kIePageSize)
                    return badList();
                std::copy(page + 2, page + kIePageSize, next.iePage.begin() + 2);
                // True only when the page clears DEXCPT while the device still has it set. The
                // comparison is with d, the state before this command; sending an already enabled
                // page again gives false.
                exceptionsEnabled = (d.iePage[2] & kIeDexcpt) != 0 && (page[2] & kIeDexcpt) == 0;
                break;
            }
            default:
                return badList();
        }
        offset += pageLength;
    }
    ScsiOutcome out;
    // Setting a page to what it holds changes nothing lasting.
    out.changed = next.writeCache != d.writeCache || next.iePage != d.iePage;
    // Only these two fields are taken over from the copy.
    d.writeCache = next.writeCache;
    d.iePage = next.iePage;
    out.transferred = static_cast<uint32_t>(length);
    out.wanted = c.cdb[4];
    out.exceptionsEnabled = exceptionsEnabled;
    return out;
}

// The sum is made in 64 bits because 32 would wrap: 0xFFFFFFFF + 1 would become 0 and pass. A
// count of 0 is valid up to and including the address just past the last block.
bool rangeValid(const Device& d, uint32_t lba, uint32_t count) {
    return static_cast<uint64_t>(lba) + count <= d.blocks;
}

ScsiOutcome read10(const Device& d, const ScsiCommand& c) {
    const uint32_t lba = getBe32(c.cdb + 2);
    const uint32_t count = getBe16(c.cdb + 7);
    if (!rangeValid(d, lba, count))
        return checkCondition(kKeyIllegalRequest, kAscLbaOutOfRange);
    const uint64_t wanted = static_cast<uint64_t>(count) * kSectorSize;
    // Only whole sectors are returned: room for two and a half gives two, while wanted still holds
    // the full request.
    const uint32_t sectors = static_cast<uint32_t>(std::min<uint64_t>(wanted, c.dataInCapacity) / kSectorSize);
    ScsiOutcome out;
    out.wanted = static_cast<uint32_t>(std::min<uint64_t>(wanted, 0xFFFFFFFF));
    // Blocks missing from the map read as zeros, so the buffer starts zeroed and only stored
    // sectors are copied over it.
    out.dataIn.assign(static_cast<size_t>(sectors) * kSectorSize, 0);
    for (uint32_t k = 0; k < sectors; ++k) {
        if (auto it = d.sectors.find(lba + k); it != d.sectors.end())
            std::memcpy(out.dataIn.data() + static_cast<size_t>(k) * kSectorSize, it->second.data(), kSectorSize);
    }
    out.transferred = static_cast<uint32_t>(out.dataIn.size());
    return out;
}

// Stores sectors one by one and sets changed only when content really differs, so rewriting the
// same data counts as no change.
ScsiOutcome write10(Device& d, const ScsiCommand& c) {
    const uint32_t lba = getBe32(c.cdb + 2);
    const uint32_t count = getBe16(c.cdb + 7);
    if (!rangeValid(d, lba, count))
        return checkCondition(kKeyIllegalRequest, kAscLbaOutOfRange);
    const std::vector<uint8_t>& in = *c.dataOut;
    // When the host sends less data than the count asks for, only the whole sectors received are
    // written; wanted and transferred then differ.
    const uint32_t sectors = std::min<uint32_t>(count, static_cast<uint32_t>(in.size() / kSectorSize));
    ScsiOutcome out;
    for (uint32_t k = 0; k < sectors; ++k) {
        const uint8_t* from = in.data() + static_cast<size_t>(k) * kSectorSize;
        const auto kept = d.sectors.find(lba + k);
        // A sector of zeros is removed rather than stored, since read10 returns zeros for a
        // missing one. This keeps the map small, and zeroing a block that was never written
        // changes nothing.
        if (std::all_of(from, from + kSectorSize, [](uint8_t b) { return b == 0; })) {
            if (kept != d.sectors.end()) {
                d.sectors.erase(kept);
                out.changed = true;
            }
            continue;
        }
        if (kept != d.sectors.end() && std::memcmp(kept->second.data(), from, kSectorSize) == 0)
            continue;
        Sector& sector = d.sectors[lba + k];
        std::memcpy(sector.data(), from, kSectorSize);
        out.changed = true;
    }
    out.wanted = count * kSectorSize;
    out.transferred = sectors * kSectorSize;
    return out;
}

}  // namespace

ScsiOutcome runScsiCommand(Device& d, const ScsiCommand& c) {
    // Stands in for a missing data phase, because modeSelect and write10 dereference dataOut
    // without a check. It is static so that the pointer stays valid.
    static const std::vector<uint8_t> noData;
    ScsiCommand command = c;
    if (command.dataOut == nullptr)
        command.dataOut = &noData;
    if (command.cdbLength == 0)
        return checkCondition(kKeyIllegalRequest, kAscInvalidOpcode);
    const uint8_t opcode = command.cdb[0];
    // The opcode's top three bits give its group: 0x25 needs 10 bytes, 0x12 needs 6. Handlers may
    // then read up to their last byte without checks of their own.
    const uint32_t needed = opcode >= 0x20 && opcode < 0x60 ? 10 : 6;  // group 1 and 2 commands are 10 bytes
    if (command.cdbLength < needed)
        return checkCondition(kKeyIllegalRequest, kAscInvalidFieldInCdb);

    // Comes before everything the device could answer, so even INQUIRY gets BUSY, and a pending
    // unit attention stays pending.
    if (d.busy == BusyMode::Always || (d.busy == BusyMode::AfterFirstInquiry && d.inquired)) {
        ScsiOutcome busy;
        busy.status = kStatusBusy;
        return busy;
    }
    if (opcode == kInquiry)
        return inquiry(d, command);
    if (opcode == kRequestSense)
        return requestSense(d, command);
    // The attention is reported once and replaces the command, which is not carried out; the host
    // has to send it again.
    if (d.unitAttention) {
        d.unitAttention = false;
        ScsiOutcome attention = checkCondition(kKeyUnitAttention, kAscPowerOnReset);
        attention.changed = true;
        return attention;
    }
    // The drive is always empty. This comes after the attention, so a fresh drive reports its
    // power-on first and the missing medium on the next try.
    if (d.kind == DeviceKind::Cdrom && (opcode == kTestUnitReady || opcode == kReadCapacity10 || opcode == kRead10))
        return checkCondition(kKeyNotReady, kAscMediumNotPresent);
    if (opcode == kTestUnitReady)
        return ScsiOutcome{};
    // Other kinds support just INQUIRY, REQUEST SENSE and TEST UNIT READY, all handled above.
    if (d.kind != DeviceKind::Disk)
        return checkCondition(kKeyIllegalRequest, kAscInvalidOpcode);
    switch (opcode) {
        case kReadCapacity10:
            return readCapacity(d, command);
        case kModeSense6:
            return modeSense(d, command);
        case kModeSelect6:
            return modeSelect(d, command);
        case kRead10:
            return read10(d, command);
        case kWrite10:
            return write10(d, command);
        default:
            return checkCondition(kKeyIllegalRequest, kAscInvalidOpcode);
    }
}

// The length byte 0x0A is 10, the 12 bytes less the two of the header. Because DEXCPT starts set,
// a MODE SELECT that clears it is what modeSelect reports as exceptionsEnabled.
std::array<uint8_t, 12> factoryIePage() {
    std::array<uint8_t, 12> page{};
    page[0] = wire::scsi::kPageSavable | wire::scsi::kPageInformationalExceptions;
    page[1] = 0x0A;
    page[2] = wire::scsi::kIeDexcpt;
    return page;
}

}  // namespace kelpra::emu
