// The event log text (getEvents) parsed into one record per event, with the event and its
// reason by name and the object it concerns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/view/ConfigView.h"

namespace kelpra::tool {

struct EventView {
    int32_t code = 0;       // the event code the element stands for
    std::string element;    // "SCSIDeviceStatusChange"
    int32_t context = 0;    // the controller's sequence number of the event
    std::optional<int32_t> reason;  // ReasonCode, for the events that carry one
    Attributes attributes;  // every attribute but EventContext, as written (ASC in hex, ...)

    std::string name() const;        // "device status change"
    std::string reasonName() const;  // "SMART data"; empty without a reason
    // The object the event concerns on controller `controller`, its kind and address:
    // "disk 1:0:4" (a tape, an enclosure, or "device" where the configuration shows nothing),
    // "volume 1/0/0" (or "volume at 1:0:3", the target of a volume the configuration does
    // not hold), "disk 1:0:2" for a physical disk number ("physical disk 1" when unknown),
    // "channel 1:0", "controller 1".
    std::string subject(const ControllerView* controller, int32_t adapter) const;
    // The data the event carries besides its subject and reason: "ASC=5d ASCQ=0".
    std::string dataText() const;
    // A decimal attribute ("Bus", "TargetID"); nothing when absent or not a number.
    std::optional<int32_t> number(std::string_view name) const;
    // Any attribute as the number it writes, hexadecimal ones (ASC, ASCQ, IOCStatus,
    // IOCLogInfo) read as such; nothing when absent or not a number.
    std::optional<int64_t> value(std::string_view name) const;
};

// Events the controller numbered between two that the queue holds next to each other.
struct EventGap {
    uint32_t after = 0;   // the context before the gap
    uint32_t before = 0;  // the context after it
    uint32_t count() const { return before - after - 1; }
};

// The gaps in the numbering of `events` (oldest first): events that left the queue unseen,
// or of kinds the library does not render.
std::vector<EventGap> gapsIn(const std::vector<EventView>& events);

struct EventLogView {
    bool overrun = true;  // events may have been lost since the previous read
    std::vector<EventView> events;
};

// The log parsed, or nothing with the reason in `error`.
std::optional<EventLogView> parseEventLog(const std::string& text, std::string& error);

}  // namespace kelpra::tool
