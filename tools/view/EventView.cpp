/*
 * Turns the library's event log, an XML text, into event records and words them for people.
 * parseEventLog makes one record per child of the root, keeping the attributes as text. The number
 * lookups, subject and dataText read those texts only when asked, so a malformed number there
 * gives no value instead of failing the log. EventContext is the exception: it is converted while
 * parsing, and gapsIn later compares it between neighbouring events. Wording what an event is
 * about can use a controller record from the configuration, and falls back to bare numbers when
 * there is none or nothing matches.
 */
#include "tools/view/EventView.h"

#include <charconv>
#include <climits>
#include <memory>
#include <string_view>

#include "tools/view/Codes.h"
#include "tools/xml/XmlTree.h"

namespace kelpra::tool {
namespace {

// The elements of the log by the event code they render.
struct EventElement {
    const char* element;
    int32_t code;
};

// Names are compared exactly, case included. An element not listed here still becomes an event,
// with code -1 and its own name as the text shown.
constexpr EventElement kElements[] = {
    {"LogData", 0x01},     {"StateChange", 0x02},      {"IOCBusReset", 0x04},
    {"ExtBusReset", 0x05}, {"Rescan", 0x06},           {"RaidStatusChange", code::kEventRaidStatusChange},
    {"SCSIDeviceStatusChange", code::kEventDeviceStatusChange},
};

std::optional<int32_t> eventCode(std::string_view element) {
    for (const EventElement& entry : kElements) {
        if (element == entry.element)
            return entry.code;
    }
    return std::nullopt;
}

// Accepts the text only when the number fills it: "-4" gives -4, while "12x", " 12", "+5", an
// empty text and a value beyond 32 bits give nothing.
std::optional<int32_t> decimal(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The pointer leads into `attributes` and is valid only as long as that list is unchanged. Null
// means the attribute is absent, which differs from present but empty.
const std::string* find(const Attributes& attributes, std::string_view name) {
    for (const auto& [key, value] : attributes) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

std::optional<int32_t> numberIn(const Attributes& attributes, std::string_view name) {
    const std::string* value = find(attributes, name);
    return value ? decimal(*value) : std::nullopt;
}

}  // namespace

std::string EventView::name() const {
    if (code < 0)
        return element;  // an element this tool does not know
    return decodeCode(CodeSet::kEventCode, code);
}

std::string EventView::reasonName() const {
    if (!reason)
        return "";
    // The same reason number is looked up in a different set depending on the event. The member
    // `code` and the namespace `code` share a name; before `::` the language considers only the
    // namespace.
    return decodeCode(code == code::kEventRaidStatusChange ? CodeSet::kRaidEventReason : CodeSet::kDeviceEventReason,
                      *reason);
}

namespace {

// "disk 1:0:4", "tape 1:0:9", "enclosure 0:0:8", or "device 1:0:4" when the configuration
// holds nothing there.
std::string deviceWords(const ControllerView* controller, int32_t adapter, int32_t bus, int32_t target) {
    const std::string address = std::to_string(adapter) + ":" + std::to_string(bus) + ":" + std::to_string(target);
    if (controller) {
        // The adapter number is not compared, only written into the text, so the caller must pass
        // the controller that belongs to it. The unit number is ignored too: several units at one
        // target give the same words.
        const auto at = [&](const DeviceView& d) { return d.channel == bus && d.device == target; };
        for (const DiskView& d : controller->disks) {
            if (at(d))
                return "disk " + address;
        }
        for (const TapeView& d : controller->tapes) {
            if (at(d))
                return "tape " + address;
        }
        for (const EnclosureView& d : controller->enclosures) {
            if (at(d))
                return "enclosure " + address;
        }
    }
    return "device " + address;
}

}  // namespace

// Tries the most specific name first and falls through to a broader one whenever an attribute is
// missing or not a number, so it always has an answer, at worst the controller.
std::string EventView::subject(const ControllerView* controller, int32_t adapter) const {
    if (code == code::kEventDeviceStatusChange) {
        const auto bus = numberIn(attributes, "Bus");
        const auto target = numberIn(attributes, "TargetID");
        if (bus && target)
            return deviceWords(controller, adapter, *bus, *target);
    }
    if (code == code::kEventRaidStatusChange) {
        const auto disk = numberIn(attributes, "PhysDiskNum");
        const auto bus = numberIn(attributes, "VolumeBus");
        const auto target = numberIn(attributes, "VolumeTargetID");
        // A physical disk event names the disk; a volume event the volume's target.
        if (disk && *disk != code::kNoPhysDisk && reason && *reason >= 5) {
            if (controller) {
                for (const DiskView& candidate : controller->disks) {
                    if (candidate.physDiskNum == *disk)
                        return "disk " + candidate.address();
                }
            }
            // Without a matching disk in the configuration, the RAID number is shown, worded
            // differently so that it is not taken for an address.
            return "physical disk " + std::to_string(*disk);
        }
        if (bus && target) {
            // A controller addresses a volume by the target of its first member.
            if (controller) {
                for (const VolumeView& volume : controller->volumes) {
                    if (!volume.members.empty() && volume.members.front().channel == *bus &&
                        volume.members.front().device == *target)
                        return "volume " + volume.address();
                }
            }
            return "volume at " + std::to_string(adapter) + ":" + std::to_string(*bus) + ":" + std::to_string(*target);
        }
    }
    if (const auto bus = numberIn(attributes, "Bus"))
        return "channel " + std::to_string(adapter) + ":" + std::to_string(*bus);
    return "controller " + std::to_string(adapter);
}

std::optional<int32_t> EventView::number(std::string_view name) const { return numberIn(attributes, name); }

// The result is 64 bits wide so that a full 32-bit hexadecimal value stays positive: "ffffffff"
// gives 4294967295, not -1.
std::optional<int64_t> EventView::value(std::string_view name) const {
    const std::string* text = find(attributes, name);
    if (!text)
        return std::nullopt;
    // The log writes these in hexadecimal ("%x"), every other attribute in decimal ("%d").
    const bool hexadecimal = name == "ASC" || name == "ASCQ" || name == "IOCStatus" || name == "IOCLogInfo";
    if (!hexadecimal)
        return decimal(*text);
    uint32_t result = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), result, 16);
    if (text->empty() || error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return result;
}

std::vector<EventGap> gapsIn(const std::vector<EventView>& events) {
    std::vector<EventGap> gaps;
    for (size_t i = 1; i < events.size(); ++i) {
        // Contexts are stored signed; as unsigned values their difference wraps properly, so
        // 4294967295 followed by 0 is a step of 1 and no gap.
        const uint32_t before = static_cast<uint32_t>(events[i - 1].context);
        const uint32_t after = static_cast<uint32_t>(events[i].context);
        // The controller numbers its events one by one, wrapping at 32 bits; a step back is
        // a controller that started afresh, not a loss.
        const uint32_t step = after - before;
        // A gap holds the numbers on either side of the loss: 7 then 10 gives {7, 10}, with 8 and
        // 9 missing. A repeated number is step 0 and ignored; 10 then 2 is a step of 4294967288,
        // which counts as a step back.
        if (step > 1 && step < 0x80000000u)
            gaps.push_back({before, after});
    }
    return gaps;
}

std::string EventView::dataText() const {
    std::string text;
    for (const auto& [key, value] : attributes) {
        // The reason has its own wording in reasonName, so it is left out here.
        if (key == "ReasonCode")
            continue;
        if (!text.empty())
            text += ' ';
        text += key + "=" + value;
    }
    return text;
}

std::optional<EventLogView> parseEventLog(const std::string& text, std::string& error) {
    if (text.size() > INT_MAX) {
        error = "the event log is too large";
        return std::nullopt;
    }
    const std::optional<XmlElement> root = parseXml(text);
    if (!root) {
        error = "the event log does not parse as XML";
        return std::nullopt;
    }
    if (root->name != "EventLog") {
        error = "the event log has no EventLog element";
        return std::nullopt;
    }
    EventLogView log;
    // The library writes the value with a blank before the word.
    const std::string* overrunValue = root->attribute("QueueOverrun");
    const std::string overrun = overrunValue != nullptr ? *overrunValue : "";
    const size_t word = overrun.find_first_not_of(' ');
    // Only the word "false" after the blanks clears the flag. An absent or blank value counts as
    // an overrun, so a loss is not silently denied.
    log.overrun = word == std::string::npos || overrun.substr(word) != "false";

    for (const XmlElement& node : root->children) {
        const std::string& element = node.name;
        EventView event;
        event.element = element;
        const std::optional<int32_t> code = eventCode(element);
        event.code = code.value_or(-1);
        for (const auto& [name, value] : node.attributes) {
            if (name == "EventContext") {
                const std::optional<int32_t> context = decimal(value);
                // One unreadable context rejects the whole log, since gapsIn could not judge the
                // sequence around it.
                if (!context) {
                    error = "the event log: " + element + " has EventContext '" + value + "'";
                    return std::nullopt;
                }
                event.context = *context;
                continue;
            }
            // The reason is also kept among the attributes; if it is not a decimal number,
            // `reason` stays empty and reasonName answers an empty text.
            if (name == "ReasonCode")
                event.reason = decimal(value);
            event.attributes.emplace_back(name, value);
        }
        log.events.push_back(std::move(event));
    }
    return log;
}

}  // namespace kelpra::tool
