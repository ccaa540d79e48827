/*
 * Carries driver requests from a raw buffer to the emulated controllers and back, over a state
 * that may live in a file shared by several processes. Requests run inside underStateFile, which
 * locks the file, loads it again if it changed, runs the request and saves if the state was marked
 * as changed. A control call then goes through dispatch, where injected faults come before the
 * controller's own answer. Code that changes the state has to call changed(), or the change is not
 * saved. lockOperation holds the file lock over a group of requests, which then share one look at
 * the file.
 */
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>

#include "emulator/Emulator.h"
#include "emulator/Firmware.h"
#include "emulator/StateFile.h"
#include "emulator/Topology.h"
#include "emulator/wire/Bytes.h"
#include "emulator/wire/Driver.h"
#include "emulator/wire/Mpi.h"

namespace kelpra::emu {
namespace {

namespace drv = wire::driver;
namespace mpi = wire::mpi;
using wire::getLe16;
using wire::getLe32;
using wire::putLe32;

// The system clock and not the steady one, because the value is written to the state file and
// compared by other processes, perhaps after a restart.
int64_t wallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// What a request is, as far as faults can tell it apart. Fields the buffer does not hold
// stay empty.
struct RequestKind {
    std::optional<uint32_t> controlCode;
    std::optional<uint32_t> driverFunction;
    std::optional<uint8_t> function;
    std::optional<uint8_t> action;
    std::optional<uint8_t> pageType;
    std::optional<uint8_t> pageNumber;
    std::optional<uint8_t> opcode;
    std::optional<uint8_t> bus;
    std::optional<uint8_t> target;
};

// The bus and target of a RAID physical disk of the controller.
void physDiskDevice(Controller* controller, int num, RequestKind& kind) {
    // Without a controller or a disk of this number both fields stay empty, and then a fault that
    // names a bus or a target does not match the request.
    const PhysDisk* disk = controller != nullptr ? findPhysDisk(*controller, num) : nullptr;
    if (disk != nullptr) {
        kind.bus = 0;
        kind.target = static_cast<uint8_t>(disk->target);
    }
}

// Runs before the frame has been checked, so it has to bear a buffer that is cut short: fields are
// filled in as far as `limit` shows them to be there. A pass-through request comes here twice,
// once for driver errors and once for IOC status faults.
RequestKind classify(const uint8_t* buffer, uint32_t limit, Controller* controller) {
    RequestKind kind;
    if (limit < drv::kHeaderSize)
        return kind;
    kind.controlCode = getLe32(buffer + drv::kControlCode);
    // A driver function has no MPI frame, so its code is all there is to tell. One too short to
    // hold the code goes on to the next test and leaves there with the control code alone.
    if (*kind.controlCode == drv::kControlDriverFunction && limit >= drv::kFunctionData) {
        kind.driverFunction = getLe32(buffer + drv::kFunctionCode);
        return kind;
    }
    const uint8_t* frame = buffer + drv::kPassRequest;
    // Offsets count from the start of the frame, and the byte asked about has to lie below
    // `limit`. A four-byte field is therefore tested at its last byte, as with the page address
    // below.
    const auto has = [&](uint32_t offset) { return drv::kPassRequest + offset < limit; };
    if (*kind.controlCode != drv::kControlMpiPassThrough || !has(mpi::kFunction))
        return kind;
    kind.function = frame[mpi::kFunction];
    switch (*kind.function) {
        case mpi::kFunctionConfig:
            kind.action = frame[mpi::config::kAction];
            if (has(mpi::config::kPageHeader + mpi::config::kHdrType)) {
                kind.pageNumber = frame[mpi::config::kPageHeader + mpi::config::kHdrNumber];
                kind.pageType = frame[mpi::config::kPageHeader + mpi::config::kHdrType] & 0x0F;
            }
            if (kind.pageType && has(mpi::config::kPageAddress + 3)) {
                const uint32_t address = getLe32(frame + mpi::config::kPageAddress);
                // A volume's address names bus and target directly. A physical disk's address is a
                // number that must be looked up, so that a fault set on a target also meets the
                // pages of the disk there.
                if (*kind.pageType == mpi::config::kTypeRaidVolume && address <= 0xFFFF) {
                    kind.bus = static_cast<uint8_t>(address >> 8);
                    kind.target = static_cast<uint8_t>(address & 0xFF);
                } else if (*kind.pageType == mpi::config::kTypeRaidPhysDisk && address <= 0xFF) {
                    physDiskDevice(controller, static_cast<int>(address), kind);
                }
            }
            break;
        case mpi::kFunctionRaidAction:
            kind.action = frame[mpi::raid::kAction];
            break;
        case mpi::kFunctionEnclosureProcessor:
            if (has(mpi::sep::kAction))
                kind.action = frame[mpi::sep::kAction];
            break;
        case mpi::kFunctionScsiIo:
        case mpi::kFunctionRaidPassThrough:
            if (has(mpi::scsiio::kCdb))
                kind.opcode = frame[mpi::scsiio::kCdb];
            if (*kind.function == mpi::kFunctionRaidPassThrough) {
                // In a RAID pass-through the target field holds a physical disk number. It is
                // turned into the disk's real target, so one fault on that target covers both ways
                // of reaching the disk.
                physDiskDevice(controller, frame[mpi::scsiio::kTargetId], kind);
            } else {
                kind.bus = frame[mpi::scsiio::kBus];
                kind.target = frame[mpi::scsiio::kTargetId];
            }
            break;
        default:
            break;
    }
    return kind;
}

template <typename T>
bool agrees(const std::optional<T>& wanted, const std::optional<T>& actual) {
    // A field the fault leaves open agrees with anything. One it names needs a value that is
    // present and equal: a fault on opcode 0x12 does not match a request that carries no opcode.
    return !wanted || (actual && *wanted == *actual);
}

// All conditions must hold together, so a fault that names nothing matches any request on any
// port.
bool matches(const Fault& f, unsigned port, const RequestKind& k) {
    return agrees(f.port, std::optional<unsigned>(port)) && agrees(f.controlCode, k.controlCode) &&
           agrees(f.driverFunction, k.driverFunction) && agrees(f.function, k.function) && agrees(f.action, k.action) &&
           agrees(f.pageType, k.pageType) && agrees(f.pageNumber, k.pageNumber) && agrees(f.opcode, k.opcode) &&
           agrees(f.targetBus, k.bus) && agrees(f.targetID, k.target);
}

// Counts the request against every fault of this kind that matches it; answers the first
// fault that fires on this occurrence. A count is kept only while it decides something (up
// to a fault's nth occurrence), so that a fault in force does not make every request a
// change of the kept state.
const Fault* firingFault(MachineState& state, Fault::Kind kind, unsigned port, const RequestKind& request,
                         bool& countsChanged) {
    const Fault* fired = nullptr;
    for (Fault& f : state.faults) {
        // The last occurrence that fails: the nth and count - 1 more.
        const uint64_t last = static_cast<uint64_t>(f.nth) + (f.count == 0 ? 0 : f.count - 1);
        // With nth 3 and count 2, `last` is 4: two matches are counted, the third and fourth fire,
        // and from the fifth on the fault is passed over with `seen` left at 4. A count of 0 works
        // as 1. With nth 0 nothing is counted and every match fires.
        if (f.kind != kind || !matches(f, port, request) || (f.nth != 0 && f.seen >= last))
            continue;
        if (f.nth != 0) {
            ++f.seen;
            countsChanged = true;
        }
        // The loop does not stop at the first fault that fires, since the later ones must count
        // this occurrence too. When several are due at once, their order in the list decides which
        // is answered.
        if (fired == nullptr && (f.nth == 0 || f.seen >= f.nth))
            fired = &f;
    }
    return fired;
}

}  // namespace

// --- Builders ---

std::shared_ptr<EmulatedMachine> EmulatedMachine::fromJson(const nlohmann::json& topology, std::string& error,
                                                           const std::string& topologyPath) {
    return build(topology, error, topologyPath, FileVersion{});
}

std::shared_ptr<EmulatedMachine> EmulatedMachine::build(const nlohmann::json& topology, std::string& error,
                                                        const std::string& topologyPath, const FileVersion& readAs) {
    auto machine = std::make_shared<EmulatedMachine>();
    if (!stateFromJson(topology, machine->state_, error))
        return nullptr;
    const std::filesystem::path origin(topologyPath);
    // Keeping the state in place needs a path. A topology given as text has none, so it falls to
    // its named state file, or keeps its state in memory alone.
    if (machine->state_.persistInPlace && !topologyPath.empty()) {
        machine->persistPath_ = topologyPath;
    } else if (!machine->state_.stateFile.empty()) {
        // A relative name is taken from the topology's folder: "state.json" named in "labs/a.json"
        // becomes "labs/state.json". Without a topology path it stays relative to the process's
        // working directory.
        std::filesystem::path file(machine->state_.stateFile);
        if (file.is_relative() && !topologyPath.empty())
            file = origin.parent_path() / file;
        machine->persistPath_ = file.string();
    }
    if (!machine->persistPath_.empty()) {
        if (!stateFilePlace(machine->persistPath_, error))
            return nullptr;
        // A load does not wait for another process's lock: the file it reads is whole either
        // way (each save renames a new one over it), and every request waits for the lock, with
        // the operation lock's limit, before it uses the state.
        StateFileLock lock(machine->persistPath_, 0);
        if (!lock.held() && !lock.timedOut()) {
            error = lock.error();
            return nullptr;
        }
        // With "persist" the topology just read is the state file: unless another process
        // replaced it since, it is the state the file holds, else it is read again. A resync
        // the state starts here is kept at once (or by the first request, when another process
        // holds the lock), so that the next process goes on with it rather than starting it
        // afresh.
        if (machine->persistPath_ == topologyPath && readAs.size >= 0 && fileVersion(topologyPath) == readAs) {
            // The document already built into the state is the file's content, so no second read
            // is needed. Recording its version spares the first request a reload.
            machine->seen_ = readAs;
            machine->startClocks(topology);
        } else if (!machine->reload(error, &topology)) {
            return nullptr;
        }
        if (lock.held() && machine->dirty_ && !machine->write(error))
            return nullptr;
    } else {
        machine->startClocks(topology);
    }
    return machine;
}

std::shared_ptr<EmulatedMachine> EmulatedMachine::fromText(const std::string& text, std::string& error) {
    std::string reason;
    const nlohmann::json topology = parseTopology(text, reason);
    if (topology.is_discarded()) {
        error = "the topology: " + reason;
        return nullptr;
    }
    return fromJson(topology, error);
}

std::shared_ptr<EmulatedMachine> EmulatedMachine::fromFile(const std::string& path, std::string& error) {
    // The version is taken before the text is read. If another process replaces the file in
    // between, build sees that the versions differ and reads it again; taken afterwards, old text
    // could pass for the new file.
    const FileVersion readAs = fileVersion(path);
    std::string text;
    if (!readLabFile(path, text, error))
        return nullptr;
    std::string reason;
    const nlohmann::json topology = parseTopology(text, reason);
    if (topology.is_discarded()) {
        error = path + ": " + reason;
        return nullptr;
    }
    auto machine = build(topology, reason, path, readAs);
    if (!machine)
        error = path + ": " + reason;
    return machine;
}

std::shared_ptr<EmulatedMachine> EmulatedMachine::lab() {
    std::string error;
    auto machine = fromText(defaultLabText(), error);
    if (!machine)
        std::fprintf(stderr, "kelpra emulator: built-in lab: %s\n", error.c_str());
    return machine;
}

bool EmulatedMachine::createLab(const std::string& path, const std::string& topologyText, const std::string& origin,
                                std::string& error) {
    // The text is turned into a full state before a file is made, so a topology with a mistake is
    // refused without leaving one behind. The file then holds the state as written out by
    // stateToJson, not the caller's text.
    const nlohmann::json topology = parseTopology(topologyText, error);
    if (topology.is_discarded()) {
        error = origin + ": " + error;
        return false;
    }
    MachineState state;
    if (!stateFromJson(topology, state, error)) {
        error = origin + ": " + error;
        return false;
    }
    // The lab is its own state file; a resync starts counting when the lab is first used.
    state.stateFile.clear();
    state.persistInPlace = true;
    return createFile(path, stateToJson(state).dump(2) + "\n", error);
}

std::shared_ptr<kelpra::os::Machine> defaultLab() { return EmulatedMachine::lab(); }

std::shared_ptr<kelpra::os::Machine> loadMachine(const std::string& topologyPath, std::string& error) {
    return EmulatedMachine::fromFile(topologyPath, error);
}

// --- The state file ---

void EmulatedMachine::startClocks(const nlohmann::json& saved) {
    // A resync kept without its starting time (a topology, or a state file of an earlier
    // version, which gives when it was saved) counts from then.
    const int64_t start = saved.is_object() && saved.contains("savedAt") && saved["savedAt"].is_number_integer()
                              ? saved["savedAt"].get<int64_t>() + state_.clockAheadMs
                              : now();
    // `savedAt` is wall time while resyncs count in the machine's time, so the lead is added to
    // it: saved at 1000 with a lead of 500, an undated resync starts at 1500.
    for (Port& p : state_.ports) {
        if (!p.controller)
            continue;
        p.controller->clockMs = now();
        for (Volume& v : p.controller->volumes) {
            // A resync that already has its starting time keeps it, so loading a state again does
            // not set it back. Only one that gets its time here marks the state as changed.
            if ((v.flags & wire::mpi::volume0::kFlagResyncInProgress) == 0 || v.resyncSinceMs != Volume::kNotStarted)
                continue;
            v.resyncSinceMs = start;
            changed();
        }
    }
}

// Brings the state up to the file. A file that cannot be read or parsed leaves both the state and
// `seen_` as they were, so the next request tries again. `topology` is given by the first load
// alone, when the clocks have not started yet.
bool EmulatedMachine::reload(std::string& error, const nlohmann::json* topology) {
    const FileVersion version = fileVersion(persistPath_);
    if (version == seen_)
        return true;
    if (version.size < 0) {
        // No process has saved yet (or the file is gone): the topology's state stands.
        seen_ = version;
        if (topology != nullptr)
            startClocks(*topology);
        return true;
    }
    std::string text;
    if (!readLabFile(persistPath_, text, error))
        return false;
    const nlohmann::json saved = parseTopology(text, error);
    if (saved.is_discarded()) {
        error = persistPath_ + ": " + error;
        return false;
    }
    // Built apart and moved in at the end, so a document that fails halfway does not leave a mixed
    // state.
    MachineState loaded;
    if (!stateFromJson(saved, loaded, error)) {
        error = persistPath_ + ": " + error;
        return false;
    }
    // Where the state is kept stays as this process has it, whatever the file just read says about
    // it.
    loaded.stateFile = state_.stateFile;
    loaded.persistInPlace = state_.persistInPlace;
    state_ = std::move(loaded);
    // The mark is cleared before the clocks start, because startClocks may set it again for an
    // undated resync. The other way round, that starting time would not be saved.
    dirty_ = false;
    startClocks(saved);
    seen_ = version;
    return true;
}

// Takes the lock within the process first and the file's lock second, both within the one time
// limit. If the second times out, the depth and the first lock are given back, so a caller that
// gets an error holds nothing.
uint32_t EmulatedMachine::lockOperation(uint32_t timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    if (const uint32_t answer = Machine::lockOperation(timeoutMs); answer != 0)
        return answer;
    // Nested operations just raise the depth; the outermost one alone takes the file's lock. The
    // depth is counted without a state file too, as unlockOperation lowers it in either case.
    if (++operationDepth_ > 1 || persistPath_.empty())
        return 0;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Time spent on the first lock is taken off: of 5000 ms with 1200 used, 3800 are left, which
    // the state file's own limit may shorten further. A caller already past its limit gets 0, not
    // a negative wait.
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(timeoutMs) - waited.count());
    std::unique_ptr<StateFileLock> lock;
    try {
        lock = std::make_unique<StateFileLock>(persistPath_, std::min(left, stateFileWaitMs_));
    } catch (...) {
        // Memory ran out: the operation lock goes back, and the caller hears why.
        --operationDepth_;
        Machine::unlockOperation();
        throw;
    }
    if (lock->timedOut()) {
        --operationDepth_;
        Machine::unlockOperation();
        return drv::kWaitTimeout;
    }
    // A lock that cannot be had for another reason is reported by each request, as without
    // an operation.
    if (lock->held()) {
        // Another process may have saved while this one waited, so the first request of the
        // operation has to look at the file once more.
        operationFileLock_ = std::move(lock);
        fileSeenInOperation_ = false;
    }
    return 0;
}

