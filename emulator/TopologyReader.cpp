/*
 * Turns topology text into a MachineState in two steps: parseTopology makes JSON of the text,
 * refusing repeated keys and excessive size or depth, and stateFromJson walks that JSON down
 * through ports, controllers, devices, volumes and faults. The readers pass along a `where` path,
 * so that a message can name the exact field. The first fault found is thrown from deep inside and
 * caught in the public FromJson functions, which answer false with its text. Within a controller
 * the reading order matters, since physical disks, volumes and hot spares look up devices read
 * before them.
 */
#include "emulator/Topology.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "emulator/Firmware.h"
#include "emulator/RaidRules.h"
#include "emulator/ScsiDevice.h"
#include "emulator/TopologyFormat.h"
#include "emulator/wire/Mpi.h"
#include "emulator/wire/Scsi.h"

namespace kelpra::emu {
namespace {

constexpr uint64_t kBlocksPerMB = 2048;  // 512-byte sectors
// 36 × 1024 × 2048 + 1 = 75497473 blocks, the same sum that readDevice does for a given sizeMB of
// 36864, so a disk with no capacity given equals one with that size written out.
constexpr uint64_t kDefaultDiskBlocks = 36 * 1024 * kBlocksPerMB + 1;  // 36 GB
// The largest sizeMB whose blocks (sizeMB × 2048 + 1) a 64-bit count holds.
constexpr uint64_t kLargestSizeMB = (std::numeric_limits<uint64_t>::max() - 1) / kBlocksPerMB;

// Deeper than any topology goes (ports[0].controller.volumes[0].members is five levels), and
// more entries in one list or object than a lab file of the largest size holds.
constexpr size_t kDeepestTopology = 32;
// Counted by parseTopology while the text is being parsed, so an oversized list stops the parse at
// once. A list of exactly 65536 entries still passes; the 65537th is refused.
constexpr size_t kMostEntries = 65536;
// The latest time a state file may say it was saved: the year 9999, far from the limits of
// the clock's arithmetic.
constexpr int64_t kLatestSavedAtMs = 253402300799999;
constexpr uint16_t kLastScsiPort = 255;

using nlohmann::json;
namespace vol = wire::mpi::volume0;

// Thrown by fail and caught as std::exception in the public FromJson functions, which copy what()
// into `error`. A type of its own keeps the readers free of error returns at each field.
struct TopologyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn, it lets functions such as deviceKind and physDiskFor end in a call to it without
// a return value. With where "ports[0].port" and what "must be a number" the message is
// "ports[0].port: must be a number".
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw TopologyError(where + ": " + what); }

// An unsigned number given as a JSON number or as a text ("0x1876", "42").
uint64_t number(const json& value, const std::string& where, uint64_t max) {
    uint64_t result = 0;
    // The parser stores a whole number without a minus sign as unsigned, so this is the usual
    // branch and covers the full 64-bit range. A JSON number with a fraction matches none of the
    // branches and ends as "must be a number".
    if (value.is_number_unsigned()) {
        result = value.get<uint64_t>();
    } else if (value.is_number_integer()) {
        // Reached by a negative number in a file, or by a document built in code from signed
        // integers. The sign is checked before the cast, which would otherwise turn -1 into
        // 18446744073709551615.
        const int64_t signedValue = value.get<int64_t>();
        if (signedValue < 0)
            fail(where, "must not be negative");
        result = static_cast<uint64_t>(signedValue);
    } else if (value.is_string()) {
        const std::string text = value.get<std::string>();
        size_t used = 0;
        try {
            // Base 0 takes the base from the prefix: "0x1876" is hexadecimal, "42" decimal, and a
            // leading zero means octal, so "010" gives 8. Text with no digits, or a value past 64
            // bits, throws and becomes the message below.
            result = std::stoull(text, &used, 0);
        } catch (const std::exception&) {
            fail(where, "'" + text + "' is not a number");
        }
        // stoull stops quietly at the first character it can't use and negates a value after a
        // minus sign. Without this check "42x" (2 of 3 characters used) would pass as 42, and "-1"
        // as 18446744073709551615.
        if (used != text.size() || text.empty() || text[0] == '-')
            fail(where, "'" + text + "' is not a number");
    } else {
        fail(where, "must be a number");
    }
    // Checked once for all three forms of input, so callers can cast the result to a narrower type
    // without losing bits, as long as `max` fits that type.
    if (result > max)
        fail(where, "must be at most " + std::to_string(max));
    return result;
}

// The range comes from T itself: a uint8_t field given 300 fails with "must be at most 255"
// instead of being cut to 44. Only an absent key gives the fallback; a key present with null is an
// error, as null is not a number.
template <typename T>
T field(const json& object, const char* key, const std::string& where, T fallback) {
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    return static_cast<T>(number(*it, where + "." + key, std::numeric_limits<T>::max()));
}

bool flag(const json& object, const char* key, const std::string& where, bool fallback) {
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    // Strict on purpose of the format: 0, 1 and "true" are refused, and only JSON's own true and
    // false are taken.
    if (!it->is_boolean())
        fail(where + "." + key, "must be true or false");
    return it->get<bool>();
}

std::string text(const json& object, const char* key, const std::string& where, const std::string& fallback) {
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (!it->is_string())
        fail(where + "." + key, "must be a text");
    return it->get<std::string>();
}

const json& array(const json& object, const char* key, const std::string& where) {
    // An absent list reads as an empty one, so callers loop without a special case. The static
    // gives the returned reference something lasting to point to; otherwise the reference points
    // into `object`, which must outlive it.
    static const json empty = json::array();
    auto it = object.find(key);
    if (it == object.end())
        return empty;
    if (!it->is_array())
        fail(where + "." + key, "must be a list");
    return *it;
}

void requireObject(const json& value, const std::string& where) {
    if (!value.is_object())
        fail(where, "must be an object");
}

// A key the format does not have is most likely a misspelling; ignoring it would quietly
// give the default in its place.
void requireKnownKeys(const json& object, const std::string& where, std::initializer_list<std::string_view> known) {
    // Called before the fields are read, so an unknown key is reported ahead of a bad value in the
    // same object. A new field in the format must be added to the caller's list too, or files that
    // use it are refused.
    for (const auto& [key, value] : object.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end())
            fail(where + "." + key, "unknown key");
    }
}

