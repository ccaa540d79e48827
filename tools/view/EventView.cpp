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

std::optional<int32_t> decimal(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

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
    return decodeCode(code == code::kEventRaidStatusChange ? CodeSet::kRaidEventReason : CodeSet::kDeviceEventReason,
                      *reason);
}

std::string EventView::subject(const ControllerView* controller, int32_t adapter) const {
    const std::string prefix = std::to_string(adapter) + ":";
    if (code == code::kEventDeviceStatusChange) {
        const auto bus = numberIn(attributes, "Bus");
        const auto target = numberIn(attributes, "TargetID");
        if (bus && target)
            return "device " + prefix + std::to_string(*bus) + ":" + std::to_string(*target);
    }
    if (code == code::kEventRaidStatusChange) {
        const auto disk = numberIn(attributes, "PhysDiskNum");
        const auto bus = numberIn(attributes, "VolumeBus");
        const auto target = numberIn(attributes, "VolumeTargetID");
        std::string text;
        // A physical disk event names the disk; a volume event the volume's target.
        if (disk && *disk != code::kNoPhysDisk && reason && *reason >= 5) {
            text = "disk " + std::to_string(*disk);
            if (controller) {
                for (const DiskView& candidate : controller->disks) {
                    if (candidate.physDiskNum == *disk)
                        return text + " (" + candidate.address() + ")";
                }
            }
            return text;
        }
        if (bus && target)
            return "volume at " + prefix + std::to_string(*bus) + ":" + std::to_string(*target);
    }
    if (const auto bus = numberIn(attributes, "Bus"))
        return "bus " + prefix + std::to_string(*bus);
    return "controller " + std::to_string(adapter);
}

std::optional<int32_t> EventView::number(std::string_view name) const { return numberIn(attributes, name); }

std::string EventView::dataText() const {
    std::string text;
    for (const auto& [key, value] : attributes) {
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
                if (!context) {
                    error = "the event log: " + element + " has EventContext '" + value + "'";
                    return std::nullopt;
                }
                event.context = *context;
                continue;
            }
            if (name == "ReasonCode")
                event.reason = decimal(value);
            event.attributes.emplace_back(name, value);
        }
        log.events.push_back(std::move(event));
    }
    return log;
}

}  // namespace kelpra::tool