bool EmulatedMachine::unlockOperation() {
    // Tested before the depth is touched, so a caller that does not hold the operation cannot
    // lower another's count.
    if (!holdsOperation())
        return false;
    // The locks go back in the reverse order. `operationFileLock_` must be emptied while the
    // operation is still held, since the next holder may set it at once.
    if (--operationDepth_ == 0)
        operationFileLock_.reset();
    return Machine::unlockOperation();
}

uint32_t EmulatedMachine::underStateFile(const std::function<uint32_t()>& request) {
    if (persistPath_.empty()) {
        const uint32_t result = request();
        // There is no file to bring up to date, so the mark has no further use.
        dirty_ = false;
        return result;
    }
    std::string error;
    // Inside an operation the operation's lock stands for the request's; while it is held no
    // other process writes the file, so one look at the file serves the whole operation.
    const bool inOperation = holdsOperation() && operationFileLock_;
    std::optional<StateFileLock> lock;
    if (!inOperation)
        lock.emplace(persistPath_, stateFileWaitMs_);
    if (lock && !lock->held()) {
        // The request has not run at this point, so the caller's failure code means that nothing
        // in the state was changed by it.
        std::fprintf(stderr, "kelpra emulator: %s\n", lock->error().c_str());
        // A wait past its limit answers as the operation lock's does.
        return lock->timedOut() ? drv::kWaitTimeout : drv::kErrorGenFailure;
    }
    if (!(inOperation && fileSeenInOperation_)) {
        if (!reload(error)) {
            std::fprintf(stderr, "kelpra emulator: %s\n", error.c_str());
            return drv::kErrorGenFailure;
        }
        // Remembered within an operation only. A request on its own gives up its lock at the end,
        // so the next one has to look again.
        fileSeenInOperation_ = inOperation;
    }
    const uint32_t result = request();
    // The request has already been carried out, so a failed save is reported on standard error and
    // the caller still gets the request's own result.
    if (dirty_ && !write(error))
        std::fprintf(stderr, "kelpra emulator: %s\n", error.c_str());
    return result;
}

