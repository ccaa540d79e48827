/*
 * Fills an enclosure node from an inquiry that must already hold its answers: identity fields go
 * straight to the Enclosure base, while the state is the constant kState, whatever the device
 * reported.
 */
#include "ir/IREnclosure.h"

#include "lib/Trace.h"
#include "scsi/DeviceInquiry.h"

IREnclosure::IREnclosure(Adapter* adapter_, Channel* channel_, const DeviceInquiry& inquiry)
    : Enclosure(adapter_, channel_, inquiry.getDeviceID(), inquiry.getVendor().c_str(), inquiry.getProduct().c_str(),
                inquiry.getSerialNumber().c_str(), inquiry.getFirmwareLevel().c_str(), kState,
                inquiry.getFruNumber().c_str()) {}

IREnclosure::~IREnclosure() { trace(TraceBit::kDestruct, "Destructing IREnclosure\n"); }

bool IREnclosure::isA(const char* className) const {
    return isClassName(className, "IREnclosure") || Enclosure::isA(className);
}

const char* IREnclosure::getClassName() const { return "IREnclosure"; }