// Hex text into at most `capacity` bytes; shorter texts leave the rest zero.
void fromHex(const std::string& hex, uint8_t* out, size_t capacity, const std::string& where) {
    // An odd count would leave half a byte, and a longer text would write past `out`. For a
    // 512-byte sector the longest text is 1024 digits.
    if (hex.size() % 2 != 0 || hex.size() / 2 > capacity)
        fail(where, "must be an even number of hex digits, at most " + std::to_string(capacity * 2));
    auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        fail(where, "holds a character that is not a hex digit");
    };
    // Two digits make a byte, the high half first: "3F" gives 3 << 4 | 15 = 63. Only hex.size() /
    // 2 bytes are written, so what lies after them in `out` keeps the content the caller gave it.
    for (size_t i = 0; i < hex.size() / 2; ++i)
        out[i] = static_cast<uint8_t>(digit(hex[2 * i]) << 4 | digit(hex[2 * i + 1]));
}

// --- Reading ---

DeviceKind deviceKind(const std::string& name, const std::string& where) {
    if (const std::optional<DeviceKind> kind = topology::deviceKindNamed(name))
        return *kind;
    fail(where, "unknown device type '" + name + "' (" + topology::kDeviceKindNames + ")");
}

void readSectors(const json& object, SectorStore& store, const std::string& where) {
    auto it = object.find("sectors");
    if (it == object.end())
        return;
    if (!it->is_object())
        fail(where + ".sectors", "must map sector numbers to hex texts");
    for (const auto& [key, value] : it->items()) {
        const std::string at = where + ".sectors." + key;
        // JSON keys are texts, so the key is wrapped as a JSON text to go through number(): "63"
        // and "0x3F" both name sector 63. The limit keeps the sector number within the 32 bits it
        // is stored in.
        const auto lba = static_cast<uint32_t>(number(json(key), at, 0xFFFFFFFF));
        if (!value.is_string())
            fail(at, "must be a hex text");
        // Zeroed for each sector, so a short hex text sets the first bytes and the remaining ones
        // read as zero.
        Sector sector{};
        fromHex(value.get<std::string>(), sector.data(), sector.size(), at);
        store[lba] = sector;
    }
}

// A master boot record whose four entries carry the given partition types.
void writeMbr(const std::vector<uint8_t>& types, SectorStore& store) {
    Sector sector{};
    for (size_t i = 0; i < types.size() && i < 4; ++i) {
        // The partition table starts at byte 446 with 16 bytes an entry: entry 1 is at 462, and
        // entry 3 ends just before the signature at 510.
        uint8_t* entry = sector.data() + 446 + 16 * i;
        entry[4] = types[i];
        // Byte 8 is the low byte of the little-endian start sector, the upper three staying zero.
        // Type 0xEE, the protective entry of a GPT disk, starts at sector 1, where the GPT header
        // lies; the other types start at sector 63.
        entry[8] = types[i] == 0xEE ? 1 : 0x3F;  // first sector of the partition
        // The low two bytes of the little-endian sector count, which makes each partition 65535
        // sectors long. All entries written get the same length and are not laid out one after
        // another.
        entry[12] = 0xFF;
        entry[13] = 0xFF;
    }
    // The boot signature 55 AA in the last two bytes, by which a reader tells a master boot record
    // from an arbitrary sector.
    sector[510] = 0x55;
    sector[511] = 0xAA;
    store[0] = sector;
}