// The caller must hold the file's lock, either its own or the operation's. The whole state is
// written at each save, not just what changed.
bool EmulatedMachine::write(std::string& error) {
    dirty_ = false;
    nlohmann::json document = stateToJson(state_);
    // Wall time without the machine's lead, which startClocks adds back when it loads the file.
    document["savedAt"] = wallMs();
    if (!replaceFile(persistPath_, document.dump(2) + "\n", error))
        return false;
    // Taken after the replacement, so that this process does not take its own save for another's
    // and load it again.
    seen_ = fileVersion(persistPath_);
    return true;
}

// Saves whether or not anything was marked as changed, and without loading the file first: the
// state in memory becomes the file's content.
bool EmulatedMachine::save(std::string& error) {
    dirty_ = false;
    if (persistPath_.empty())
        return true;
    StateFileLock lock(persistPath_, stateFileWaitMs_);
    if (!lock.held()) {
        error = lock.error();
        return false;
    }
    return write(error);
}

// --- The port device and the driver ---

uint32_t EmulatedMachine::openPort(unsigned number) {
    return underStateFile([&]() -> uint32_t {
        Port* p = port(number);
        if (p == nullptr)
            return drv::kErrorFileNotFound;
        // An opening carries no request fields, so a fault on openings that names a function, say,
        // does not match here; one that names the port may.
        RequestKind none;
        bool countsChanged = false;
        const Fault* fault = firingFault(state_, Fault::Kind::OpenError, number, none, countsChanged);
        if (countsChanged)
            changed();
        if (fault != nullptr)
            return fault->error;
        // With no fault in the way, the port's own setting decides: 0 opens it.
        return p->openError;
    });
}

