// The emulated machine: a registry, a miniport driver and IR controllers in software,
// driven from a topology file (docs/emulator.md gives its format).
//
// The library reaches it through kelpra::os::Machine only. Two entry points create it:
//
//   defaultLab()                 the built-in lab (examples/default-lab.json, compiled in)
//   loadMachine(path, error)     a topology file; null with the reason in `error` on failure
//
// EmulatedMachine adds a test surface: the request log, fault injection, a manual clock for
// resyncs, and inspection and change of the state (a disk's pages and sectors, slot status,
// the event ring).
//
// What the machine answers to requests that make no sense:
//   - miniport requests shorter than 36 bytes, with a HeaderLength other than 28, another
//     signature than "4.00    ", a Length past the buffer, or an MPI frame that does not fit:
//     ERROR_INVALID_PARAMETER (87), buffer untouched;
//   - an unknown control code or driver function, or any request to a port of another
//     driver: ERROR_INVALID_FUNCTION (1);
//   - an unknown MPI function: IOCStatus 0x0001; a data length past the buffer: 0x0003;
//     unknown configuration pages or addresses: 0x0022; config actions a page does not
//     take: 0x0020; RAID actions on volumes or disks that do not exist, with bad members or
//     unknown action codes: 0x0007; at the volume or disk limit: 0x0006; deleting a disk
//     that a volume uses: 0x0008; SCSI requests to bus 1 and above 0x0041, to targets 16 and
//     above 0x0042, to targets where no device answers 0x0043;
//   - SCSI commands a device does not support: CHECK CONDITION, ILLEGAL REQUEST with ASC 0x20
//     (invalid opcode) or 0x24 (invalid field in CDB); bad MODE SELECT lists ASC 0x26.
// Whatever bytes it is handed, it reads and writes only the buffer it was given.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "emulator/State.h"
#include "emulator/StateFile.h"
#include "os/Machine.h"

namespace kelpra::emu {

// The built-in lab: two IR controllers and one port of another driver.
std::shared_ptr<kelpra::os::Machine> defaultLab();

// The machine of a topology file; null, with the reason in `error`, when it cannot be read.
std::shared_ptr<kelpra::os::Machine> loadMachine(const std::string& topologyPath, std::string& error);

// One miniport request as it was sent and as it was answered.
struct LoggedRequest {
    unsigned port = 0;
    std::vector<uint8_t> sent;
    std::vector<uint8_t> answered;
    uint32_t result = 0;  // 0, or the Windows error the request failed with
};

class EmulatedMachine : public kelpra::os::Machine {
public:
    // Builders. `topologyPath` names where the topology came from: a relative "stateFile"
    // is taken relative to its folder, and "persist" rewrites it.
    static std::shared_ptr<EmulatedMachine> fromJson(const nlohmann::json& topology, std::string& error,
                                                     const std::string& topologyPath = "");
    static std::shared_ptr<EmulatedMachine> fromText(const std::string& text, std::string& error);
    static std::shared_ptr<EmulatedMachine> fromFile(const std::string& path, std::string& error);
    static std::shared_ptr<EmulatedMachine> lab();

    // Makes a new lab file at `path` that keeps its state in itself ("persist"): the machine
    // of the topology `topologyText`, `origin` naming it in messages. False, with the reason,
    // when the topology is not valid or `path` exists or cannot be written.
    static bool createLab(const std::string& path, const std::string& topologyText, const std::string& origin,
                          std::string& error);

    // kelpra::os::Machine.
    bool openKey(const std::string& path) override;
    std::optional<kelpra::os::RegistryValue> queryValue(const std::string& keyPath, const std::string& name) override;
    std::vector<std::string> subkeys(const std::string& keyPath) override;
    // Every value of a key of the device map, in the order a port driver writes them (none
    // for a key that does not exist), so that a driver host can write the map out whole.
    std::vector<std::pair<std::string, kelpra::os::RegistryValue>> values(const std::string& keyPath);
    uint32_t openPort(unsigned port) override;
    uint32_t miniportControl(unsigned port, uint8_t* buffer, uint32_t size) override;
    // The operation lock of the threads of this process and, with a state file, the file's
    // lock for the whole operation: every process sharing the file waits for the operation to
    // end, and the operation's requests see no other process's change.
    uint32_t lockOperation(uint32_t timeoutMs) override;
    bool unlockOperation() override;