Device readDevice(const json& j, const std::string& where) {
    requireObject(j, where);
    requireKnownKeys(
        j, where,
        {"target", "type",      "luns",          "vendor",        "product", "revision",   "serial",
         "fru",    "blocks",    "sizeMB",        "busWidth",      "cmdQue",  "writeCache", "writeCacheChangeable",
         "iePage", "smartTrip", "smartReported", "unitAttention", "busy",    "partitions", "sectors",
         "slots",  "slotStatus", "failed"});
    Device d;
    if (!j.contains("target"))
        fail(where, "needs a target");
    // field() alone would let 255 through; the check after it narrows the range to the 16
    // addresses of a wide SCSI bus. So 300 is refused as above 255, and 16 as outside 0 to 15.
    d.target = field<uint8_t>(j, "target", where, 0);
    if (d.target > 15)
        fail(where + ".target", "must be 0 to 15");
    // Read early because the default product name and the default capacity below depend on the
    // kind. A device without a type is a disk.
    d.kind = deviceKind(text(j, "type", where, "disk"), where + ".type");
    d.luns = field<uint8_t>(j, "luns", where, 1);
    const bool disk = d.kind == DeviceKind::Disk;
    d.vendor = text(j, "vendor", where, "VEXA");
    d.product = text(j, "product", where,
                     disk                          ? "VX36LP"
                     : d.kind == DeviceKind::Tape  ? "VXT-400"
                     : d.kind == DeviceKind::Cdrom ? "VXCD-48"
                                                   : "VXSEP");
    d.revision = text(j, "revision", where, "0100");
    d.serial = text(j, "serial", where, "");
    d.fru = text(j, "fru", where, "");
    // A capacity is given one way, and is one a disk can have: a zero would quietly give the
    // default, a size past 64 bits of blocks would wrap.
    if (j.contains("blocks") && j.contains("sizeMB"))
        fail(where, "give blocks or sizeMB, not both");
    // Only a disk gets a capacity by default; the other kinds stay at 0 unless the file gives one.
    d.blocks = disk ? kDefaultDiskBlocks : 0;
    if (j.contains("blocks"))
        d.blocks = number(j.at("blocks"), where + ".blocks", std::numeric_limits<uint64_t>::max());
    // The limit on sizeMB keeps the product and the added block within 64 bits. A sizeMB of 1
    // gives 1 × 2048 + 1 = 2049 blocks.
    if (j.contains("sizeMB"))
        d.blocks = number(j.at("sizeMB"), where + ".sizeMB", kLargestSizeMB) * kBlocksPerMB + 1;
    // The smallest refused value differs by key: sizeMB 0 has already become 0 × 2048 + 1 = 1
    // block, while blocks 0 is still 0. Comparing with 1 or 0 catches a given zero in both forms
    // and leaves the default 0 of a tape alone.
    if ((j.contains("blocks") || j.contains("sizeMB")) && d.blocks <= (j.contains("sizeMB") ? 1 : 0))
        fail(where + (j.contains("sizeMB") ? ".sizeMB" : ".blocks"), "must be at least 1");
    d.busWidth = field<uint8_t>(j, "busWidth", where, 16);
    if (d.busWidth != 8 && d.busWidth != 16 && d.busWidth != 32)
        fail(where + ".busWidth", "must be 8, 16 or 32");
    d.cmdQue = flag(j, "cmdQue", where, true);
    d.writeCache = flag(j, "writeCache", where, false);
    d.writeCacheChangeable = flag(j, "writeCacheChangeable", where, true);
    // The factory page is laid down first and a given text overwrites it from the front, so a text
    // shorter than the page keeps the factory bytes after its end.
    d.iePage = factoryIePage();
    if (j.contains("iePage"))
        fromHex(text(j, "iePage", where, ""), d.iePage.data(), d.iePage.size(), where + ".iePage");
    d.smartTrip = flag(j, "smartTrip", where, false);
    d.smartReported = flag(j, "smartReported", where, false);
    d.unitAttention = flag(j, "unitAttention", where, false);
    d.failed = flag(j, "failed", where, false);
    const std::optional<BusyMode> busy = topology::busyModeNamed(text(j, "busy", where, "never"));
    if (!busy)
        fail(where + ".busy", "must be never, always or afterFirstInquiry");
    d.busy = *busy;
    std::vector<uint8_t> partitions;
    for (const json& p : array(j, "partitions", where))
        partitions.push_back(static_cast<uint8_t>(number(p, where + ".partitions", 0xFF)));
    if (partitions.size() > 4)
        fail(where + ".partitions", "a master boot record holds at most 4 entries");
    // Must come before readSectors: both write into d.sectors, and an explicit text for sector 0
    // in "sectors" then replaces the generated boot record whole. With no partitions listed, no
    // sector 0 is made here.
    if (!partitions.empty())
        writeMbr(partitions, d.sectors);
    readSectors(j, d.sectors, where);
    for (const json& s : array(j, "slots", where)) d.slots.push_back(static_cast<int>(number(s, where + ".slots", 15)));
    if (auto it = j.find("slotStatus"); it != j.end()) {
        if (!it->is_object())
            fail(where + ".slotStatus", "must map targets to status words");
        for (const auto& [key, value] : it->items()) {
            // The key is a slot's target as text, read through number() like a sector key, so
            // "0x0A" and "10" both mean target 10. Targets above 15 are refused.
            const int slotTarget = static_cast<int>(number(json(key), where + ".slotStatus", 15));
            d.slotStatus[slotTarget] = static_cast<uint32_t>(number(value, where + ".slotStatus." + key, 0xFFFFFFFF));
        }
    }
    return d;
}

uint8_t volumeType(const json& value, const std::string& where) {
    // A text that is none of the names falls through to number(): "1" is taken as type 1, while
    // "RAID5" fails with "'RAID5' is not a number". Numbers are limited to 0 to 2.
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        if (name == "RAID1" || name == "IM")
            return vol::kTypeMirroring;
        if (name == "RAID1E" || name == "IME")
            return vol::kTypeEnhancedMirroring;
        if (name == "RAID0" || name == "IS")
            return vol::kTypeStriping;
    }
    const auto type = static_cast<uint8_t>(number(value, where, 2));
    return type;
}

uint8_t volumeState(const json& value, const std::string& where) {
    // As with the type, an unknown word reaches number() and fails there. A state without a name
    // here can be given as any byte value, which is how unusual states can be set up.
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        if (name == "optimal")
            return vol::kStateOptimal;
        if (name == "degraded")
            return vol::kStateDegraded;
        if (name == "failed")
            return vol::kStateFailed;
    }
    return static_cast<uint8_t>(number(value, where, 0xFF));
}

// The physical disk number of a member or hot spare given by target; made when missing.
uint8_t physDiskFor(Controller& c, int target, uint8_t hotSparePool, const std::string& where) {
    // The lookup may add an entry to c.physDisks, so c must be the controller being built, with
    // its devices already read. The lines below only find out why nothing came back, to word the
    // message.
    if (const PhysDisk* p = physDiskForTarget(c, target, hotSparePool))
        return p->num;
    const Device* device = findDevice(c, target);
    if (device == nullptr || device->kind != DeviceKind::Disk)
        fail(where, "target " + std::to_string(target) + " is not a disk of this controller");
    fail(where, "no physical disk number left");
}