uint32_t EmulatedMachine::miniportControl(unsigned number, uint8_t* buffer, uint32_t size) {
    // A null buffer is handled as an empty one, which makes the copies for the log harmless and
    // lets dispatch refuse it as too short.
    if (buffer == nullptr)
        size = 0;
    LoggedRequest entry;
    entry.port = number;
    // Copied before the request runs, since the answer is written over the same buffer.
    if (logLimit_ > 0)
        entry.sent.assign(buffer, buffer + size);
    const uint32_t result = underStateFile([&] {
        Port* p = port(number);
        if (p == nullptr)
            return drv::kErrorFileNotFound;
        // A port that does not answer fails before dispatch, so its requests do not count towards
        // any fault's nth occurrence.
        return p->answers ? dispatch(*p, buffer, size) : drv::kErrorIoDevice;
    });
    if (logLimit_ > 0) {
        // Failed requests are logged as well, including those stopped by the state file, with the
        // buffer as the caller gets it back.
        entry.answered.assign(buffer, buffer + size);
        entry.result = result;
        log_.push_back(std::move(entry));
        while (log_.size() > logLimit_) log_.pop_front();
    }
    return result;
}

// Checks the driver's header, then asks the faults, then hands over to the controller. A malformed
// request is refused first and so is not counted against any fault.
uint32_t EmulatedMachine::dispatch(Port& p, uint8_t* buffer, uint32_t size) {
    if (size < drv::kPassRequest || getLe32(buffer + drv::kHeaderLength) != drv::kHeaderSize ||
        std::memcmp(buffer + drv::kSignature, drv::kSignatureText, sizeof drv::kSignatureText) != 0)
        return drv::kErrorInvalidParameter;
    const uint32_t length = getLe32(buffer + drv::kLength);
    // The stated length leaves out the header. The size check above keeps the subtraction from
    // wrapping, and the lower bound makes sure that the fields before the pass-through frame are
    // there.
    if (length > size - drv::kHeaderSize || length < drv::kPassRequest - drv::kHeaderSize)
        return drv::kErrorInvalidParameter;
    // From here on this end counts and not the buffer's size: bytes past the stated length are
    // neither read nor written.
    const uint32_t limit = drv::kHeaderSize + length;

    bool countsChanged = false;
    const Fault* fault =
        firingFault(state_, Fault::Kind::DriverError, p.number, classify(buffer, limit, p.controller ? &*p.controller : nullptr), countsChanged);
    if (countsChanged)
        changed();
    if (fault != nullptr)
        return fault->error;
    // Placed after the faults, so a port without a controller can still answer with a driver error
    // set for it.
    if (!p.controller)
        return drv::kErrorInvalidFunction;
    switch (getLe32(buffer + drv::kControlCode)) {
        case drv::kControlMpiPassThrough:
            return answerPassThrough(p.number, *p.controller, buffer, limit);
        case drv::kControlDriverFunction:
            return answerDriverFunction(*p.controller, buffer, limit);
        default:
            return drv::kErrorInvalidFunction;
    }
}

