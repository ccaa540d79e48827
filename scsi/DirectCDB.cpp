/*
 * Sends single SCSI commands to one device and turns each outcome into a data pointer or a yes or
 * no. The constructor learns from the controller's configuration pages whether the device is a
 * RAID disk, and that role later picks pass-through or plain SCSI I/O. Each command method fills
 * an Operation for send(), which builds the frame, runs execute() and clears read data the device
 * did not deliver. execute() decodes status and sense into the inherited result, which isOK()
 * judges, so both describe the last command only.
 */
#include "scsi/DirectCDB.h"

#include <algorithm>
#include <cstring>

#include "lib/ByteOrder.h"
#include "lib/DeviceTables.h"
#include "lib/Trace.h"
#include "mpi/IOCPage3.h"
#include "mpi/MpiWire.h"
#include "mpi/RaidPhysicalDiskPage0.h"
#include "scsi/Cdb.h"
#include "scsi/SenseLayout.h"

namespace {

using mpi::kIOCStatusDataOverrun;
using mpi::kIOCStatusDataUnderrun;
using mpi::kIOCStatusSuccess;

// Most commands name 255 bytes in the frame's DataLength, whatever the transport moves.
constexpr uint32_t kDefaultDataLength = 255;
// INQUIRY byte 7, CmdQue.
constexpr uint32_t kInquiryFlags = 7;
constexpr uint8_t kCmdQue = 0x02;

constexpr uint32_t kRequestDumpLength = 64;
constexpr uint32_t kOutputDumpLength = 128;
constexpr const char* kRule = "=================================================================";

}  // namespace

// One command as send() needs it. The length the transport moves and the length named in the frame
// are kept apart because they can differ: READ CAPACITY moves 8 bytes but names 255.
struct DirectCDB::Operation {
    const char* name;  // as the trace lines show it
    const char* command;  // the SCSI command, as a failure note names it
    bool write;
    uint32_t transportLength;
    cdb::Block block;
    uint32_t dataLength;
    uint32_t control;
    bool byTarget;  // addressed by target id even for a RAID disk
};

DirectCDB::DirectCDB(int adapter, unsigned busNumber, unsigned target)
    : Win32MPICommand(adapter), bus(busNumber), scsiID(target) {
    trace(TraceBit::kConstruct, "Constructing DirectCDB command, adapterID=%d, bus=%d, scsiID=%d\n", adapterID,
          static_cast<int>(bus), static_cast<int>(scsiID));
    // The role is looked up once per object, so a disk that joins or leaves the RAID configuration
    // later is still addressed by the role found here.
    findRaidRole();
}

DirectCDB::~DirectCDB() { trace(TraceBit::kDestruct, "Destructing DirectCDB command\n"); }

void DirectCDB::findRaidRole() {
    IOCPage3 page3(adapterID);
    // Without the page (or the disk's page) the device's address is unknown: a member is
    // reached by its physical disk number, anything else by its target id. A transport
    // failure says nothing about the role, so no command is sent on a guess.
    if (page3.getRet().GetIOCTLReturnCode() != 0) {
        roleLookup = page3.getRet();
        return;
    }
    // A page that arrived but is not OK leaves the ordinary role, and commands then go by bus and
    // target id.
    if (!page3.isOK())
        return;
    for (uint16_t i = 0; i < page3.listedPhysDisks(); ++i) {
        if (page3.getPhysDiskID(i) != scsiID || page3.getPhysDiskBus(i) != bus)
            continue;
        physDiskNum = page3.getPhysDiskNum(i);
        RaidPhysicalDiskPage0 disk(adapterID, physDiskNum);
        // A listed disk whose own page fails in transport still gets a role below, but roleLookup
        // then stops every command in send().
        if (disk.getRet().GetIOCTLReturnCode() != 0)
            roleLookup = disk.getRet();
        physDiskState = disk.getState();
        smartCount = disk.getSmartCount();
        raidRole = disk.getHotSparePool() != 0 ? kRoleHotSpare : kRoleMember;
    }
}

