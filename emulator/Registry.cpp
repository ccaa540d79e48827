// The registry of the emulated machine: the SCSI device map under HARDWARE\DEVICEMAP\SCSI,
// laid out as Windows lays it out and computed from the state on every call, so that it
// follows the RAID configuration (a volume shows at its target; the disks inside volumes
// and the hot spares do not show).
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/Firmware.h"

namespace kelpra::emu {
namespace {

constexpr uint32_t kRegSz = 1;

// Lower-cases a copy. Key parts and value names both pass through here, so lookups ignore case.
// The cast to unsigned char matters because std::tolower is undefined for negative char values.
std::string fold(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// Cuts the path at each backslash and folds the parts. "HARDWARE\DEVICEMAP" gives "hardware"
// (start 0, end 8) and "devicemap" (start 9, end 18). An empty path gives one empty part, and a
// trailing backslash adds an empty last part; resolve finds no key for either.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back(fold(path.substr(start, end - start)));
        start = end + 1;
    }
    return parts;
}

// Reads "<prefix><decimal>" exactly; the number must fit in 16 bits.
std::optional<unsigned> numbered(const std::string& name, const char* prefix) {
    const std::string p = prefix;
    // At most five digits may follow the prefix, so the sum below stays at or under 99999 and
    // cannot overflow.
    if (name.size() <= p.size() || name.compare(0, p.size(), p) != 0 || name.size() > p.size() + 5)
        return std::nullopt;
    unsigned value = 0;
    for (size_t i = p.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(name[i] - '0');
    }
    // A leading zero is refused unless the number is 0 itself: "scsi port 0" is read, "scsi port
    // 00" is not. Apart from letter case, a number therefore has one spelling.
    if (value > 0xFFFF || (name.size() - p.size() > 1 && name[p.size()] == '0'))
        return std::nullopt;
    return value;
}

// Hardware, DeviceMap and Scsi must stay first and in this order, because resolve casts an index
// into its table of fixed names straight to a Level.
enum class Level { Hardware, DeviceMap, Scsi, Port, Bus, Initiator, Target, Lun };

// Where a path ended. The port is set from Level::Port downward, target from Level::Target
// downward, and lun at Level::Lun. The pointer leads into the machine's state, so a KeyRef is
// meant for use within one call, not for keeping.
struct KeyRef {
    Level level = Level::Hardware;
    Port* port = nullptr;
    unsigned initiator = 0;
    int target = 0;
    int lun = 0;
};

// Used both to list the initiator key and to resolve it, so the two agree. A port without a
// controller shows initiator 255.
unsigned initiatorOf(const Port& p) { return p.controller ? p.controller->initiatorId : 255; }

// The devices the operating system sees on bus 0 of a port, by target: a volume counts as a
// disk of its own.
struct Visible {
    int target;
    // A count, not a highest number: logical units run from 0 to luns - 1.
    int luns;
    std::string identifier;
    const char* type;
};

// Returns exactly width characters, cutting long text and filling short text with spaces. Vendor,
// product and revision at 8, 16 and 4 make a 28-character identifier with fixed columns.
std::string padded(const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

const char* peripheralName(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Tape:
            return "TapePeripheral";
        case DeviceKind::Cdrom:
            return "CdRomPeripheral";
        case DeviceKind::Enclosure:
            return "OtherPeripheral";
        default:
            return "DiskPeripheral";
    }
}

// Builds the list afresh from the state, in ascending target order from 0 to 15. A port with a
// controller is read through the controller alone; its own device list counts only when it has
// none.
std::vector<Visible> visibleTargets(Port& p) {
    std::vector<Visible> out;
    for (int target = 0; target < 16; ++target) {
        if (p.controller) {
            Controller& c = *p.controller;
            if (!targetVisible(c, target))
                continue;
            // Volumes are asked for before disks, so a volume takes the place of any disk with the
            // same target number. Its identifier is already padded to the 8, 16 and 4 columns.
            if (findVolume(c, 0, target) != nullptr) {
                out.push_back({target, 1, "VEXA    IR Volume       1000", "DiskPeripheral"});
                continue;
            }
            // The result is used directly, which relies on targetVisible accepting only targets
            // where a volume or a device is found.
            const Device* d = findDevice(c, target);
            out.push_back({target, d->luns, padded(d->vendor, 8) + padded(d->product, 16) + padded(d->revision, 4),
                           peripheralName(d->kind)});
            continue;
        }
        for (const Device& d : p.devices) {
            if (d.target == target)
                out.push_back({target, d.luns, padded(d.vendor, 8) + padded(d.product, 16) + padded(d.revision, 4),
                               peripheralName(d.kind)});
        }
    }
    return out;
}

// The pointer leads into the list passed in, so callers must keep that list in a variable for as
// long as they use the result.
const Visible* visibleAt(const std::vector<Visible>& list, int target) {
    for (const Visible& v : list) {
        if (v.target == target)
            return &v;
    }
    return nullptr;
}

// Walks the path from the top, checking each part against the current state, and returns at the
// level where the path ends. A path of six parts ending in "Scsi Port 2\Scsi Bus 0\Target Id 3"
// gives Level::Target with target 3, provided port 2 shows a device there. A part that names
// nothing gives no key.
std::optional<KeyRef> resolve(MachineState& state, const std::string& path) {
    const std::vector<std::string> parts = split(path);
    static const char* fixed[] = {"hardware", "devicemap", "scsi"};
    KeyRef ref;
    for (size_t i = 0; i < parts.size() && i < 3; ++i) {
        if (parts[i] != fixed[i])
            return std::nullopt;
        ref.level = static_cast<Level>(i);
    }
    if (parts.size() <= 3)
        return ref;
    const auto portNumber = numbered(parts[3], "scsi port ");
    if (!portNumber)
        return std::nullopt;
    for (Port& p : state.ports) {
        if (p.number == *portNumber)
            ref.port = &p;
    }
    if (ref.port == nullptr)
        return std::nullopt;
    ref.level = Level::Port;
    if (parts.size() == 4)
        return ref;
    // An empty optional also compares unequal to 0, so this one test refuses both a malformed name
    // and a bus other than 0.
    if (!ref.port->hasBus || numbered(parts[4], "scsi bus ") != 0u)
        return std::nullopt;
    ref.level = Level::Bus;
    if (parts.size() == 5)
        return ref;
    // The initiator key has nothing below it: a longer path through it falls to the target lookup,
    // where its name does not match the prefix.
    if (parts.size() == 6 && numbered(parts[5], "initiator id ") == initiatorOf(*ref.port)) {
        ref.level = Level::Initiator;
        return ref;
    }
    const auto target = numbered(parts[5], "target id ");
    const std::vector<Visible> visible = visibleTargets(*ref.port);
    const Visible* v = target ? visibleAt(visible, static_cast<int>(*target)) : nullptr;
    if (v == nullptr)
        return std::nullopt;
    ref.level = Level::Target;
    ref.target = v->target;
    if (parts.size() == 6)
        return ref;
    const auto lun = numbered(parts[6], "logical unit id ");
    // Six-part paths have returned by now, so parts[6] exists. Anything deeper than a logical unit
    // is no key.
    if (parts.size() != 7 || !lun || static_cast<int>(*lun) >= v->luns)
        return std::nullopt;
    ref.level = Level::Lun;
    ref.lun = static_cast<int>(*lun);
    return ref;
}

// The terminating NUL is part of the stored data, as registry strings usually carry it.
kelpra::os::RegistryValue textValue(const std::string& text) { return {kRegSz, text + '\0'}; }

}  // namespace