uint32_t EmulatedMachine::answerPassThrough(unsigned number, Controller& c, uint8_t* buffer, uint32_t limit) {
    const uint32_t frameBytes = 4u * getLe16(buffer + drv::kPassRequestLength);
    // These checks carry the rest of the method: the frame fits the exchange's copy, and neither
    // `dataOutAt` nor the start of the data in lies past `limit`, so the subtractions below cannot
    // wrap.
    if (limit < drv::kDataIn || frameBytes == 0 || frameBytes > mpi::kFrameMax ||
        drv::kPassRequest + frameBytes > limit)
        return drv::kErrorInvalidParameter;
    const bool write = (getLe16(buffer + drv::kPassFlags) & drv::kPassFlagWrite) != 0;
    const uint32_t dataLength = getLe32(buffer + drv::kPassDataLength);
    // Data sent follows the frame directly, so its place depends on the frame's length: a frame of
    // 7 words puts it 28 bytes after the frame's start. Data returned has a fixed place.
    const uint32_t dataOutAt = drv::kPassRequest + frameBytes;

    Exchange x;
    std::memcpy(x.frame.data(), buffer + drv::kPassRequest, frameBytes);
    const bool fits = write ? dataLength <= limit - dataOutAt : dataLength <= limit - drv::kDataIn;
    bool countsChanged = false;
    const Fault* fault = firingFault(state_, Fault::Kind::IocStatus, number, classify(buffer, limit, &c), countsChanged);
    if (countsChanged)
        changed();
    // This kind of fault is told in the MPI reply while the driver call itself succeeds, unlike a
    // driver error, which fails the call. The frame is not carried out, so the controller stays as
    // it was.
    if (fault != nullptr) {
        startReply(x, 5);
        setIOCStatus(x, fault->iocStatus);
        putLe32(x.reply.data() + mpi::kReplyIOCLogInfo, fault->logInfo);
    } else if (!fits) {
        startReply(x, 5);
        setIOCStatus(x, mpi::kStatusInvalidSgl);
    } else {
        if (write)
            x.dataOut.assign(buffer + dataOutAt, buffer + dataOutAt + dataLength);
        else
            x.dataInCapacity = dataLength;
        answerMpi(c, x, now());
    }
    if (x.replyPosted) {
        // The whole reply area is cleared first, so a short reply does not leave bytes of the
        // buffer's earlier content behind it.
        std::memset(buffer + drv::kReply, 0, drv::kDataIn - drv::kReply);
        std::memcpy(buffer + drv::kReply, x.reply.data(), std::min<uint32_t>(x.replyLength, drv::kReplyMax));
    }
    if (!x.dataIn.empty())
        std::memcpy(buffer + drv::kDataIn, x.dataIn.data(), std::min<size_t>(x.dataIn.size(), limit - drv::kDataIn));
    if (x.changed)
        changed();
    // Zero says that the driver delivered the request. Whether the firmware accepted it stands in
    // the reply's IOCStatus.
    return 0;
}

