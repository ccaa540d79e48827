// The IR controller's firmware: answers one MPI request frame against a controller's state,
// raising the events a controller raises and advancing its resyncs on the clock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "emulator/State.h"
#include "emulator/wire/Driver.h"
#include "emulator/wire/Mpi.h"

namespace kelpra::emu {

// One MPI request as the driver hands it to the firmware, and the firmware's answer.
struct Exchange {
    std::array<uint8_t, wire::mpi::kFrameMax> frame{};  // the request, zero past what was sent
    std::vector<uint8_t> dataOut;                       // data phase to the controller
    uint32_t dataInCapacity = 0;                        // most bytes the controller may return

    std::array<uint8_t, wire::driver::kReplyMax> reply{};
    uint32_t replyLength = 0;     // bytes of reply (a SCSI reply with sense counts its sense)
    bool replyPosted = true;      // false: no reply frame, the driver leaves the reply area as sent
    std::vector<uint8_t> dataIn;  // never longer than dataInCapacity
    bool changed = false;         // the controller's lasting state changed
};

// Answers the request in `exchange` at clock time nowMs.
void answerMpi(Controller& controller, Exchange& exchange, int64_t nowMs);

// Moves every resync forward to clock time nowMs (which becomes the controller's clockMs); a
// finished resync makes its volume optimal and raises its event. Answers true when the kept
// state changed: a resync ended or started counting; mere progress changes nothing kept.
bool advanceResyncs(Controller& controller, int64_t nowMs);

// A resync of the whole volume from the controller's clock time on; its ending, and a failed
// volume's, which stops it.
void startResync(Controller& controller, Volume& volume);
void stopResync(Volume& volume);
// Keeps the resync's progress as of the controller's clock time, so that time from now on
// counts (a volume that is disabled or enabled pauses or resumes its resync).
void countResyncFromNow(Controller& controller, Volume& volume);

// Queues an event when its code is enabled in the event mask; the ring keeps the newest
// eventCapacity records.
void raiseEvent(Controller& controller, uint32_t code, std::array<uint8_t, 8> data);
void raiseRaidEvent(Controller& controller, const Volume* volume, uint8_t reason, int physDiskNum = 0xFF,
                    uint8_t asc = 0, uint8_t ascq = 0);

// Reports a drive's SMART trip when it predicts a failure: for a disk of the RAID
// configuration (member or hot spare) the firmware's own report, once per physical disk (its
// page's SMART count and a RAID event); once the host has enabled the drive's informational
// exceptions (DEXCPT clear), the drive's report, once (a device status change event).
// Answers true when an event was raised.
bool reportSmartTrip(Controller& controller, Device& device);

// Lookups over the controller's state (null when absent).
Device* findDevice(Controller& controller, int target);
PhysDisk* findPhysDisk(Controller& controller, int num);
PhysDisk* physDiskAtTarget(Controller& controller, int target);
Volume* findVolume(Controller& controller, int bus, int target);
Volume* volumeOf(Controller& controller, uint8_t physDiskNum);

// Whether the operating system sees the target: a volume, or a device that is no RAID
// physical disk (a silent device counts: it answered when the bus was scanned).
bool targetVisible(Controller& controller, int target);

// A physical disk takes a new state (failed, missing, offline), as the firmware finds it: its
// volume degrades or fails, a matching hot spare takes the place of a lost member and is
// rebuilt, and the events of each change are raised.
void setPhysDiskState(Controller& controller, PhysDisk& disk, uint8_t state);

// Recomputes a volume's state from its members' states.
void updateVolumeState(Controller& controller, Volume& volume);

// Requests of the other handlers.
void answerConfig(Controller& controller, Exchange& exchange);
void answerRaidAction(Controller& controller, Exchange& exchange);

// Writes the reply frame header shared by every reply: function, message length, context.
void startReply(Exchange& exchange, uint32_t words);
void setIOCStatus(Exchange& exchange, uint16_t status);

}  // namespace kelpra::emu