bool EmulatedMachine::openKey(const std::string& path) { return resolve(state_, path).has_value(); }

// Only port and logical unit keys hold values. An unknown key and a key without values both give
// an empty list; openKey tells them apart.
std::vector<std::pair<std::string, kelpra::os::RegistryValue>> EmulatedMachine::values(const std::string& keyPath) {
    const std::optional<KeyRef> ref = resolve(state_, keyPath);
    if (!ref)
        return {};
    if (ref->level == Level::Port) {
        if (!ref->port->driver)
            return {};
        kelpra::os::RegistryValue value = textValue(*ref->port->driver);
        // The driver value takes its type from the state in place of REG_SZ, while its data keeps
        // the trailing NUL.
        value.type = ref->port->driverType;
        return {{"Driver", value}};
    }
    if (ref->level != Level::Lun)
        return {};
    const std::vector<Visible> visible = visibleTargets(*ref->port);
    // Not null here: resolve found this target in the same state a moment ago, and nothing changed
    // in between.
    const Visible* v = visibleAt(visible, ref->target);
    return {{"Identifier", textValue(v->identifier)}, {"Type", textValue(v->type)}};
}

std::optional<kelpra::os::RegistryValue> EmulatedMachine::queryValue(const std::string& keyPath,
                                                                     const std::string& name) {
    const std::string wanted = fold(name);
    // The loop keeps the temporary list alive, so the matching value can be moved out of it
    // instead of copied.
    for (auto& [valueName, value] : values(keyPath)) {
        if (fold(valueName) == wanted)
            return std::move(value);
    }
    return std::nullopt;
}

namespace {

// The order in which the registry enumerates a key's subkeys: by name, letters compared
// without regard to case, so "Target Id 10" comes before "Target Id 2".
std::vector<std::string> inRegistryOrder(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return fold(a) < fold(b); });
    return names;
}

}  // namespace

// Sorting also places the initiator key ahead of the targets, since "initiator" comes before
// "target".
std::vector<std::string> EmulatedMachine::subkeys(const std::string& keyPath) {
    return inRegistryOrder(subkeysByNumber(keyPath));
}

// Gives names in the forms resolve reads back. Ports keep the order of the state, the initiator
// comes first on a bus, and targets and logical units ascend by number, so 2 precedes 10.
std::vector<std::string> EmulatedMachine::subkeysByNumber(const std::string& keyPath) {
    const std::optional<KeyRef> ref = resolve(state_, keyPath);
    if (!ref)
        return {};
    switch (ref->level) {
        case Level::Hardware:
            return {"DEVICEMAP"};
        case Level::DeviceMap:
            return {"Scsi"};
        case Level::Scsi: {
            std::vector<std::string> names;
            for (const Port& p : state_.ports) names.push_back("Scsi Port " + std::to_string(p.number));
            return names;
        }
        case Level::Port:
            if (!ref->port->hasBus)
                return {};
            return {"Scsi Bus 0"};
        case Level::Bus: {
            std::vector<std::string> names{"Initiator Id " + std::to_string(initiatorOf(*ref->port))};
            for (const Visible& v : visibleTargets(*ref->port))
                names.push_back("Target Id " + std::to_string(v.target));
            return names;
        }
        case Level::Target: {
            const std::vector<Visible> visible = visibleTargets(*ref->port);
            std::vector<std::string> names;
            for (int lun = 0; lun < visibleAt(visible, ref->target)->luns; ++lun)
                names.push_back("Logical Unit Id " + std::to_string(lun));
            return names;
        }
        // Initiator and logical unit keys are leaves.
        default:
            return {};
    }
}

}  // namespace kelpra::emu