Ret DirectCDB::execute() {
    // The object is reused for several commands, so sense from an earlier one must not survive
    // into this one.
    std::memset(sense, 0, sizeof sense);
    senseValid = false;

    // The firmware completes a command that succeeded in full without a reply frame: the
    // reply area then comes back exactly as the request left it.
    uint8_t sent[scsiio::kReplyAreaSize];
    std::memcpy(sent, getReply(), sizeof sent);
    Win32MPICommand::execute();
    const uint8_t* reply = getReply();
    // A failed driver call counts as a posted reply even when the area is unchanged, so it cannot
    // take the success path below.
    replyFramePosted = result.GetIOCTLReturnCode() != 0 || std::memcmp(reply, sent, sizeof sent) != 0;
    if (!replyFramePosted) {
        result.SetReturnCode(RetCode::kSuccess);
        result.setIOCStatus(kIOCStatusSuccess);
        result.setIOCLogInfo(0);
        result.setSCSIState(0);
        result.setSCSIStatus(scsiio::kStatusGood);
        return result;
    }

    const uint8_t status = reply[scsiio::kReplySCSIStatus];
    result.setSCSIState(reply[scsiio::kReplySCSIState]);
    result.setSCSIStatus(status);
    result.setIOCStatus(le::get16(reply + scsiio::kReplyIOCStatus));

    const uint32_t senseCount = le::get32(reply + scsiio::kReplySenseCount);
    // Sense bytes count only with CHECK CONDITION, and at most the 32 the reply area has room for:
    // a count of 18 lays out 18 bytes, a count of 96 only 32.
    if (senseCount != 0 && status == scsiio::kStatusCheckCondition) {
        senseValid = true;
        layOutSense(reply + scsiio::kReplySense, std::min(senseCount, scsiio::kReplySenseMax), sense);
        result.setSenseDataError(sense[scsiio::kSenseErrorCode] & 0x7F);
        result.setSenseKey(sense[scsiio::kSenseKey] & 0x0F);
        result.setSenseCode(sense[scsiio::kSenseCode]);
        result.setSenseCodeQualifier(sense[scsiio::kSenseExtendedCode]);
    }
    return result;
}

bool DirectCDB::isOK() const {
    const int32_t state = result.getSCSIState();
    const int32_t status = result.getSCSIStatus();
    const int32_t iocStatus = result.getIOCStatus();
    // An underrun passes because a short answer is expected: READ CAPACITY names 255 bytes in the
    // frame and gets 8. A rejected queue tag passes too, provided the SCSI status and IOCStatus
    // are acceptable.
    const bool ok =
        result.GetIOCTLReturnCode() == 0 && (state == 0 || state == scsiio::kStateQueueTagRejected) &&
        (status == scsiio::kStatusGood || status == scsiio::kStatusIntermediate) &&
        (iocStatus == kIOCStatusSuccess || iocStatus == kIOCStatusDataOverrun || iocStatus == kIOCStatusDataUnderrun);
    if (ok) {
        trace(TraceBit::kReply, "Command is OK\n");
        return true;
    }
    if (!traceOn(TraceBit::kReply))
        return false;
    trace(TraceBit::kReply, "Output buffer:\n");
    traceBufferLines(TraceBit::kReply);
    trace(TraceBit::kReply, "for device = %d\n", static_cast<int>(scsiID));
    trace(TraceBit::kReply, "%s\n", kRule);
    trace(TraceBit::kReply, "errorReplyMessage->SCSIState = 0x%x\n", static_cast<unsigned>(state));
    trace(TraceBit::kReply, "errorReplyMessage->SCSIStatus = 0x%x\n", static_cast<unsigned>(status));
    trace(TraceBit::kReply, "errorReplyMessage->IOCStatusLow = 0x%x\n", static_cast<unsigned>(iocStatus));
    if (senseValid) {
        trace(TraceBit::kReply, "ErrorCode = 0x%x\n", static_cast<unsigned>(sense[scsiio::kSenseErrorCode] & 0x7F));
        trace(TraceBit::kReply, "SenseKey = 0x%x\n", static_cast<unsigned>(sense[scsiio::kSenseKey] & 0x0F));
        trace(TraceBit::kReply, "SenseCode = 0x%x\n", static_cast<unsigned>(sense[scsiio::kSenseCode]));
        trace(TraceBit::kReply, "ExtendedSenseCode = 0x%x\n", static_cast<unsigned>(sense[scsiio::kSenseExtendedCode]));
    }
    return false;
}

