#include "mpi/RaidAction.h"

#include <cstring>

#include "lib/ByteOrder.h"
#include "lib/Trace.h"
#include "mpi/MpiWire.h"
#include "mpi/RaidActionWire.h"

using namespace raidaction;

namespace {

constexpr int kDirectionWrite = 1;
constexpr int kDirectionNone = 5;  // flags 0, data length dataInLength

}  // namespace

// One row of the action table: the name the trace lines show, the action code, the
// direction, and the dump heading of the actions that carry a page.
struct RaidAction::Action {
    const char* name;
    uint8_t code;
    int direction = kDirectionNone;
    const char* inputHeading = nullptr;
    // The status and the indicator only read: sent again after a transport failure, and the
    // operation's page copies stay.
    bool reads = false;
};

namespace {

using Action = RaidAction::Action;

constexpr Action kGetVolumeStatus{"getVolumeStatus", kStatus, kDirectionNone, nullptr, true};
constexpr Action kGetIndicatorStruct{"getIndicatorStruct", kIndicatorStruct, kDirectionNone, nullptr, true};
constexpr Action kCreateVolumeAction{"createVolume", kCreateVolume, kDirectionWrite, "Input buffer for createVolume\n"};
constexpr Action kDeleteVolumeAction{"deleteVolume", kDeleteVolume};
constexpr Action kDisableVolumeAction{"disableVolume", kDisableVolume};
constexpr Action kEnableVolumeAction{"enableVolume", kEnableVolume};
constexpr Action kQuiesceInternalIOAction{"quiesceInternalIO", kQuiesceInternalIO};
constexpr Action kEnableInternalIOAction{"enableInternalIO", kEnableInternalIO};
constexpr Action kChangeVolumeSettingsAction{"changeVolumeSettings", kChangeVolumeSettings};
constexpr Action kSetPhysicalDiskOffline{"setPhysicalDiskOffline", kPhysDiskOffline};
constexpr Action kSetPhysicalDiskOnline{"setPhysicalDiskOnline", kPhysDiskOnline};
constexpr Action kChangePhysicalDiskSettings{"changePhysicalDiskSettings", kChangePhysDiskSettings};
constexpr Action kCreatePhysicalDisk{"createPhysicalDisk", kCreatePhysDisk, kDirectionWrite, "Input buffer\n"};
constexpr Action kDeletePhysicalDisk{"deletePhysicalDisk", kDeletePhysDisk};
constexpr Action kFailPhysicalDisk{"failPhysicalDisk", kFailPhysDisk};

}  // namespace

// Unlike the page commands, construction sends nothing; a request goes out only when an action
// method is called.
RaidAction::RaidAction(int adapter) : Win32MPICommand(adapter), adapterNumber(adapter) {
    trace(TraceBit::kConstruct, "Constructing RaidAction command, adapterID=%d\n", adapter);
}

RaidAction::~RaidAction() { trace(TraceBit::kDestruct, "Destructing RaidAction command\n"); }

uint16_t RaidAction::getRequestLength() const { return kRequestWords; }

bool RaidAction::send(const Action& action, Target target, uint32_t actionDataWord, const uint8_t* data,
                      uint32_t dataLength) {
    if (action.direction == kDirectionWrite)
        setDataOutLength(dataLength);
    buildHeader(action.direction);
    uint8_t* frame = getRequest();
    frame[kFrameAction] = action.code;
    frame[mpi::kFrameChainOffset] = 0;
    frame[mpi::kFrameFunction] = mpi::kFunctionRaidAction;
    frame[kFrameVolumeID] = target.targetID;
    frame[kFrameVolumeBus] = target.bus;
    frame[kFramePhysDiskNum] = target.physDiskNum;
    frame[mpi::kFrameMsgFlags] = 0;
    le::put32(mpi::kContextRaidAction, frame + mpi::kFrameMsgContext);
    le::put32(actionDataWord, frame + kFrameActionDataWord);
    if (data != nullptr)
        std::memcpy(getDataOut(), data, dataLength);
    if (action.inputHeading != nullptr && traceOn(TraceBit::kRequest)) {
        trace(TraceBit::kRequest, "%s", action.inputHeading);
        traceWords(TraceBit::kRequest, getInputBuffer(), 128);
    }
    describeRequest("RAID action", action.reads ? Effect::kReads : Effect::kChangesConfiguration);
    execute();
    trace(TraceBit::kResult, "Result of RaidAction.%s = %d\n", action.name, result.GetIOCTLReturnCode());
    if (!isOK())
        return false;
    if (traceOn(TraceBit::kReply)) {
        const uint8_t* reply = getReply();
        trace(TraceBit::kReply, "ActionStatus = %d\n", le::get16(reply + kReplyActionStatus));
        trace(TraceBit::kReply, "IOCStatus = %d\n", le::get16(reply + mpi::kReplyIOCStatus));
        trace(TraceBit::kReply, "VolumeStatus = %#lx\n",
              static_cast<unsigned long>(le::get32(reply + kReplyVolumeStatus)));
    }
    return true;
}

Ret RaidAction::getVolumeStatus(uint8_t bus, uint8_t targetID, uint32_t& status) {
    // On failure status keeps the caller's value, so the returned Ret must be checked first.
    if (send(kGetVolumeStatus, {bus, targetID, 0}, 0))
        status = le::get32(getReply() + kReplyVolumeStatus);
    return result;
}