Volume readVolume(const json& j, Controller& c, const std::string& where) {
    requireObject(j, where);
    requireKnownKeys(j, where,
                     {"target", "bus", "type", "members", "maps", "state", "enabled", "quiesced", "inactive",
                      "settings", "hotSparePool", "maxLba", "stripeSize", "resync", "sectors"});
    Volume v;
    if (!j.contains("target"))
        fail(where, "needs a target");
    v.target = field<uint8_t>(j, "target", where, 0);
    v.bus = field<uint8_t>(j, "bus", where, 0);
    // Read before the members, because the default map of each member and the default stripe size
    // are worked out from the type.
    v.type = volumeType(j.value("type", json("RAID1")), where + ".type");
    const json& members = array(j, "members", where);
    for (size_t i = 0; i < members.size(); ++i) {
        const int target = static_cast<int>(number(members[i], where + ".members", 15));
        // Members are listed by target, but the volume keeps physical disk numbers. Disks listed
        // under "physDisks" were read before, so their entries are there to be found. Members ask
        // for hot spare pool 0; spares, read later, ask for pool 1.
        const uint8_t num = physDiskFor(c, target, 0, where + ".members");
        // Compares physical disk numbers, not the targets as written, so "3" and 3 count as the
        // same disk given twice.
        if (std::find(v.members.begin(), v.members.end(), num) != v.members.end())
            fail(where + ".members", "names target " + std::to_string(target) + " twice");
        v.members.push_back(num);
        v.maps.push_back(memberMap(v.type, i));
    }
    const json& maps = array(j, "maps", where);
    // Explicit maps replace the computed ones position by position. With two members and one map
    // only the first is replaced, and maps beyond the last member are ignored.
    for (size_t i = 0; i < maps.size() && i < v.maps.size(); ++i)
        v.maps[i] = static_cast<uint8_t>(number(maps[i], where + ".maps", 0xFF));
    v.state = volumeState(j.value("state", json("optimal")), where + ".state");
    v.flags = 0;
    if (flag(j, "enabled", where, true))
        v.flags |= vol::kFlagEnabled;
    if (flag(j, "quiesced", where, false))
        v.flags |= vol::kFlagQuiesced;
    v.inactive = flag(j, "inactive", where, false);
    // The fallback applies to the whole word: a file that gives settings has to include these two
    // bits if it wants them, as they are not added to a given value.
    v.settings = field<uint16_t>(j, "settings", where, vol::kSettingAutoConfigure | vol::kSettingPriorityResync);
    v.hotSparePool = field<uint8_t>(j, "hotSparePool", where, 0xFF);
    v.stripeSize = field<uint32_t>(j, "stripeSize", where, defaultStripeSize(v.type));
    // The computed size works on the volume as filled so far, so this stays after type, members
    // and stripe size. A given maxLba is taken as it is.
    v.maxLba = j.contains("maxLba") ? field<uint32_t>(j, "maxLba", where, 0) : fullSizeMaxLba(c, v);
    if (auto it = j.find("resync"); it != j.end()) {
        // The last block number plus one is the block count. Widening first matters: a maxLba of
        // 0xFFFFFFFF gives 4294967296, where 32-bit arithmetic would wrap to 0 and the resync
        // would seem finished.
        v.resyncTotal = static_cast<uint64_t>(v.maxLba) + 1;
        v.resyncRemaining = v.resyncTotal;
        if (it->is_object()) {
            requireKnownKeys(*it, where + ".resync", {"total", "remaining", "since"});
            // An absent total means the whole volume, and an absent remaining means nothing done
            // yet. {"total": 1000} therefore leaves 1000 to go, and {"total": 1000, "remaining":
            // 250} is three quarters done.
            v.resyncTotal = field<uint64_t>(*it, "total", where + ".resync", v.resyncTotal);
            v.resyncRemaining = field<uint64_t>(*it, "remaining", where + ".resync", v.resyncTotal);
            // State files say when `remaining` was counted (clock milliseconds); a topology
            // leaves it to the load.
            if (it->contains("since"))
                v.resyncSinceMs = static_cast<int64_t>(field<uint64_t>(*it, "since", where + ".resync", 0));
        } else if (!it->is_boolean()) {
            fail(where + ".resync", "must be true or an object with total and remaining");
        } else if (!it->get<bool>()) {
            v.resyncTotal = v.resyncRemaining = 0;
        }
        // The flag follows from the count, so the two agree: "resync": false, or a remaining of 0,
        // leaves the volume without it.
        if (v.resyncRemaining > 0)
            v.flags |= vol::kFlagResyncInProgress;
        // The starting count that goes with resyncSinceMs: it holds what was left at that time and
        // begins equal to resyncRemaining.
        v.resyncRemainingSince = v.resyncRemaining;
    }
    readSectors(j, v.sectors, where);
    return v;
}