uint32_t EmulatedMachine::answerDriverFunction(Controller& c, uint8_t* buffer, uint32_t limit) {
    // The controller's work goes on whichever request comes: a resync that ended while the
    // caller only polled the event queue has queued its event by now.
    if (advanceResyncs(c, now()))
        changed();
    uint8_t* data = buffer + drv::kFunctionData;
    const uint32_t room = limit - drv::kFunctionData;
    switch (getLe32(buffer + drv::kFunctionCode)) {
        case drv::kFunctionAdapterInfo: {
            if (room < drv::kInfoSize)
                return drv::kErrorInvalidParameter;
            std::memset(data, 0, drv::kInfoSize);
            putLe32(data + drv::kInfoStructSize, drv::kInfoSize);
            putLe32(data + drv::kInfoPortNumber, c.mpiPortNumber);
            putLe32(data + drv::kInfoPciDeviceId, c.pciDeviceId);
            putLe32(data + drv::kInfoPciRevision, c.pciRevision);
            putLe32(data + drv::kInfoSubsystemId, c.subsystemId);
            putLe32(data + drv::kInfoSubsystemVendorId, c.subsystemVendorId);
            putLe32(data + drv::kInfoDevicesAttached, static_cast<uint32_t>(c.devices.size()));
            putLe32(data + drv::kInfoFirmwareVersion, c.firmwareVersion);
            putLe32(data + drv::kInfoBiosVersion, c.biosVersion);
            // At most one byte less than the field is copied; the clearing above left the last
            // byte zero, so the text always ends.
            std::memcpy(data + drv::kInfoDriverVersion, c.driverVersion.data(),
                        std::min<size_t>(c.driverVersion.size(), drv::kInfoDriverVersionSize - 1));
            return 0;
        }
        case drv::kFunctionEventQuery:
            if (room < drv::kEventQuerySize)
                return drv::kErrorInvalidParameter;
            wire::putLe16(data + drv::kEventQueryCount,
                          static_cast<uint16_t>(std::min<size_t>(c.events.size(), 0xFFFF)));
            putLe32(data + drv::kEventQueryMask, c.eventMask);
            return 0;
        case drv::kFunctionEventEnable:
            if (room < 4)
                return drv::kErrorInvalidParameter;
            // Setting the mask already in force is no change, so a caller that enables its events
            // at every start does not cause a save.
            if (c.eventMask != getLe32(data + drv::kEventEnableMask)) {
                c.eventMask = getLe32(data + drv::kEventEnableMask);
                changed();
            }
            return 0;
        case drv::kFunctionEventRead: {
            // Whole records only: five queued events with room for three and a half give the first
            // three. Reading does not take events off the queue, so the next read returns them
            // again.
            const size_t fit = std::min<size_t>(c.events.size(), room / drv::kEventRecordSize);
            for (size_t i = 0; i < fit; ++i) {
                const EventRecord& e = c.events[i];
                uint8_t* record = data + i * drv::kEventRecordSize;
                putLe32(record + drv::kEventRecordCode, e.code);
                putLe32(record + drv::kEventRecordContext, e.context);
                std::memcpy(record + drv::kEventRecordData, e.data.data(), drv::kEventDataSize);
            }
            return 0;
        }
        default:
            return drv::kErrorInvalidFunction;
    }
}