Ret RaidAction::getIndicatorStruct(uint8_t bus, uint8_t targetID, uint32_t* indicator) {
    // The action is sent even when indicator is null; only the copying of the reply is then left
    // out. Otherwise the caller provides room for four words, taken from byte offsets 0, 4, 8 and
    // 12 of the action data.
    if (send(kGetIndicatorStruct, {bus, targetID, 0}, 0) && indicator != nullptr) {
        for (uint32_t i = 0; i < 4; ++i) indicator[i] = le::get32(getReply() + kReplyActionData + 4 * i);
    }
    return result;
}

Ret RaidAction::createVolume(uint8_t bus, uint8_t targetID, const uint8_t* volumePage, bool flag) {
    // Refusals are returned directly, without a request, and leave result as the previous action
    // set it.
    if (volumePage == nullptr)
        return Ret(RetCode::kBadRequest);
    // The image's own disk count sets its length, so volumePage must really hold that many member
    // entries. In a 1024-byte buffer, 36 bytes before the frame and 20 bytes of frame leave 968
    // for the image; a longer one is refused, not cut.
    const uint32_t length = kVolumeImageFixed + kVolumeImageMemberSize * volumePage[kVolumeImageNumPhysDisks];
    // The image follows the 20-byte frame in the buffer.
    if (length > kBufferSize - 36 - 4u * kRequestWords)
        return Ret(RetCode::kBadRequest);
    // The flag travels in the action data word, not in the image.
    send(kCreateVolumeAction, {bus, targetID, 0}, flag ? kCreateVolumeFlagData : 0, volumePage, length);
    return result;
}

Ret RaidAction::deleteVolume(uint8_t bus, uint8_t targetID) {
    // The data word is a fixed constant here, so callers have no choice in how the volume is
    // deleted.
    send(kDeleteVolumeAction, {bus, targetID, 0}, kDeleteVolumeData);
    return result;
}

Ret RaidAction::disableVolume(uint8_t bus, uint8_t targetID) {
    send(kDisableVolumeAction, {bus, targetID, 0}, 0);
    return result;
}

Ret RaidAction::enableVolume(uint8_t bus, uint8_t targetID) {
    send(kEnableVolumeAction, {bus, targetID, 0}, 0);
    return result;
}

Ret RaidAction::quiesceInternalIO(uint8_t physDiskNum) {
    // Internal I/O is addressed by physical disk number, not by volume, hence the zero bus and
    // target ID.
    send(kQuiesceInternalIOAction, {0, 0, physDiskNum}, 0);
    return result;
}

Ret RaidAction::enableInternalIO(uint8_t physDiskNum) {
    send(kEnableInternalIOAction, {0, 0, physDiskNum}, 0);
    return result;
}

Ret RaidAction::changeVolumeSettings(uint8_t bus, uint8_t targetID, uint32_t settings) {
    // The settings word is passed on unchecked and replaces no single bits here, so the caller
    // supplies the complete value.
    send(kChangeVolumeSettingsAction, {bus, targetID, 0}, settings);
    return result;
}

Ret RaidAction::setPhysicalDiskOffline(uint8_t physDiskNum) {
    send(kSetPhysicalDiskOffline, {0, 0, physDiskNum}, 0);
    return result;
}

Ret RaidAction::setPhysicalDiskOnline(uint8_t physDiskNum) {
    send(kSetPhysicalDiskOnline, {0, 0, physDiskNum}, 0);
    return result;
}

Ret RaidAction::changePhysicalDiskSettings(uint8_t physDiskNum, uint32_t settings) {
    // As with volumes, the whole settings word comes from the caller, but the target is a disk
    // number.
    send(kChangePhysicalDiskSettings, {0, 0, physDiskNum}, settings);
    return result;
}

Ret RaidAction::createPhysicalDisk(const uint8_t* diskPage, uint8_t& newDiskNum) {
    if (diskPage == nullptr)
        return Ret(RetCode::kBadRequest);
    // The target is all zero because the disk has no number yet; the controller reports it in the
    // reply. The image has a fixed size, so diskPage must provide kPhysDiskImageSize bytes.
    if (!send(kCreatePhysicalDisk, {}, 0, diskPage, kPhysDiskImageSize))
        return result;
    // The number is the first byte of the action data. After a failure newDiskNum is not touched
    // and must not be used.
    newDiskNum = getReply()[kReplyActionData];
    if (traceOn(TraceBit::kReply)) {
        trace(TraceBit::kReply, "Reply buffer, createPhysicalDisk\n");
        traceWords(TraceBit::kReply, getReply(), 128);
    }
    return result;
}

Ret RaidAction::deletePhysicalDisk(uint8_t physDiskNum) {
    send(kDeletePhysicalDisk, {0, 0, physDiskNum}, 0);
    return result;
}

Ret RaidAction::failPhysicalDisk(uint8_t physDiskNum) {
    // Failing a disk has its own action code, separate from the one setPhysicalDiskOffline sends,
    // so the two are not interchangeable.
    send(kFailPhysicalDisk, {0, 0, physDiskNum}, 0);
    return result;
}