// Each group of four bytes is printed highest offset first, so it reads as a little-endian 32-bit
// value: bytes 01 02 03 04 appear as 04030201.
void DirectCDB::traceBufferLines(uint32_t bits) const {
    const uint8_t* p = buffer.get();
    for (uint32_t offset = 0; offset < kOutputDumpLength; offset += 4)
        trace(bits, "Buffer[%x] - %02x%02x%02x%02x\n", offset, p[offset + 3], p[offset + 2], p[offset + 1], p[offset]);
}

std::string DirectCDB::objectName() const {
    return "device " + std::to_string(adapterID) + ":" + std::to_string(bus) + ":" + std::to_string(scsiID);
}

// Common path of all the commands. Returns the data area of a read that passed isOK(), and null
// for a failed read, for every write and after a failed role lookup, so write callers ask isOK()
// themselves. For a write, `dataOut` must hold transportLength bytes; for a read it is not used.
uint8_t* DirectCDB::send(const Operation& operation, const uint8_t* dataOut) {
    if (roleLookup.GetIOCTLReturnCode() != 0) {
        result = roleLookup;
        dataReturned = 0;
        return nullptr;
    }
    describeRequest(operation.command, operation.write ? Effect::kChangesDevice : Effect::kReads);
    if (operation.write)
        setDataOutLength(operation.transportLength);
    else
        setDataInLength(operation.transportLength);
    buildHeader(operation.write ? 1 : 0);

    uint8_t* frame = getRequest();
    // The pass-through addresses by physical disk number alone, so no bus is set. Sector transfers
    // set byTarget and go to the target id even on a RAID disk.
    if (isRaidDisk() && !operation.byTarget) {
        frame[scsiio::kTargetID] = static_cast<uint8_t>(physDiskNum);
        frame[scsiio::kFunction] = scsiio::kFunctionRaidPassThrough;
    } else {
        frame[scsiio::kTargetID] = static_cast<uint8_t>(scsiID);
        frame[scsiio::kBus] = static_cast<uint8_t>(bus);
        frame[scsiio::kFunction] = scsiio::kFunctionScsiIo;
    }
    frame[scsiio::kCdbLength] = operation.block.length;
    le::put32(scsiio::kContextDirectCdb, frame + scsiio::kMsgContext);
    le::put32(operation.control, frame + scsiio::kControl);
    std::memcpy(frame + scsiio::kCdb, operation.block.bytes.data(), scsiio::kCdbSize);
    le::put32(operation.dataLength, frame + scsiio::kDataLength);
    if (operation.write)
        std::memcpy(getDataOut(), dataOut, operation.transportLength);

    trace(TraceBit::kRequest, "Request buffer (%s)\n", operation.name);
    traceWords(TraceBit::kRequest, buffer.get(), kRequestDumpLength);
    execute();
    trace(TraceBit::kReply, "Return code for %s command\n", operation.name);

    if (operation.write) {
        dataReturned = 0;
        return nullptr;
    }
    // The data is the whole data-in area of the operation; only an underrun frame says that
    // the device moved less, and the bytes past its count read as absent.
    dataReturned = operation.transportLength;
    // An INQUIRY of 164 bytes with a transfer count of 36 gives dataReturned 36, and bytes 36 to
    // 163 are cleared. The min() keeps a larger count from wrapping the length of that clear.
    if (replyFramePosted && result.getIOCStatus() == kIOCStatusDataUnderrun)
        dataReturned = std::min(le::get32(getReply() + scsiio::kReplyTransferCount), operation.transportLength);
    std::memset(getDataIn() + dataReturned, 0, operation.transportLength - dataReturned);
    return isOK() ? getDataIn() : nullptr;
}