Controller readController(const json& j, const std::string& where) {
    requireObject(j, where);
    requireKnownKeys(j, where,
                     {"pciDeviceId",
                      "pciRevision",
                      "subsystemId",
                      "subsystemVendorId",
                      "mpiPortNumber",
                      "firmwareVersion",
                      "biosVersion",
                      "driverVersion",
                      "iocNumber",
                      "uniqueValue",
                      "capabilities",
                      "maxVolumes",
                      "maxPhysDisks",
                      "initiatorId",
                      "pauseOnError",
                      "ioUnitFlags",
                      "ioUnitFlagsCurrent",
                      "raidConfigValid",
                      "alwaysReplyFrames",
                      "resyncRate",
                      "eventMask",
                      "eventCapacity",
                      "nextEventContext",
                      "devices",
                      "physDisks",
                      "hotSpares",
                      "volumes",
                      "seps",
                      "maxSep",
                      "events"});
    Controller c;
    // Here and below, passing the field's own current value as the fallback leaves the defaults in
    // the Controller type, so a change there needs no change in the reader.
    c.pciDeviceId = field<uint32_t>(j, "pciDeviceId", where, c.pciDeviceId);
    c.pciRevision = field<uint32_t>(j, "pciRevision", where, c.pciRevision);
    c.subsystemId = field<uint32_t>(j, "subsystemId", where, c.subsystemId);
    c.subsystemVendorId = field<uint32_t>(j, "subsystemVendorId", where, c.subsystemVendorId);
    c.mpiPortNumber = field<uint32_t>(j, "mpiPortNumber", where, 0);
    c.firmwareVersion = field<uint32_t>(j, "firmwareVersion", where, c.firmwareVersion);
    c.biosVersion = field<uint32_t>(j, "biosVersion", where, c.biosVersion);
    c.driverVersion = text(j, "driverVersion", where, c.driverVersion);
    c.iocNumber = field<uint8_t>(j, "iocNumber", where, 0);
    c.uniqueValue = field<uint64_t>(j, "uniqueValue", where, 0);
    c.capabilities = field<uint32_t>(j, "capabilities", where, c.capabilities);
    c.maxVolumes = field<uint8_t>(j, "maxVolumes", where, c.maxVolumes);
    c.maxPhysDisks = field<uint8_t>(j, "maxPhysDisks", where, c.maxPhysDisks);
    // The IOC pages list an entry for each possible volume, physical disk and SEP, and their
    // 8-bit PageLength counts words: more entries than these would not fit a page.
    if (c.maxVolumes > wire::mpi::ioc2::kMaxVolumeEntries)
        fail(where + ".maxVolumes", "must be at most " + std::to_string(wire::mpi::ioc2::kMaxVolumeEntries));
    if (c.maxPhysDisks > wire::mpi::ioc3::kMaxDiskEntries)
        fail(where + ".maxPhysDisks", "must be at most " + std::to_string(wire::mpi::ioc3::kMaxDiskEntries));
    c.initiatorId = field<uint8_t>(j, "initiatorId", where, 7);
    if (c.initiatorId > 15)
        fail(where + ".initiatorId", "must be 0 to 15");
    // pauseOnError is a shorthand that only supplies the default of the stored flags. If
    // ioUnitFlags is given it wins entirely, so pauseOnError true with ioUnitFlags 0 gives 0. The
    // current flags in turn default to the stored ones, as after a restart with nothing changed
    // since.
    const uint32_t pause = flag(j, "pauseOnError", where, false) ? wire::mpi::iounit2::kFlagPauseOnError : 0;
    c.ioUnit2Nvram = field<uint32_t>(j, "ioUnitFlags", where, pause);
    c.ioUnit2Current = field<uint32_t>(j, "ioUnitFlagsCurrent", where, c.ioUnit2Nvram);
    c.raidConfigValid = flag(j, "raidConfigValid", where, true);
    c.alwaysReplyFrames = flag(j, "alwaysReplyFrames", where, false);
    c.resyncRate = field<uint64_t>(j, "resyncRate", where, c.resyncRate);
    c.eventMask = field<uint32_t>(j, "eventMask", where, c.eventMask);
    c.eventCapacity = field<uint32_t>(j, "eventCapacity", where, c.eventCapacity);
    if (c.eventCapacity == 0)
        fail(where + ".eventCapacity", "must be at least 1");
    c.nextContext = field<uint32_t>(j, "nextEventContext", where, 1);

    const json& devices = array(j, "devices", where);
    for (size_t i = 0; i < devices.size(); ++i) {
        Device d = readDevice(devices[i], where + ".devices[" + std::to_string(i) + "]");
        // The adapter occupies an address on its own bus, so its initiator id, 7 by default, is as
        // unavailable as another device's target. This is why initiatorId is read before the
        // devices.
        if (findDevice(c, d.target) != nullptr || d.target == c.initiatorId)
            fail(where + ".devices[" + std::to_string(i) + "]", "target " + std::to_string(d.target) + " is taken");
        c.devices.push_back(std::move(d));
    }
    // Explicit entries come before the volumes and hot spares, which make entries for disks that
    // have none. In this order the numbers and states written in the file are in place before any
    // are handed out.
    const json& physDisks = array(j, "physDisks", where);
    for (size_t i = 0; i < physDisks.size(); ++i) {
        const std::string at = where + ".physDisks[" + std::to_string(i) + "]";
        const json& p = physDisks[i];
        requireObject(p, at);
        requireKnownKeys(p, at, {"num", "target", "hotSparePool", "state", "flags", "settings", "smartCount"});
        PhysDisk disk;
        // num and target both default to 0, so two entries that leave out num collide and are
        // refused below.
        disk.num = field<uint8_t>(p, "num", at, 0);
        disk.target = field<uint8_t>(p, "target", at, 0);
        disk.hotSparePool = field<uint8_t>(p, "hotSparePool", at, 0);
        disk.state = field<uint8_t>(p, "state", at, 0);
        disk.flags = field<uint8_t>(p, "flags", at, 0);
        disk.settings = field<uint8_t>(p, "settings", at, 0);
        disk.smartCount = field<uint16_t>(p, "smartCount", at, 0);
        // A missing physical disk is one whose disk left the bus: the firmware keeps it.
        const Device* device = findDevice(c, disk.target);
        // Both conditions are needed: an absent device is accepted only in the missing state, and
        // any other entry has to point at a device of kind disk.
        const bool pulled = device == nullptr && disk.state == wire::mpi::physdisk0::kStateMissing;
        if (!pulled && (device == nullptr || device->kind != DeviceKind::Disk))
            fail(at, "target " + std::to_string(disk.target) + " is not a disk of this controller");
        for (const PhysDisk& other : c.physDisks) {
            if (other.num == disk.num || other.target == disk.target)
                fail(at, "number or target already used by another physical disk");
        }
        c.physDisks.push_back(disk);
    }
    const json& volumes = array(j, "volumes", where);
    for (size_t i = 0; i < volumes.size(); ++i) {
        const std::string at = where + ".volumes[" + std::to_string(i) + "]";
        Volume v = readVolume(volumes[i], c, at);
        // Checked against the volumes already accepted, so the message names the later of the two.
        // The address is target and bus together: target 0 on bus 0 and target 0 on bus 1 may both
        // exist.
        for (const Volume& other : c.volumes) {
            if (other.target == v.target && other.bus == v.bus)
                fail(at, "two volumes at target " + std::to_string(v.target));
            for (uint8_t m : v.members) {
                if (std::find(other.members.begin(), other.members.end(), m) != other.members.end())
                    fail(at, "a member belongs to another volume");
            }
        }
        c.volumes.push_back(std::move(v));
    }
    // Called for its effect on c.physDisks alone; the number returned isn't needed. Coming after
    // the volumes, spares take no physical disk number before the members have theirs.
    const json& spares = array(j, "hotSpares", where);
    for (const json& s : spares)
        physDiskFor(c, static_cast<int>(number(s, where + ".hotSpares", 15)), 1, where + ".hotSpares");
    // An explicit list, even an empty one, switches off the search, so "seps": [] gives a
    // controller that lists none. Without the key they are found from the devices, which is why
    // those must be read first.
    if (j.contains("seps")) {
        for (const json& s : array(j, "seps", where)) {
            requireObject(s, where + ".seps");
            requireKnownKeys(s, where + ".seps", {"target", "bus"});
            c.seps.push_back(
                Sep{field<uint8_t>(s, "target", where + ".seps", 0), field<uint8_t>(s, "bus", where + ".seps", 0)});
        }
    } else {
        findEnclosureProcessors(c);
    }
    if (c.seps.size() > wire::mpi::ioc4::kMaxSepEntries)
        fail(where + ".seps", "must list at most " + std::to_string(wire::mpi::ioc4::kMaxSepEntries));
    // The default grows with the list but doesn't fall below the controller's own. The length
    // check above comes first, so that the cast to 8 bits works on a bounded count.
    c.maxSep = field<uint8_t>(j, "maxSep", where, std::max<uint8_t>(c.maxSep, static_cast<uint8_t>(c.seps.size())));
    if (c.maxSep > wire::mpi::ioc4::kMaxSepEntries)
        fail(where + ".maxSep", "must be at most " + std::to_string(wire::mpi::ioc4::kMaxSepEntries));
    // Events go in file order, oldest first, and the loop after this one drops from the front
    // until the queue fits. With eventCapacity 2 and three events listed, the last two stay.
    for (const json& e : array(j, "events", where)) {
        requireObject(e, where + ".events");
        requireKnownKeys(e, where + ".events", {"code", "context", "data"});
        EventRecord r;
        r.code = field<uint32_t>(e, "code", where + ".events", 0);
        r.context = field<uint32_t>(e, "context", where + ".events", 0);
        fromHex(text(e, "data", where + ".events", ""), r.data.data(), r.data.size(), where + ".events.data");
        c.events.push_back(r);
    }
    while (c.events.size() > c.eventCapacity) c.events.pop_front();
    return c;
}

