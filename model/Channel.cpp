/*
 * Places a bus in the tree by its controller and channel id, for address lookup and attribute
 * output.
 */
#include "model/Channel.h"

#include "lib/Addr.h"
#include "lib/Trace.h"
#include "model/Adapter.h"
#include "model/XMLWriter.h"

Channel::Channel(Adapter* adapter_, int32_t channelID_) : adapter(adapter_), channelID(channelID_) {
    trace(TraceBit::kConstruct, "Constructing Channel\n");
}

Channel::~Channel() { trace(TraceBit::kDestruct, "Destructing Channel\n"); }

bool Channel::matchesAddr(const Addr& address) const {
    // Without an adapter there is no controller id to compare, so nothing matches.
    if (adapter == nullptr)
        return false;
    // Controller 1 and channel 0 give (1, none, none, 0, none); a device on that channel differs
    // by having its id in the last field.
    return address == Addr(static_cast<uint32_t>(adapter->getControllerID()), Addr::kNone, Addr::kNone,
                           static_cast<uint32_t>(channelID), Addr::kNone);
}

bool Channel::isA(const char* className) const {
    return isClassName(className, "Channel") || RaidObject::isA(className);
}

void Channel::writeAttributes(XMLWriter& writer) { writer.addAttribute("channelID", channelID); }

const char* Channel::getClassName() const { return "Channel"; }

const char* Channel::getElementName() const { return "Channel"; }
