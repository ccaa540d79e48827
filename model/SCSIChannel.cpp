/*
 * Adds the two bus figures initiatorID and transferSpeed to what Channel keeps and writes. They
 * are set by the constructor and reach the document through writeAttributes; both setters here
 * answer kNotSupported and leave them as they are.
 */
#include "model/SCSIChannel.h"

#include "lib/Trace.h"
#include "model/XMLWriter.h"

SCSIChannel::SCSIChannel(Adapter* adapter_, int32_t channelID_, int32_t initiatorID_, int32_t transferSpeed_)
    : Channel(adapter_, channelID_), initiatorID(initiatorID_), transferSpeed(transferSpeed_) {
    trace(TraceBit::kConstruct, "Constructing SCSIChannel\n");
}

SCSIChannel::~SCSIChannel() { trace(TraceBit::kDestruct, "Destructing SCSIChannel\n"); }

bool SCSIChannel::isA(const char* className) const {
    return isClassName(className, "SCSIChannel") || Channel::isA(className);
}

void SCSIChannel::writeAttributes(XMLWriter& writer) {
    // The base goes first, so Channel's attributes precede these three in the fixed order.
    Channel::writeAttributes(writer);
    writer.addAttribute("type", "scsi");
    writer.addAttribute("initiatorID", initiatorID);
    writer.addAttribute("transferSpeed", transferSpeed);
}

const char* SCSIChannel::getClassName() const { return "SCSIChannel"; }

// Differs from the class name; the attribute type="scsi" tells the kind of channel.
const char* SCSIChannel::getElementName() const { return "Channel"; }

Ret SCSIChannel::setInitiatorID(int) { return Ret(RetCode::kNotSupported); }
Ret SCSIChannel::setTransferSpeed(int) { return Ret(RetCode::kNotSupported); }