Fault readFault(const json& j, const std::string& where) {
    requireObject(j, where);
    requireKnownKeys(j, where,
                     {"kind", "port", "controlCode", "driverFunction", "function", "action", "pageType", "pageNumber",
                      "opcode", "target", "nth", "every", "count", "error", "iocStatus", "logInfo", "seen"});
    Fault f;
    const std::optional<Fault::Kind> kind = topology::faultKindNamed(text(j, "kind", where, "iocStatus"));
    if (!kind)
        fail(where + ".kind", "must be openError, driverError or iocStatus");
    f.kind = *kind;
    // Tells an absent key from one given as 0, which field() with a fallback can't do: "function":
    // 0 sets the field, while leaving it out keeps the Fault's initial value.
    auto optional = [&](const char* key, uint64_t max) -> std::optional<uint64_t> {
        if (!j.contains(key))
            return std::nullopt;
        return number(j.at(key), where + "." + key, max);
    };
    if (auto v = optional("port", 0xFFFF))
        f.port = static_cast<unsigned>(*v);
    if (auto v = optional("controlCode", 0xFFFFFFFF))
        f.controlCode = static_cast<uint32_t>(*v);
    if (auto v = optional("driverFunction", 0xFFFFFFFF))
        f.driverFunction = static_cast<uint32_t>(*v);
    if (auto v = optional("function", 0xFF))
        f.function = static_cast<uint8_t>(*v);
    if (auto v = optional("action", 0xFF))
        f.action = static_cast<uint8_t>(*v);
    if (auto v = optional("pageType", 0xFF))
        f.pageType = static_cast<uint8_t>(*v);
    if (auto v = optional("pageNumber", 0xFF))
        f.pageNumber = static_cast<uint8_t>(*v);
    if (auto v = optional("opcode", 0xFF))
        f.opcode = static_cast<uint8_t>(*v);
    if (j.contains("target")) {
        // "B:T", or a target number on bus 0.
        const json& target = j.at("target");
        unsigned bus = 0;
        unsigned id = 0;
        char end = 0;
        if (target.is_string()) {
            const std::string given = target.get<std::string>();
            // The trailing %c catches leftover text, so exactly 2 conversions means the whole text
            // fitted: "0:3" gives 2, "0:3x" gives 3 and "3" gives 1. A lone target must therefore
            // be a JSON number, not a text.
            if (std::sscanf(given.c_str(), "%u:%u%c", &bus, &id, &end) != 2 || bus > 0xFF || id > 0xFF)
                fail(where + ".target", "must be \"bus:target\" (each 0 to 255) or a target number");
        } else {
            id = static_cast<unsigned>(number(target, where + ".target", 0xFF));
        }
        f.targetBus = static_cast<uint8_t>(bus);
        f.targetID = static_cast<uint8_t>(id);
    }
    const bool every = flag(j, "every", where, false);
    if (every && j.contains("nth"))
        fail(where + ".nth", "goes with every=false, not with every");
    // nth 0 is the stored form of "every", which is why a written nth of 0 is refused. With
    // neither key given, nth is 1.
    f.nth = every ? 0 : field<uint32_t>(j, "nth", where, 1);
    if (!every && f.nth == 0)
        fail(where + ".nth", "must be 1 or more (every=true fails every matching request)");
    f.count = field<uint32_t>(j, "count", where, 1);
    if (f.count == 0)
        fail(where + ".count", "must be 1 or more");
    // Looks at whether count was written, not at its value: a fault with every set still holds the
    // default count of 1 in the field.
    if (f.nth == 0 && j.contains("count"))
        fail(where + ".count", "goes with nth, not with every");
    f.error = field<uint32_t>(j, "error", where, 31);  // ERROR_GEN_FAILURE
    f.iocStatus = field<uint16_t>(j, "iocStatus", where, wire::mpi::kStatusInternalError);
    f.logInfo = field<uint32_t>(j, "logInfo", where, 0);
    f.seen = field<uint32_t>(j, "seen", where, 0);
    return f;
}