    // --- State. Changes made through these pointers are saved by save() or the next
    // request that changes something. ---
    MachineState& state() { return state_; }
    Port* port(unsigned number);
    Controller* controller(unsigned port);  // the IR controller on a SCSI port, or null
    Device* device(unsigned port, int target);
    Volume* volume(unsigned port, int target);
    // A 512-byte sector of a device or of a volume at the target (zeros where unwritten).
    Sector sector(unsigned port, int target, uint32_t lba);
    uint32_t slotStatus(unsigned port, int target);
    nlohmann::json toJson() const;

    // --- Events. ---
    // Raises an event as the controller on `port` would (code, 8 data bytes).
    void raiseEvent(unsigned port, uint32_t code, const std::array<uint8_t, 8>& data);
    // Makes a disk predict a failure; the trip is reported once reporting is enabled.
    void tripSmart(unsigned port, int target);

    // --- Faults: see Fault in State.h. ---
    void addFault(const Fault& fault) { state_.faults.push_back(fault); }
    void clearFaults() { state_.faults.clear(); }

    // --- Request log, oldest first; at most `limit` requests are kept (none until a test
    // sets a limit: a log in every process that runs the emulator would cost each of them). ---
    const std::deque<LoggedRequest>& requestLog() const { return log_; }
    void clearRequestLog() { log_.clear(); }
    void setRequestLogLimit(size_t limit);

    // --- Clock: real time unless a test takes it over. ---
    void useManualClock(int64_t startMs = 0);
    // Moves the clock on: the test's clock, or else the machine's own clock, whose lead over
    // real time is kept in the state (and in the state file, for every process that shares it).
    // False, with nothing changed, when that lead would pass kLongestClockAheadMs.
    bool advanceClock(int64_t ms);
    int64_t now() const;

    // --- Changes from outside the firmware (Hardware.h), and the state as it stands: each
    // runs under the state file's lock against the state the file holds, after the clock has
    // moved every resync on; a change that was made and changed the state is saved. ---
    // Answers the change's own answer: empty when it was made, else why not.
    std::string changeHardware(const std::function<std::string(MachineState&)>& change);
    MachineState currentState();

    // --- Persistence. ---
    const std::string& persistPath() const { return persistPath_; }
    // The longest wait for the state file's lock (kStateFileWaitMs unless a test shortens it);
    // a request that waited longer answers WAIT_TIMEOUT (258).
    void setStateFileWait(int64_t ms) { stateFileWaitMs_ = ms; }
    bool save(std::string& error);

private:
    // fromJson, for a topology read from `topologyPath` when the file was at `readAs`.
    static std::shared_ptr<EmulatedMachine> build(const nlohmann::json& topology, std::string& error,
                                                  const std::string& topologyPath, const FileVersion& readAs);
    std::vector<std::string> subkeysByNumber(const std::string& keyPath);
    uint32_t dispatch(Port& port, uint8_t* buffer, uint32_t size);
    uint32_t answerPassThrough(unsigned port, Controller& controller, uint8_t* buffer, uint32_t limit);
    uint32_t answerDriverFunction(Controller& controller, uint8_t* buffer, uint32_t limit);
    void changed();
    // Runs one request under the state file's lock, against the state the file holds, and
    // writes what the request changed (without a state file: just runs it).
    uint32_t underStateFile(const std::function<uint32_t()>& request);
    // Reads the state file if another process wrote it; with no file yet, the state built
    // from `topology` stands and its clocks start.
    bool reload(std::string& error, const nlohmann::json* topology = nullptr);
    bool write(std::string& error);   // writes the state file; the lock is held
    void startClocks(const nlohmann::json& saved);
    void advanceEveryResync();

    MachineState state_;
    std::deque<LoggedRequest> log_;
    size_t logLimit_ = 0;  // off unless a test asks for it
    bool manualClock_ = false;
    int64_t manualNowMs_ = 0;
    std::string persistPath_;
    FileVersion seen_;  // the state file's version this state was read from or written as
    // Whether a request or a change changed the state since it was read or written: each
    // change says so itself (one that sets a value to what it was says nothing), so the file is
    // written only when something changed, without comparing the whole state.
    bool dirty_ = false;
    // Held by the thread in an operation, with the state file's lock it took.
    int operationDepth_ = 0;
    std::unique_ptr<StateFileLock> operationFileLock_;
    bool fileSeenInOperation_ = false;  // the file was looked at since the operation's lock was taken
    int64_t stateFileWaitMs_ = kStateFileWaitMs;
};

}  // namespace kelpra::emu
