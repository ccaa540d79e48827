#include "scsi/DeviceInquiry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "lib/ByteOrder.h"
#include "lib/Trace.h"
#include "lib/TransportFailure.h"
#include "mpi/PortTable.h"
#include "scsi/Cdb.h"
#include "scsi/ModePage.h"
#include "scsi/ReadSectors.h"

namespace {

// Standard INQUIRY data.
constexpr uint32_t kInquiryType = 0;
constexpr uint8_t kTypeMask = 0x1F;
constexpr uint32_t kInquiryFlags = 7;
constexpr uint8_t kWBus32 = 0x40;
constexpr uint8_t kWBus16 = 0x20;

struct TextField {
    uint32_t offset;
    uint32_t length;
};
constexpr TextField kVendor{8, 8};
constexpr TextField kProduct{16, 14};
constexpr TextField kFirmware{32, 4};
constexpr TextField kSerial{36, 8};
constexpr TextField kFru{114, 12};
constexpr uint32_t kTextMax = 126;

// Master boot record: the partition-type byte of each of the four entries.
constexpr uint32_t kPartitionTypes[] = {450, 466, 482, 498};
constexpr uint8_t kPartitionProtectiveGpt = 0xEE;
constexpr unsigned kBootSectorBytes = 510;

constexpr int kCapacityAttempts = 3;

// RAID physical disk states that count as working.
constexpr uint32_t kDiskOnline = 0;
constexpr uint32_t kDiskInitializing = 4;

// A text from a byte range of the answer, ending at the first zero byte and never running
// past the `available` bytes the device returned. Blanks are kept.
std::string textFrom(const uint8_t* data, uint32_t available, TextField field) {
    if (field.offset >= available)
        return {};
    const uint32_t length = std::min({field.length, kTextMax, available - field.offset});
    const auto* begin = reinterpret_cast<const char*>(data + field.offset);
    return std::string(begin, strnlen(begin, length));
}

void traceSmartPage(const char* name, const uint8_t* page) {
    trace(TraceBit::kRequest, "%s->PageCode = %x\n", name, page[mode::kPage] & mode::kPageCodeMask);
    trace(TraceBit::kRequest, "%s->PageLength = %x\n", name, page[mode::kPageLength]);
    trace(TraceBit::kRequest, "%s->DExcpt = %x\n", name, (page[mode::kIeFlags] & mode::kDexcpt) != 0 ? 1 : 0);
    trace(TraceBit::kRequest, "%s->EWasc = %x\n", name, (page[mode::kIeFlags] & mode::kEwasc) != 0 ? 1 : 0);
    trace(TraceBit::kRequest, "%s->MRIE = %x\n", name, page[mode::kIeMrie] & mode::kMrieMask);
}

}  // namespace

DeviceInquiry::DeviceInquiry(int adapter, unsigned busNumber, unsigned target)
    : DirectCDB(adapter, busNumber, target), deviceID(static_cast<int32_t>(target)) {
    trace(TraceBit::kConstruct, "Constructing DeviceInquiry command, adapterID=%d, bus=%d, scsiID=%d\n", adapterID,
          static_cast<int>(bus), static_cast<int>(scsiID));
    identify();
    if (valid)
        askCapacityAndCache();
    if (deviceType == kTypeDisk && !isRaidDisk() && valid) {
        checkPartitions();
        checkNewDrive();
    }
    deviceState = stateCode();
}

DeviceInquiry::~DeviceInquiry() { trace(TraceBit::kDestruct, "Destructing DeviceInquiry command\n"); }

void DeviceInquiry::identify() {
    const uint8_t* data = inquiry();
    lastResult = getRet();
    if (!data) {
        if (lastResult.getSCSIStatus() == scsiio::kStatusBusy &&
            getLastDeviceType(adapterID, bus, scsiID) == kTypeTape) {
            deviceType = kTypeTape;
            busWidth = 32;
        }
        valid = false;
        return;
    }

    const uint32_t available = getDataReturned();
    deviceType = data[kInquiryType] & kTypeMask;
    vendor = textFrom(data, available, kVendor);
    product = textFrom(data, available, kProduct);
    firmwareLevel = textFrom(data, available, kFirmware);
    const uint8_t flags = data[kInquiryFlags];
    busWidth = (flags & kWBus32) != 0 ? 32 : (flags & kWBus16) != 0 ? 16 : 8;
    setLastDeviceType(adapterID, bus, scsiID, deviceType);

    if (deviceType != kTypeDisk) {
        valid = false;  // tape drives and enclosures are never valid
        return;
    }
    fruNumber = textFrom(data, available, kFru);
    serialNumber = textFrom(data, available, kSerial);
}

void DeviceInquiry::askCapacityAndCache() {
    for (int attempt = 1;; ++attempt) {
        valid = true;
        if (const uint8_t* answer = readCapacity())
            capacity = be::get32(answer);
        else
            valid = false;
        if (valid) {
            if (const uint8_t* page = cachePolicy())
                writeCacheEnabled = (page[mode::kCachingFlags] & mode::kWce) != 0;
            else
                valid = false;
        }
        if (valid) {
            if (const uint8_t* mask = isCachePolicyChangeable())
                cachePolicyChangeable = (mask[mode::kCachingFlags] & mode::kWce) != 0;
            else
                valid = false;
        }
        lastResult = getRet();
        // A unit attention after a reset or a media change costs one more attempt.
        if (attempt >= kCapacityAttempts || lastResult.getSCSIStatus() != scsiio::kStatusCheckCondition)
            return;
    }
}

