/*
 * Holds the data common to the devices on a channel and supplies the shared part of their output.
 * HardDrive and Enclosure pass a fixed device type to the constructor and call writeAttributes
 * before adding attributes of their own. The texts are the object's own copies, which matters
 * because writing them out can alter them.
 */
#include "model/PhysicalDevice.h"

#include "lib/Addr.h"
#include "lib/Trace.h"
#include "model/Adapter.h"
#include "model/Channel.h"
#include "model/OwnedText.h"
#include "model/XMLWriter.h"

// Each text goes through ownedText, because building a std::string straight from a null pointer is
// undefined.
PhysicalDevice::PhysicalDevice(Adapter* adapter_, Channel* channel_, int32_t deviceID_, int32_t deviceType_,
                               const char* vendor_, const char* model_, const char* serialNumber_,
                               const char* firmwareLevel_, int32_t state_, const char* fruNumber_)
    : adapter(adapter_),
      channel(channel_),
      deviceID(deviceID_),
      deviceType(deviceType_),
      vendor(ownedText(vendor_)),
      model(ownedText(model_)),
      serialNumber(ownedText(serialNumber_)),
      firmwareLevel(ownedText(firmwareLevel_)),
      state(state_),
      fruNumber(ownedText(fruNumber_)) {
    // Spelled with a blank here and without one on destruction.
    trace(TraceBit::kConstruct, "Constructing Physical Device\n");
}

PhysicalDevice::~PhysicalDevice() { trace(TraceBit::kDestruct, "Destructing PhysicalDevice\n"); }

bool PhysicalDevice::matchesAddr(const Addr& address) const {
    if (adapter == nullptr || channel == nullptr)
        return false;
    // Controller 1, channel 0 and device 4 give (1, none, none, 0, 4).
    return address == Addr(static_cast<uint32_t>(adapter->getControllerID()), Addr::kNone, Addr::kNone,
                           static_cast<uint32_t>(channel->getChannelID()), static_cast<uint32_t>(deviceID));
}

bool PhysicalDevice::isA(const char* className) const {
    return isClassName(className, "PhysicalDevice") || RaidObject::isA(className);
}

// fruNumber is written before state.
void PhysicalDevice::writeAttributes(XMLWriter& writer) {
    writer.addAttribute("deviceID", deviceID);
    writer.addAttribute("deviceType", deviceType);
    // On a non-const string data() gives a char*, through which the writer can clear top bits in
    // place: a stored 0xC1 becomes 0x41, and getVendor returns the changed text from then on. The
    // same holds for the four other texts.
    writer.addAttribute("vendor", vendor.data());
    writer.addAttribute("model", model.data());
    writer.addAttribute("serialNumber", serialNumber.data());
    writer.addAttribute("firmwareLevel", firmwareLevel.data());
    writer.addAttribute("fruNumber", fruNumber.data());
    writer.addAttribute("state", state);
}

const char* PhysicalDevice::getClassName() const { return "PhysicalDevice"; }

const char* PhysicalDevice::getElementName() const { return "PhysicalDevice"; }

// Ignores the new value; the state field stays as it was.
Ret PhysicalDevice::setState(int) { return Ret(RetCode::kNotSupported); }
