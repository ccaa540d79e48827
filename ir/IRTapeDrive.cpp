/*
 * Builds a tape drive node from its inquiry and adds the inquiry's SCSI status to the attributes
 * it writes.
 */
#include "ir/IRTapeDrive.h"

#include "model/XMLWriter.h"
#include "scsi/DeviceInquiry.h"

// The inquiry must have run already: its status is taken once here and not refreshed by this
// class, so it describes the drive as it was then.
IRTapeDrive::IRTapeDrive(Adapter* adapter_, Channel* channel_, const DeviceInquiry& inquiry)
    : TapeDrive(adapter_, channel_, inquiry.getDeviceID(), inquiry.getVendor().c_str(), inquiry.getProduct().c_str(),
                inquiry.getSerialNumber().c_str(), inquiry.getFirmwareLevel().c_str(), inquiry.getFruNumber().c_str()),
      scsiStatus(inquiry.getResult().getSCSIStatus()) {}

bool IRTapeDrive::isA(const char* className) const {
    return isClassName(className, "IRTapeDrive") || TapeDrive::isA(className);
}

void IRTapeDrive::writeAttributes(XMLWriter& writer) {
    TapeDrive::writeAttributes(writer);
    writer.addAttribute("scsiStatus", static_cast<int>(scsiStatus));
}

const char* IRTapeDrive::getClassName() const { return "IRTapeDrive"; }