// " at line L, column C: what is wrong", for a text that is not JSON; the parser counts the
// position in bytes from 1, and a text that ends too early points just past its end.
std::string whereJsonStops(const std::string& text) {
    try {
        // Parses the text a second time, now with exceptions on, because the first parse reports a
        // bad text only as a discarded value. The last argument again allows comments, so both
        // parses judge the text by the same rules.
        const json parsed = json::parse(text, nullptr, true, true);
        if (!parsed.is_discarded())
            return "";
    } catch (const json::parse_error& e) {
        const size_t end = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
        size_t line = 1;
        size_t column = 1;
        for (size_t i = 0; i < end; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        // The parser's own text: "[json.exception.parse_error.101] parse error at line 1, column 2: syntax ...".
        const std::string what = e.what();
        // The first ": " comes after the parser's own line and column, so cutting there leaves
        // only the reason and the position isn't given twice.
        const size_t colon = what.find(": ");
        return " at line " + std::to_string(line) + ", column " + std::to_string(column) +
               (colon == std::string::npos ? "" : ": " + what.substr(colon + 2));
    } catch (const json::exception& e) {
        // A number no double holds (1e400): the parser's words without its own tag.
        const std::string what = e.what();
        const size_t tagEnd = what.find("] ");
        return ": " + (tagEnd == std::string::npos ? what : what.substr(tagEnd + 2));
    }
    return "";
}

}  // namespace

nlohmann::json parseTopology(const std::string& text, std::string& error) {
    // Where the parser is: one frame per open object or list, named as the reader's messages
    // name places ("ports[0].controller"). A topology is a few levels deep: past kDeepest the
    // text is refused, so that names kept per level stay small.
    struct Frame {
        // `items` counts the finished entries of a list and is thus the index of the one being
        // read; `key` and `keys` serve objects. `name` is the full path of the object or list,
        // empty for the outermost one.
        bool list = false;
        size_t items = 0;
        std::string name;
        std::string key;
        std::unordered_set<std::string> keys;
    };
    // Past a limit: where, and what was passed.
    struct TooMuch {
        std::string where;
        std::string what;
    };
    std::vector<Frame> frames;
    std::string duplicate;
    // Names the value about to start from its parent. In the root the key "ports" gives "ports";
    // the first entry of that list gives "ports[0]", and its key "controller" gives
    // "ports[0].controller".
    const auto childName = [&]() -> std::string {
        if (frames.empty())
            return "";
        const Frame& parent = frames.back();
        if (parent.list)
            return parent.name + "[" + std::to_string(parent.items) + "]";
        return parent.name.empty() ? parent.key : parent.name + "." + parent.key;
    };
    const auto itemEnded = [&]() {
        // The order of the conditions matters: the count goes up only for an entry of a list.
        // Entries of objects are limited by their number of keys instead.
        if (!frames.empty() && frames.back().list && ++frames.back().items > kMostEntries)
            throw TooMuch{frames.back().name, "holds more than " + std::to_string(kMostEntries) + " entries"};
    };
    const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start: {
                Frame frame;
                frame.list = event == json::parse_event_t::array_start;
                // Taken before the push, while frames.back() is still the parent. The depth check
                // also counts the frames already open, so 32 levels pass and the 33rd is refused.
                frame.name = childName();
                if (frames.size() >= kDeepestTopology)
                    throw TooMuch{frame.name, "nested more than " + std::to_string(kDeepestTopology) + " levels deep"};
                frames.push_back(std::move(frame));
                break;
            }
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                if (!frames.empty())
                    frames.pop_back();
                // Runs after the pop, so the object or list that just closed counts as one
                // finished entry of the list around it.
                itemEnded();
                break;
            case json::parse_event_t::key: {
                Frame& frame = frames.back();
                frame.key = parsed.get<std::string>();
                // insert answers false for a key already in this object. Only the first repeat is
                // kept, and the parse goes on, so a syntax error further down is reported in
                // preference to it.
                if (!frame.keys.insert(frame.key).second && duplicate.empty())
                    duplicate = (frame.name.empty() ? "topology" : frame.name) + "." + frame.key;
                if (frame.keys.size() > kMostEntries)
                    throw TooMuch{frame.name, "holds more than " + std::to_string(kMostEntries) + " keys"};
                break;
            }
            case json::parse_event_t::value:
                itemEnded();
                break;
        }
        // True keeps the value; the callback only watches and filters nothing out.
        return true;
    };
    json parsed;
    try {
        // Exceptions are off for bad JSON, which comes back as a discarded value. TooMuch is
        // thrown by the callback itself, not by the parser, and so passes through to the catch
        // below.
        parsed = json::parse(text, watch, false, true);
    } catch (const TooMuch& limit) {
        error = (limit.where.empty() ? "topology" : limit.where) + ": " + limit.what;
        return json(json::value_t::discarded);
    }
    if (parsed.is_discarded()) {
        error = "not valid JSON" + whereJsonStops(text);
        return parsed;
    }
    if (!duplicate.empty()) {
        // The parser would keep the last value, so the file would not say what it seems to.
        error = duplicate + ": given twice";
        return json(json::value_t::discarded);
    }
    return parsed;
}