// The queue tag follows the table entry for this device: unless it is 1, the command goes
// untagged. A successful answer updates the entry from CmdQue, so a byte 7 of 0x02 makes the next
// INQUIRY tagged.
uint8_t* DirectCDB::inquiry() {
    const bool tagged = getTaggedQueuing(adapterID, bus, scsiID) == 1;
    const Operation operation{"inquiry", "INQUIRY",
                              false,
                              cdb::kInquiryLength,
                              cdb::inquiry(),
                              kDefaultDataLength,
                              tagged ? scsiio::kControlRead : scsiio::kControlReadUntagged,
                              false};
    uint8_t* data = send(operation, nullptr);
    if (data)
        setTaggedQueuing(adapterID, bus, scsiID, (data[kInquiryFlags] & kCmdQue) != 0 ? 1 : 0);
    return data;
}

uint8_t* DirectCDB::readCapacity() {
    return send({"readCapacity", "READ CAPACITY", false, cdb::kReadCapacityLength, cdb::readCapacity(), kDefaultDataLength,
                 scsiio::kControlRead, false},
                nullptr);
}

uint8_t* DirectCDB::cachePolicy() {
    return send(
        {"cachePolicy", "MODE SENSE", false, cdb::kCachingModeLength, cdb::modeSense(cdb::kPageCaching, cdb::kCachingModeLength),
         kDefaultDataLength, scsiio::kControlRead, false},
        nullptr);
}

// Asks for the page's changeable mask instead of its current values: a 1 bit in the answer marks a
// bit that MODE SELECT may change.
uint8_t* DirectCDB::isCachePolicyChangeable() {
    return send({"isCachePolicyChangeable", "MODE SENSE", false, cdb::kCachingModeLength,
                 cdb::modeSense(cdb::kPageControlChangeable | cdb::kPageCaching, cdb::kCachingModeLength),
                 kDefaultDataLength, scsiio::kControlRead, false},
                nullptr);
}

uint8_t* DirectCDB::getSmartData() {
    return send({"getSmartData", "MODE SENSE", false, cdb::kSmartModeLength,
                 cdb::modeSense(cdb::kPageInformationalExceptions, cdb::kSmartModeLength), kDefaultDataLength,
                 scsiio::kControlRead, false},
                nullptr);
}

// The frame names exactly the 512 bytes moved, not the default 255. The 16-bit block number limits
// reads to blocks 0 to 65535, the first 32 MiB.
uint8_t* DirectCDB::readSector(uint16_t lba) {
    return send({"readSector", "READ", false, cdb::kSectorSize, cdb::sectorTransfer(cdb::kRead10, lba), cdb::kSectorSize,
                 scsiio::kControlRead, true},
                nullptr);
}

bool DirectCDB::writeSector(uint16_t lba, const uint8_t* data) {
    send({"writeSector", "WRITE", true, cdb::kSectorSize, cdb::sectorTransfer(cdb::kWrite10, lba), cdb::kSectorSize,
          scsiio::kControlWrite, true},
         data);
    return isOK();
}

// Asks the device to save the page too, so the new policy outlives a power cycle. `modeData` is
// the whole 32 bytes, header and block descriptor included, with the PS bit clear.
bool DirectCDB::changeCachePolicy(const uint8_t* modeData) {
    send({"changeCachePolicy", "MODE SELECT", true, cdb::kCachingModeLength,
          cdb::modeSelect(cdb::kSelectPageFormat | cdb::kSelectSavePages, cdb::kCachingModeLength), kDefaultDataLength,
          scsiio::kControlWrite, false},
         modeData);
    return isOK();
}

// Unlike changeCachePolicy(), this does not ask for the page to be saved, so it changes the
// current values only.
bool DirectCDB::setSmartData(const uint8_t* modeData) {
    send({"setSmartData", "MODE SELECT", true, cdb::kSmartModeLength, cdb::modeSelect(cdb::kSelectPageFormat, cdb::kSmartModeLength),
          kDefaultDataLength, scsiio::kControlWrite, false},
         modeData);
    return isOK();
}
