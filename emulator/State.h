// The emulated machine's state: its SCSI ports, the IR controllers behind the "hbampi" ports,
// their devices, RAID configuration and event queues, and the faults to inject. The topology
// file is this state written as JSON (Topology.h); the firmware and the driver change it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelpra::emu {

using Sector = std::array<uint8_t, 512>;
using SectorStore = std::map<uint32_t, Sector>;  // sparse: absent sectors read as zeros

enum class DeviceKind { Disk, Tape, Enclosure, Cdrom, Silent };

// When a device answers BUSY instead of carrying out a command.
enum class BusyMode { Never, Always, AfterFirstInquiry };

struct Device {
    int target = 0;
    int luns = 1;  // logical-unit keys the registry shows
    DeviceKind kind = DeviceKind::Disk;
    std::string vendor;
    std::string product;
    std::string revision;
    std::string serial;
    std::string fru;
    uint64_t blocks = 0;  // capacity in 512-byte sectors (disks)
    int busWidth = 16;    // 8, 16 or 32
    bool cmdQue = true;
    bool writeCache = false;
    bool writeCacheChangeable = true;
    std::array<uint8_t, 12> iePage{};  // informational-exceptions page, page code first
    bool smartTrip = false;            // the drive predicts a failure
    bool smartReported = false;        // the trip has been reported in an event
    bool unitAttention = false;        // a power-on unit attention is pending
    BusyMode busy = BusyMode::Never;
    bool inquired = false;  // a good INQUIRY has been answered (not kept across loads)
    bool failed = false;    // the drive has failed: it answers no command
    SectorStore sectors;
    // Enclosure processors: the targets in its slots and each slot's status word.
    std::vector<int> slots;
    std::map<int, uint32_t> slotStatus;
};

struct PhysDisk {
    uint8_t num = 0;
    int target = 0;
    uint8_t hotSparePool = 0;  // non-zero: a hot spare
    uint8_t state = 0;         // physical disk page state (0 online, 3 failed, ...)
    uint8_t flags = 0;         // out of sync, quiesced
    uint8_t settings = 0;
    uint16_t smartCount = 0;
};

struct Volume {
    int target = 0;
    int bus = 0;
    uint8_t type = 2;              // 0 striping, 1 enhanced mirroring, 2 mirroring
    std::vector<uint8_t> members;  // physical disk numbers
    std::vector<uint8_t> maps;     // PhysDiskMap of each member
    uint8_t flags = 0x01;          // enabled, quiesced, resync in progress
    uint8_t state = 0;             // 0 optimal, 1 degraded, 2 failed
    uint16_t settings = 0x000C;
    uint8_t hotSparePool = 0;
    uint32_t maxLba = 0;
    uint32_t stripeSize = 0;
    bool inactive = false;
    uint64_t resyncTotal = 0;
    uint64_t resyncRemaining = 0;  // as of the request being answered
    // The resync as the state keeps it: blocks remaining at clock time resyncSinceMs. The
    // clock alone moves resyncRemaining on from there, so a request that only reads leaves the
    // kept state as it was (kNotStarted: the clock starts when the machine is loaded).
    uint64_t resyncRemainingSince = 0;
    int64_t resyncSinceMs = kNotStarted;
    static constexpr int64_t kNotStarted = INT64_MIN;
    SectorStore sectors;     // the volume's own data as the host sees it
};

struct Sep {
    uint8_t target = 0;
    uint8_t bus = 0;
};

struct EventRecord {
    uint32_t code = 0;
    uint32_t context = 0;
    std::array<uint8_t, 8> data{};
};

struct Controller {
    uint32_t pciDeviceId = 0x0030;
    uint32_t pciRevision = 8;
    uint32_t subsystemId = 0x1000;
    uint32_t subsystemVendorId = 0x1B2E;
    uint32_t mpiPortNumber = 0;
    uint32_t firmwareVersion = 0x01032500;
    uint32_t biosVersion = 0x05100000;
    std::string driverVersion = "HBAMPI-1.09.05";
    uint8_t iocNumber = 0;
    uint64_t uniqueValue = 0;
    uint32_t capabilities = 0x00000007;
    uint8_t maxVolumes = 2;
    uint8_t maxPhysDisks = 6;
    uint8_t initiatorId = 7;
    uint32_t ioUnit2Current = 0;  // IO unit page 2 Flags, current and non-volatile copies
    uint32_t ioUnit2Nvram = 0;
    bool raidConfigValid = true;
    // Firmware that posts a full reply frame for every SCSI command; by default a command that
    // succeeded in full completes without one.
    bool alwaysReplyFrames = false;
    uint64_t resyncRate = 250000;  // blocks per second of clock time
    std::vector<Device> devices;
    std::vector<PhysDisk> physDisks;
    std::vector<Volume> volumes;
    std::vector<Sep> seps;
    uint8_t maxSep = 4;
    uint32_t eventMask = 0xFFFFFFFF;
    uint32_t eventCapacity = 50;
    uint32_t nextContext = 1;
    std::deque<EventRecord> events;  // oldest first
    int64_t clockMs = 0;             // clock time of the request being answered (not kept)
};

struct Port {
    unsigned number = 0;
    std::optional<std::string> driver;     // the "Driver" value; none: the key has no such value
    uint32_t driverType = 1;               // REG_SZ
    uint32_t openError = 0;                // non-zero: the port device cannot be opened
    bool hasBus = true;                    // the "Scsi Bus 0" key exists
    bool answers = true;                   // false: the driver answers no request (a hung controller)
    std::optional<Controller> controller;  // an IR controller (served by "hbampi")
    std::vector<Device> devices;           // registry-only devices of other drivers
};

// One fault to inject: which requests it matches, on which occurrence, and what it does.
struct Fault {
    enum class Kind { OpenError, DriverError, IocStatus };
    Kind kind = Kind::IocStatus;
    std::optional<unsigned> port;
    std::optional<uint32_t> controlCode;
    std::optional<uint32_t> driverFunction;  // 1, 10, 11, 12
    std::optional<uint8_t> function;         // MPI function
    std::optional<uint8_t> action;           // config or RAID action, SEP action
    std::optional<uint8_t> pageType;
    std::optional<uint8_t> pageNumber;
    std::optional<uint8_t> opcode;  // first CDB byte of a SCSI request
    // The device a request addresses: bus and target of a SCSI request (a RAID disk's through
    // its physical disk number), of a RAID volume page or of a RAID physical disk page.
    std::optional<uint8_t> targetBus;
    std::optional<uint8_t> targetID;
    uint32_t nth = 0;               // 1-based occurrence; 0 every matching request
    uint32_t count = 1;             // from the nth on, this many matching requests fail
    uint32_t error = 0;             // Windows error (OpenError, DriverError)
    uint16_t iocStatus = 0;         // IocStatus
    uint32_t logInfo = 0;
    uint32_t seen = 0;  // matching requests met so far
};

// How far the machine's clock may be put forward: a century, far beyond any rehearsal, and far
// from the limits of the clock's arithmetic.
inline constexpr int64_t kLongestClockAheadMs = 100LL * 366 * 24 * 3600 * 1000;

// The most faults a machine holds: every request is matched against every fault.
inline constexpr size_t kMostFaults = 256;

struct MachineState {
    std::vector<Port> ports;
    std::vector<Fault> faults;
    std::string stateFile;        // where changes are saved (empty: kept in memory only)
    bool persistInPlace = false;  // rewrite the topology file itself
    int64_t clockAheadMs = 0;     // how far the machine's clock has been put forward (kept)
};

}  // namespace kelpra::emu