bool deviceFromJson(const json& device, Device& result, std::string& error, const std::string& where) {
    try {
        // readDevice returns a complete device or throws, so on failure `result` keeps what the
        // caller had in it. The same holds for faultFromJson.
        result = readDevice(device, where);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool faultFromJson(const json& fault, Fault& result, std::string& error, const std::string& where) {
    try {
        result = readFault(fault, where);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool stateFromJson(const json& topology, MachineState& state, std::string& error) {
    try {
        requireObject(topology, "topology");
        // savedAt is written into state files: when the machine was saved.
        requireKnownKeys(topology, "topology", {"stateFile", "persist", "ports", "faults", "savedAt", "clockAheadMs"});
        // Everything is built here and moved into `state` only at the end, so a faulty document
        // leaves the caller's state untouched.
        MachineState result;
        result.stateFile = text(topology, "stateFile", "topology", "");
        result.persistInPlace = flag(topology, "persist", "topology", false);
        // Read as unsigned, which rules out negative values, and compared with the limit before
        // the cast, so the signed field can't overflow.
        const uint64_t ahead = field<uint64_t>(topology, "clockAheadMs", "topology", 0);
        if (ahead > static_cast<uint64_t>(kLongestClockAheadMs))
            fail("topology.clockAheadMs", "must be at most " + std::to_string(kLongestClockAheadMs));
        result.clockAheadMs = static_cast<int64_t>(ahead);
        // When a state file was saved, which the clocks start from: a time they can count on.
        if (topology.contains("savedAt")) {
            const json& savedAt = topology.at("savedAt");
            // The two integer forms are tested apart so that neither cast can change the value: a
            // huge unsigned number doesn't turn negative, nor a negative one huge. Unlike other
            // numbers, savedAt isn't accepted as a text. Here it is only checked, not put in the
            // state.
            const bool counted = savedAt.is_number_unsigned()
                                     ? savedAt.get<uint64_t>() <= static_cast<uint64_t>(kLatestSavedAtMs)
                                     : savedAt.is_number_integer() && savedAt.get<int64_t>() >= 0 &&
                                           savedAt.get<int64_t>() <= kLatestSavedAtMs;
            if (!counted)
                fail("topology.savedAt", "must be milliseconds since 1970 from 0 to " + std::to_string(kLatestSavedAtMs));
        }
        const json& ports = array(topology, "ports", "topology");
        for (size_t i = 0; i < ports.size(); ++i) {
            const std::string where = "ports[" + std::to_string(i) + "]";
            const json& p = ports[i];
            requireObject(p, where);
            requireKnownKeys(p, where,
                             {"port", "driver", "driverType", "openError", "hasBus", "answers", "controller", "devices"});
            Port port;
            if (!p.contains("port"))
                fail(where, "needs a port number");
            // Read as 16 bits and then held to 255, so that 300 gets the message explaining the
            // limit. A number past 65535 is already refused by field().
            port.number = field<uint16_t>(p, "port", where, 0);
            // Windows numbers a SCSI port in one byte (the port of a SCSI address, the N of
            // \\.\ScsiN:); ports the library does not look at (16 and up) may still be listed.
            if (port.number > kLastScsiPort)
                fail(where + ".port", "must be 0 to " + std::to_string(kLastScsiPort) +
                                          ": the registry's SCSI device map numbers a port in one byte");
            for (const Port& other : result.ports) {
                if (other.number == port.number)
                    fail(where, "port " + std::to_string(port.number) + " is given twice");
            }
            // A null driver means the same as none given, and port.driver is left unset; an empty
            // text does set it.
            if (auto it = p.find("driver"); it != p.end() && !it->is_null())
                port.driver = text(p, "driver", where, "");
            const std::string type = text(p, "driverType", where, "REG_SZ");
            // 1, 2 and 3 are the registry's own numbers for these value types.
            if (type == "REG_SZ")
                port.driverType = 1;
            else if (type == "REG_EXPAND_SZ")
                port.driverType = 2;
            else if (type == "REG_BINARY")
                port.driverType = 3;
            else
                fail(where + ".driverType", "must be REG_SZ, REG_EXPAND_SZ or REG_BINARY");
            port.openError = field<uint32_t>(p, "openError", where, 0);
            port.hasBus = flag(p, "hasBus", where, true);
            port.answers = flag(p, "answers", where, true);
            // Only a port with the key gets a controller; even "controller": {} makes one, with
            // every default.
            if (p.contains("controller"))
                port.controller = readController(p.at("controller"), where + ".controller");
            const json& devices = array(p, "devices", where);
            for (size_t k = 0; k < devices.size(); ++k)
                port.devices.push_back(readDevice(devices[k], where + ".devices[" + std::to_string(k) + "]"));
            result.ports.push_back(std::move(port));
        }
        const json& faults = array(topology, "faults", "topology");
        // Checked before any fault is read, so an overlong list is refused for its length even if
        // its entries are faulty too.
        if (faults.size() > kMostFaults)
            fail("topology.faults", "holds " + std::to_string(faults.size()) + " faults, more than " +
                                        std::to_string(kMostFaults));
        for (size_t i = 0; i < faults.size(); ++i)
            result.faults.push_back(readFault(faults[i], "faults[" + std::to_string(i) + "]"));
        state = std::move(result);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

}  // namespace kelpra::emu
