/*
 * Turns delete, initialize and identify requests on a logical drive into controller commands.
 * Deleting and clearing resolve the parent array to a bus and target id first, and answer
 * kBadRequest without sending anything when there is none. Identifying does not address the
 * volume: it follows the chunk children to the disks in the adapter's tree and passes the request
 * on to them.
 */
#include "ir/IRBasicLogicalDrive.h"

#include <array>
#include <cstring>

#include "ir/IRBasicArray.h"
#include "lib/Trace.h"
#include "model/Adapter.h"
#include "model/Chunk.h"
#include "model/HardDrive.h"
#include "mpi/RaidAction.h"
#include "scsi/WriteSectors.h"

namespace {

// initialize() clears the first two sectors of the volume.
constexpr unsigned kClearedBytes = 1024;

const IRBasicArray* volumeOf(const Array* array) {
    // The class test is what makes the cast below valid; callers get null for a missing array and
    // for one of another class, and must check for it.
    if (array == nullptr || !array->isA("IRBasicArray"))
        return nullptr;
    return static_cast<const IRBasicArray*>(array);
}

}  // namespace

IRBasicLogicalDrive::IRBasicLogicalDrive(Adapter* adapter_, Array* array_, int32_t logicalDriveID_, int32_t state_,
                                         int32_t raidLevel_, int32_t dataSpace_, int32_t paritySpace_,
                                         bool blockedAccess_, int32_t writeCacheMode_, bool lastDriveInArray_)
    : BasicLogicalDrive(adapter_, array_, logicalDriveID_, state_, raidLevel_, dataSpace_, paritySpace_, blockedAccess_,
                        writeCacheMode_, lastDriveInArray_) {
    trace(TraceBit::kConstruct, "Constructing IRBasicLogicalDrive\n");
}

IRBasicLogicalDrive::~IRBasicLogicalDrive() { trace(TraceBit::kDestruct, "Destructing IRBasicLogicalDrive\n"); }

bool IRBasicLogicalDrive::isA(const char* className) const {
    return isClassName(className, "IRBasicLogicalDrive") || BasicLogicalDrive::isA(className);
}

const char* IRBasicLogicalDrive::getClassName() const { return "IRBasicLogicalDrive"; }

Ret IRBasicLogicalDrive::deleteLogicalDrive() {
    const IRBasicArray* volume = volumeOf(array);
    if (volume == nullptr)
        return Ret(RetCode::kBadRequest);
    RaidAction action(adapter->getControllerID());
    return action.deleteVolume(static_cast<uint8_t>(volume->getVolumeBus()),
                               static_cast<uint8_t>(volume->getVolumeID()));
}

Ret IRBasicLogicalDrive::initialize() {
    const IRBasicArray* volume = volumeOf(array);
    if (volume == nullptr)
        return Ret(RetCode::kBadRequest);
    // Value initialization zeroes the whole buffer, and the write starts at block 0 of the volume,
    // not of a member disk.
    const std::array<unsigned char, kClearedBytes> zeros{};
    const WriteSectors write(adapter->getControllerID(), volume->getVolumeBus(), volume->getVolumeID(), 0,
                             kClearedBytes, zeros.data());
    return write.getResult();
}

Ret IRBasicLogicalDrive::identify(bool on) {
    // This answer stands only if no disk is asked. Otherwise each disk's answer replaces the one
    // before, so the last disk asked decides the result.
    Ret answer(RetCode::kNothingDone);
    for (RaidObject* child : getChildren()) {
        if (std::strcmp(child->getClassName(), "Chunk") != 0)
            continue;
        const auto* chunk = static_cast<const Chunk*>(child);
        const Addr member(static_cast<uint32_t>(adapter->getControllerID()), Addr::kNone, Addr::kNone,
                          static_cast<uint32_t>(chunk->getChannelID()), static_cast<uint32_t>(chunk->getDeviceID()));
        RaidObject* device = adapter->findObject(member);
        // The chunk names a position; what sits there now may be a tape drive or an enclosure.
        if (device == nullptr || !device->isA("HardDrive"))
            continue;
        answer = static_cast<HardDrive*>(device)->identify(on);
    }
    return answer;
}
