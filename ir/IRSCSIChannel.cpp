/*
 * Builds a channel node from SCSI port page 1 and answers requests to change its id or speed with
 * success, without storing them. Construction normally goes through build, which reads the page;
 * the constructor reads nothing and passes its arguments to the base class.
 */
#include "ir/IRSCSIChannel.h"

#include "lib/Trace.h"
#include "model/Adapter.h"
#include "mpi/SCSIPortPage1.h"

namespace {

constexpr int32_t kUnknownSpeed = -1;

}  // namespace

IRSCSIChannel::IRSCSIChannel(Adapter* adapter_, int32_t channelID_, int32_t initiatorID_, int32_t transferSpeed_)
    : SCSIChannel(adapter_, channelID_, initiatorID_, transferSpeed_) {
    trace(TraceBit::kConstruct, "Constructing IRSCSIChannel\n");
}

IRSCSIChannel::~IRSCSIChannel() { trace(TraceBit::kDestruct, "Destructing IRSCSIChannel\n"); }

IRSCSIChannel* IRSCSIChannel::build(Adapter* adapter, int channelID) {
    const SCSIPortPage1 page(adapter->getControllerID(), channelID);
    // The SCSI id below is taken only from a page that was read, so a failed read creates no node.
    // On success the caller receives a new object and must take charge of it.
    if (!page.isOK())
        return nullptr;
    trace(TraceBit::kNew, "new IRSCSIChannel\n");
    return new IRSCSIChannel(adapter, channelID, page.getPortSCSIID(), kUnknownSpeed);
}

bool IRSCSIChannel::isA(const char* className) const {
    return isClassName(className, "IRSCSIChannel") || SCSIChannel::isA(className);
}

const char* IRSCSIChannel::getClassName() const { return "IRSCSIChannel"; }

Ret IRSCSIChannel::setInitiatorID(int) {
    traceAlways("IRSCSIChannel::setInitiatorID()\n");
    return Ret(RetCode::kSuccess);
}

Ret IRSCSIChannel::setTransferSpeed(int) {
    traceAlways("IRSCSIChannel::setTransferSpeed()\n");
    return Ret(RetCode::kSuccess);
}