// --- State ---

Port* EmulatedMachine::port(unsigned number) {
    // The pointer leads into `state_`, which a reload replaces as a whole, so neither it nor what
    // is reached through it may be kept across a request.
    for (Port& p : state_.ports) {
        if (p.number == number)
            return &p;
    }
    return nullptr;
}

Controller* EmulatedMachine::controller(unsigned number) {
    Port* p = port(number);
    return p && p->controller ? &*p->controller : nullptr;
}

Device* EmulatedMachine::device(unsigned number, int target) {
    Controller* c = controller(number);
    return c ? findDevice(*c, target) : nullptr;
}

Volume* EmulatedMachine::volume(unsigned number, int target) {
    Controller* c = controller(number);
    // Looks on bus 0 only; a volume on another bus is not found this way.
    return c ? findVolume(*c, 0, target) : nullptr;
}

Sector EmulatedMachine::sector(unsigned number, int target, uint32_t lba) {
    const SectorStore* store = nullptr;
    // A volume comes before a device with the same target. A sector with nothing stored, like an
    // unknown target, gives a default Sector.
    if (const Volume* v = volume(number, target))
        store = &v->sectors;
    else if (const Device* d = device(number, target))
        store = &d->sectors;
    if (store != nullptr) {
        if (auto it = store->find(lba); it != store->end())
            return it->second;
    }
    return Sector{};
}

uint32_t EmulatedMachine::slotStatus(unsigned number, int target) {
    Controller* c = controller(number);
    if (c == nullptr)
        return 0;
    for (const Device& d : c->devices) {
        // The first enclosure with an entry for the target answers. The result 0 can also mean
        // that there is no controller or no entry.
        if (auto it = d.slotStatus.find(target); d.kind == DeviceKind::Enclosure && it != d.slotStatus.end())
            return it->second;
    }
    return 0;
}

