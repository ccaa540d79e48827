// IRBasicLogicalDrive: the logical drive of one RAID volume; its chunks name the member disks.
// Its operations address the volume through its IRBasicArray parent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/Addr.h"
#include "lib/AddrCollection.h"
#include "lib/Ret.h"
#include "ir/IRWire.h"
#include "model/BasicLogicalDrive.h"

class IRAdapter;

class IRBasicLogicalDrive : public BasicLogicalDrive {
public:
    // RAID level codes.
    static constexpr int32_t kRaid0 = 0;
    static constexpr int32_t kRaid1 = 1;
    static constexpr int32_t kRaid1E = 11;

    // Logical drive states.
    static constexpr int32_t kStateOptimal = 3;
    static constexpr int32_t kStateDegraded = 4;
    static constexpr int32_t kStateFailed = 2;

    // API codes of a creation refused before anything is sent (with Ret(-2)).
    static constexpr int32_t kCreateNoSize = 1;
    static constexpr int32_t kCreateBadLevel = 2;
    static constexpr int32_t kCreateBadMemberCount = 3;
    static constexpr int32_t kCreateTooManyArrays = 4;
    static constexpr int32_t kCreateNoSuchDevice = 5;
    static constexpr int32_t kCreateDeviceInUse = 6;
    static constexpr int32_t kCreateDeviceTooSmall = 7;
    static constexpr int32_t kCreateNotHardDrive = 8;
    // The answer of a creation refused with one of these codes.
    static Ret refusal(int32_t apiCode);

    // No level takes more members than a volume page lists: a longer list is refused with
    // kCreateBadMemberCount whatever else it asks for.
    static constexpr std::size_t kMaxCreationMembers = irwire::kMaxVolumeMembers;

    // The array must be an IRBasicArray.
    IRBasicLogicalDrive(Adapter* adapter_, Array* array_, int32_t logicalDriveID_, int32_t state_, int32_t raidLevel_,
                        int32_t dataSpace_, int32_t paritySpace_, bool blockedAccess_, int32_t writeCacheMode_,
                        bool lastDriveInArray_);
    ~IRBasicLogicalDrive() override;

    bool isA(const char* className) const override;
    const char* getClassName() const override;

    Ret deleteLogicalDrive() override;
    // Clears the first 1024 bytes of the volume itself.
    Ret initialize() override;
    // Identifies each member disk that the tree holds; -9 when it holds none.
    Ret identify(bool on) override;

    // A new volume of `level` (1 or 11) over the disks at `devices`, `size` megabytes of 2048
    // sectors. The address is not used. The tree is not changed.
    static Ret create(IRAdapter* adapter, Addr address, uint32_t level, AddrCollection devices, uint32_t size);
};

// Deletes the controller's RAID physical disks that no active volume uses and that are not
// hot spares; results are not looked at.
void removeOrphanPhysDisks(IRAdapter* adapter);
