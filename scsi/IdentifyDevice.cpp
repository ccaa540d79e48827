/*
 * Switches a drive slot's identify request on or off with a read followed by a write. Both
 * requests share one buffer and one frame layout, so the slot status is kept in a member between
 * them. A failed read ends the sequence before anything is written.
 */
#include "scsi/IdentifyDevice.h"

#include "lib/ByteOrder.h"
#include "lib/Trace.h"

namespace {

constexpr uint32_t kDumpLength = 128;

}  // namespace

IdentifyDevice::IdentifyDevice(int adapter, int channel, int device)
    : Win32MPICommand(adapter), channelID(channel), deviceID(device) {
    trace(TraceBit::kConstruct, "Constructing IdentifyDevice command, adapterID=%d, channelID=%d, deviceID=%d\n",
          adapterID, channelID, deviceID);
}

IdentifyDevice::~IdentifyDevice() { trace(TraceBit::kDestruct, "Destructing IdentifyDevice command\n"); }

// Fills the fields both requests share; a status write adds its slot status afterwards.
void IdentifyDevice::buildFrame(uint8_t action) {
    uint8_t* frame = getRequest();
    frame[scsiio::kSepTargetID] = static_cast<uint8_t>(deviceID);
    frame[scsiio::kSepBus] = static_cast<uint8_t>(channelID);
    frame[scsiio::kSepChainOffset] = 0;
    frame[scsiio::kSepFunction] = scsiio::kFunctionSep;
    frame[scsiio::kSepAction] = action;
}

void IdentifyDevice::readStatus() {
    setDataInLength(scsiio::kSepReadDataLength);
    buildHeader(0);
    buildFrame(scsiio::kSepActionReadStatus);
    describeRequest("enclosure status read", Effect::kChangesDevice);
    execute();
    trace(TraceBit::kResult, "Result of header retrieval = %d\n", result.GetReturnCode());
    // After a failed read slotStatus keeps its former value, so check isOK() before using it.
    if (isOK())
        slotStatus = le::get32(getReply() + scsiio::kSepReplySlotStatus);
}

Ret IdentifyDevice::identify(bool on) {
    readStatus();
    if (!isOK())
        return result;

    setDataOutLength(scsiio::kSepWriteDataLength);
    buildHeader(1);
    buildFrame(scsiio::kSepActionWriteStatus);
    describeRequest("enclosure status write", Effect::kChangesDevice);
    // The write carries the whole 32-bit status, so the other bits must come from the read. With
    // 0x00000001 read, on sends 0x00020001 and off sends 0x00000001.
    const uint32_t status =
        on ? (slotStatus | scsiio::kSlotIdentifyRequest) : (slotStatus & ~scsiio::kSlotIdentifyRequest);
    le::put32(status, getRequest() + scsiio::kSepSlotStatus);

    trace(TraceBit::kRequest, "Input buffer\n");
    traceWords(TraceBit::kRequest, buffer.get(), kDumpLength);
    execute();
    trace(TraceBit::kResult, "Result of setEnclosureInfo retrieval = %d\n", result.GetReturnCode());
    if (isOK() && traceOn(TraceBit::kReply)) {
        trace(TraceBit::kReply, "Output buffer\n");
        traceWords(TraceBit::kReply, buffer.get(), kDumpLength);
    }
    return result;
}