nlohmann::json EmulatedMachine::toJson() const { return stateToJson(state_); }

void EmulatedMachine::raiseEvent(unsigned number, uint32_t code, const std::array<uint8_t, 8>& data) {
    // This changes the state in memory without the file's lock. The mark leaves the saving to the
    // next request, or to save(); a request that first loads a newer file replaces the change.
    if (Controller* c = controller(number)) {
        kelpra::emu::raiseEvent(*c, code, data);
        changed();
    }
}

void EmulatedMachine::tripSmart(unsigned number, int target) {
    Controller* c = controller(number);
    Device* d = c ? findDevice(*c, target) : nullptr;
    if (d == nullptr)
        return;
    d->smartTrip = true;
    // Cleared along with setting the trip, so that a disk whose earlier trip was reported counts
    // as unreported again.
    d->smartReported = false;
    reportSmartTrip(*c, *d);
    changed();
}

std::string EmulatedMachine::changeHardware(const std::function<std::string(MachineState&)>& change) {
    // This text stays if underStateFile does not get as far as running the change. An empty answer
    // from `change` means that it was accepted.
    std::string answer = "the state file cannot be read or locked";
    underStateFile([&]() -> uint32_t {
        advanceEveryResync();
        // A change from outside is made once, by a person: whether it changed anything is told
        // by the state itself (clearing no fault changes nothing).
        const nlohmann::json before = stateToJson(state_);
        answer = change(state_);
        if (answer.empty() && stateToJson(state_) != before)
            changed();
        return 0;
    });
    return answer;
}

// Returns a copy, which later requests do not alter. If the file cannot be locked or read, it is
// the state last held in memory.
MachineState EmulatedMachine::currentState() {
    underStateFile([&]() -> uint32_t {
        advanceEveryResync();
        return 0;
    });
    return state_;
}

void EmulatedMachine::advanceEveryResync() {
    for (Port& p : state_.ports) {
        if (p.controller && advanceResyncs(*p.controller, now()))
            changed();
    }
}

// A limit of 0 empties the log and turns logging off, which also spares each request the two
// buffer copies.
void EmulatedMachine::setRequestLogLimit(size_t limit) {
    logLimit_ = limit;
    while (log_.size() > logLimit_) log_.pop_front();
}

void EmulatedMachine::useManualClock(int64_t startMs) {
    // Each resync goes on from where it stands, counted on the new clock.
    for (Port& p : state_.ports) {
        if (!p.controller)
            continue;
        // countResyncFromNow is given no time of its own, just the controller, so the controller's
        // clock has to be moved before the volumes are gone through.
        p.controller->clockMs = startMs;
        for (Volume& v : p.controller->volumes) {
            if ((v.flags & wire::mpi::volume0::kFlagResyncInProgress) != 0)
                countResyncFromNow(*p.controller, v);
        }
    }
    manualClock_ = true;
    manualNowMs_ = startMs;
}

bool EmulatedMachine::advanceClock(int64_t ms) {
    // The manual clock belongs to this process and is not part of the saved state, so it moves
    // outside the lock.
    if (manualClock_)
        manualNowMs_ += ms;
    bool moved = true;
    underStateFile([&]() -> uint32_t {
        // Without a test's clock, the machine's own clock is put forward: kept with the state,
        // so that every process sharing it sees the same time. A lead no process would load
        // again is refused before anything changes.
        if (!manualClock_) {
            // Compared against the room left, so that a huge `ms` cannot overflow a sum: with a
            // limit of 100 and a lead of 40, 60 is taken and 61 refused. A negative step is
            // refused as well, so the lead does not shrink.
            if (ms < 0 || ms > kLongestClockAheadMs - state_.clockAheadMs) {
                moved = false;
                return 0;
            }
            state_.clockAheadMs += ms;
            changed();
        }
        // Resyncs that end within the skipped time are finished in the same request, so their new
        // state is saved together with the new lead.
        advanceEveryResync();
        return 0;
    });
    return moved;
}

// A manual clock replaces the lead as well as the wall time: `clockAheadMs` is not added to it.
int64_t EmulatedMachine::now() const { return manualClock_ ? manualNowMs_ : wallMs() + state_.clockAheadMs; }

// Sets a mark and writes nothing. underStateFile saves once after the request, however many
// changes were made during it.
void EmulatedMachine::changed() { dirty_ = true; }


}  // namespace kelpra::emu