void DeviceInquiry::checkPartitions() {
    unsigned char* sector = nullptr;
    ReadSectors read(adapterID, bus, scsiID, 0, kBootSectorBytes, &sector);
    lastResult = read.getResult();
    // A sector that could not be buffered says nothing about partitions: the device would
    // show none, and a creation over it would lose the protective-GPT flag.
    if (lastResult.GetReturnCode() == RetCode::kNoMemory)
        throw std::bad_alloc();
    // A sector that could not be read stays zero-filled, so no entry shows a type. Asking
    // read.isOK() again would judge (and trace) the read a second time.
    if (sector) {
        for (uint32_t offset : kPartitionTypes) {
            if (sector[offset] != 0)
                osPartition = true;
            if (sector[offset] == kPartitionProtectiveGpt)
                gptPartition = true;
        }
    }
    delete[] sector;
}

void DeviceInquiry::checkNewDrive() {
    const std::string known = getKnownSerial(adapterID, bus, scsiID);
    if (serialNumber == known)
        return;
    const uint32_t pfa = getPfaFlag(adapterID, bus, scsiID);
    setKnownSerial(adapterID, bus, scsiID, serialNumber);
    setPfaFlag(adapterID, bus, scsiID, 0);
    setUpSmart();
    // Reporting that could not be set up for a transport failure is set up by the next read:
    // the disk stays new until then. This read answers the failure, since a trip the disk
    // predicts would go unseen.
    if (lastResult.GetIOCTLReturnCode() != 0) {
        setKnownSerial(adapterID, bus, scsiID, known);
        setPfaFlag(adapterID, bus, scsiID, pfa);
    }
}

void DeviceInquiry::setUpSmart() {
    const uint8_t* current = getSmartData();
    lastResult = getRet();
    if (!current)
        return;
    if (traceOn(TraceBit::kRequest)) {
        traceSmartPage("pSmartPage", current);
        trace(TraceBit::kRequest, "Output buffer:\n");
        traceBufferLines(TraceBit::kRequest);
    }

    uint8_t page[cdb::kSmartModeLength];
    std::memcpy(page, current, sizeof page);
    mode::clearForSelect(page);
    page[mode::kIeFlags] &= static_cast<uint8_t>(~mode::kDexcpt);
    page[mode::kIeMrie] = static_cast<uint8_t>((page[mode::kIeMrie] & ~0x09) | mode::kMrieReportOnRequest);
    if (traceOn(TraceBit::kRequest))
        traceSmartPage("pSmartPagetmp", page);
    // A drive already set up (by an earlier process, or by itself) gets no write: a command
    // that only reads changes no device.
    if (page[mode::kIeFlags] == current[mode::kIeFlags] && page[mode::kIeMrie] == current[mode::kIeMrie])
        return;

    setSmartData(page);
    lastResult = getRet();
    // A MODE SELECT is sent once whatever happens; its failure is the read's all the same.
    if (lastResult.GetIOCTLReturnCode() != 0)
        noteTransportFailure(adapterID, getPortNumber(adapterID), "MODE SELECT", objectName(),
                             static_cast<uint32_t>(lastResult.GetIOCTLReturnCode()));
    trace(TraceBit::kReply, "ret.iReturnCode = %d \n", lastResult.GetReturnCode());
    trace(TraceBit::kReply, "ret.iAPIReturnCode = %d \n", lastResult.GetAPIReturnCode());
    trace(TraceBit::kReply, "ret.iIOCTLReturnCode = %d \n", lastResult.GetIOCTLReturnCode());
    trace(TraceBit::kReply, "ret.iIOCStatus = %d \n", lastResult.getIOCStatus());
    trace(TraceBit::kReply, "ret.ulIOCLogInfo = %d \n", static_cast<int>(lastResult.getIOCLogInfo()));
    trace(TraceBit::kReply, "ret.iSCSIState = %d \n", lastResult.getSCSIState());
    trace(TraceBit::kReply, "ret.iSCSIStatus = %d \n", lastResult.getSCSIStatus());
    trace(TraceBit::kReply, "ret.iSenseDataErrorCode = %d \n", lastResult.getSenseDataError());
    trace(TraceBit::kReply, "ret.iSenseKey = %d \n", lastResult.getSenseKey());
    trace(TraceBit::kReply, "ret.iSenseCode = %d \n", lastResult.getSenseCode());
}

int32_t DeviceInquiry::stateCode() const {
    const bool working = physDiskState == kDiskOnline || physDiskState == kDiskInitializing;
    if (isHotSpare())
        return valid && working ? kStateHotSpare : kStateFailedHotSpare;
    if (isRaidMember())
        return valid && working ? kStateMember : kStateFailed;
    return valid ? kStateOrdinary : kStateFailed;
}

int32_t DeviceInquiry::getWriteCacheValue() const {
    if (!cachePolicyChangeable)
        return 2;
    return writeCacheEnabled ? 4 : 0;
}

bool DeviceInquiry::getPfaError() const {
    if (isRaidDisk())
        return smartCount >= 1;
    return getPfaFlag(adapterID, bus, scsiID) == 1;
}
