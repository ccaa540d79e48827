// Fuzz target: every MPI command and driver information request of the library, answered by
// a driver that returns whatever the input says (ReplyDriver), and every accessor read over
// every index. Whatever counts, lengths and texts come back, nothing may be read or written
// outside a buffer and every text handed back must stay terminated.
//
// Input: a selector byte (bit 7 switches every trace bit on; bits 0-5 pick one command of
// kCommands, a value past the last runs them all in turn), then the arguments each command
// takes and the driver's answer records, in the order they are consumed.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

#include "fuzz/FuzzInput.h"
#include "fuzz/ReplyDriver.h"
#include "fuzz/Sink.h"
#include "mpi/IOCFacts.h"
#include "mpi/IOCPage2.h"
#include "mpi/IOCPage3.h"
#include "mpi/IOCPage4.h"
#include "mpi/IOUnitPage0.h"
#include "mpi/IOUnitPage2.h"
#include "mpi/RaidAction.h"
#include "mpi/RaidPhysicalDiskPage0.h"
#include "mpi/RaidVolumePage0.h"
#include "mpi/SCSIPortPage1.h"
#include "mpi/SCSIPortPage2.h"
#include "mpi/Win32AdapterInfo.h"

using kelpra::fuzz::FuzzInput;
using kelpra::fuzz::keep;

namespace {

// Reads each status field of a result and hands it to keep, so none of these reads can be dropped
// as unused. The casts turn a negative code into a well-defined unsigned value.
void keepRet(const Ret& r) {
    keep(static_cast<uint32_t>(r.GetReturnCode()));
    keep(static_cast<uint32_t>(r.GetIOCTLReturnCode()));
    keep(static_cast<uint32_t>(r.getIOCStatus()));
    keep(r.getIOCLogInfo());
}

// Masks one input byte to an adapter number from 0 to 63, so 0xC5 becomes 5. The number need not
// belong to an adapter that answers.
int adapterOf(FuzzInput& in) { return in.byte() & 0x3F; }

void iocFacts(FuzzInput& in) {
    IOCFacts facts(adapterOf(in));
    keepRet(facts.getRet());
    keep(facts.isOK());
    keep(facts.getIOCNumber());
    keep(facts.isRaidConfigValid());
    keep(facts.getIOCStatus());
    keep(facts.getNumberOfPorts());
    keep(facts.getMaxDevices());
    keep(facts.getMaxBuses());
    // Asks for the text at every buffer size from 1, which has room for the terminator alone, to
    // the whole array. Refilling with a non-zero byte each round keeps a terminator left by an
    // earlier round, or a zeroed buffer, from hiding a missing one.
    for (size_t size = 1; size <= 16; ++size) {
        std::array<char, 16> text;
        text.fill('\x7F');
        facts.getFWVersion(text.data(), size);
        kelpra::fuzz::keepText(text.data(), size, "IOCFacts::getFWVersion text not terminated within its size");
    }
}

void iocPage2(FuzzInput& in) {
    IOCPage2 page(adapterOf(in));
    keep(page.getPageVersion() + page.getPageLength());
    keep(page.getCapabilities());
    keep(page.getNumActiveVolumes() + page.getMaxVolumes() + page.getNumActivePhysDisks() + page.getMaxPhysDisks());
    // Covers each index an 8-bit count could allow, whatever count the page reports. The counter
    // is 16 bits wide because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (uint16_t i = 0; i < 256; ++i) {
        if (const uint8_t* volume = page.getVolume(i))
            for (uint32_t b = 0; b < 8; ++b) keep(volume[b]);
        // Called even where getVolume gave null, so these accessors must cope with an index past
        // the page's entries by themselves.
        keep(page.getVolumeID(i) + page.getVolumeBus(i) + page.getVolumeType(i));
    }
}

void iocPage3(FuzzInput& in) {
    IOCPage3 page(adapterOf(in));
    keep(page.getNumPhysDisks());
    for (uint16_t i = 0; i < 256; ++i) {
        // A non-null entry must have all four of its bytes readable; null means there is nothing
        // to read at this index.
        if (const uint8_t* disk = page.getPhysDisk(i))
            for (uint32_t b = 0; b < 4; ++b) keep(disk[b]);
        keep(page.getPhysDiskID(i) + page.getPhysDiskBus(i) + page.getPhysDiskIOC(i) + page.getPhysDiskNum(i));
    }
}

// Shared by the reads before and after the changes in iocPage4, so both walk the same 256 indexes.
void readSEPs(const IOCPage4& page) {
    keep(page.getActiveSEP() + page.getMaxSEP());
    for (uint16_t i = 0; i < 256; ++i) keep(page.getSEPTargetID(i) + page.getSEPBus(i));
}

void iocPage4(FuzzInput& in) {
    IOCPage4 page(adapterOf(in));
    readSEPs(page);
    // Bits 0 and 1 choose the changes independently: 0 only reads, 3 adds an SEP and then writes
    // the page through the same object.
    const uint8_t op = in.byte();
    if (op & 1) {
        // Read in its own statement because C++ leaves the order of evaluating arguments open; two
        // reads inside the call could swap bus and target between compilers and change what a
        // saved input means.
        const uint8_t bus = in.byte();
        keepRet(page.addSEP(bus, in.byte()));
    }
    if (op & 2) {
        // The caller's words: as many as the input gives, up to a whole data-out area.
        std::array<uint32_t, 256> words{};
        // A byte is at most 255, so the loop stays inside the 256 words.
        const uint32_t count = in.byte();
        for (uint32_t i = 0; i < count; ++i) words[i] = in.u32();
        keepRet(page.writePage(words.data(), count));
    }
    // Reads everything again, since an add or a write may have changed what the page object holds.
    readSEPs(page);
}

void ioUnitPage0(FuzzInput& in) {
    IOUnitPage0 page(adapterOf(in));
    kelpra::fuzz::keepText(page.getUniqueValue(), 17, "IOUnitPage0 unique value not terminated");
}

void ioUnitPage2(FuzzInput& in) {
    IOUnitPage2 page(adapterOf(in));
    keep(static_cast<uint32_t>(page.getPauseOnError()));
    // One byte decides whether to set the value and a second gives it. The second is consumed only
    // when the first has bit 0 set.
    if (in.byte() & 1)
        keepRet(page.setPauseOnError(in.byte() & 1));
    keep(static_cast<uint32_t>(page.getPauseOnError()));
}

void scsiPortPages(FuzzInput& in) {
    // Held in locals so that both pages address the same adapter and channel without consuming
    // further input.
    const int adapter = adapterOf(in);
    const int channel = in.byte();
    SCSIPortPage1 page1(adapter, channel);
    keep(page1.getPortSCSIID());
    SCSIPortPage2 page2(adapter, channel);
    keep(page2.getHostID());
    for (unsigned target = 0; target < 256; ++target) {
        const DeviceSettings settings = page2.getDeviceSettings(target);
        keep(settings.timeout + settings.syncFactor + settings.deviceFlags);
    }
}

void raidVolumePage0(FuzzInput& in) {
    const int adapter = adapterOf(in);
    const int bus = in.byte();
    RaidVolumePage0 page(adapter, bus, in.byte());
    keep(page.getVolumeType() + page.getVolumeState() + page.getHotSparePool() + page.getNumPhysDisks());
    keep(page.isEnabled() + page.isQuiesced() + page.isResyncInProgress() + page.isWriteCachingEnabled() +
         page.isPriorityResync());
    keep(page.getMaxLBA() + page.getStripeSize());
    // Goes past the disk count the page reported, so the accessors have to bound the index
    // themselves.
    for (uint16_t i = 0; i < 256; ++i) keep(page.getPhysDiskNum(i) + page.getPhysDiskMap(i));
}

void raidPhysicalDiskPage0(FuzzInput& in) {
    const int adapter = adapterOf(in);
    RaidPhysicalDiskPage0 page(adapter, in.byte());
    keep(page.getPhysDiskID() + page.getPhysDiskBus() + page.getPhysDiskIOC() + page.getPhysDiskNum());
    keep(page.getSepID() + page.getSepBus() + page.getHotSparePool() + page.getState());
    keep(page.isOutOfSync() + page.isQuiesced());
    keep(page.getMaxLBA() + page.getSmartCount());
}

// Every RAID action, each with arguments and page images from the input.
void raidActions(FuzzInput& in) {
    // One object serves the whole sequence, so whatever an action leaves in it is there for the
    // next one.
    RaidAction action(adapterOf(in));
    const unsigned count = 1 + in.byte() % 8;
    // The input is checked only between actions; one that starts on the last byte still asks for
    // the rest of its arguments.
    for (unsigned n = 0; n < count && !in.empty(); ++n) {
        const uint8_t op = in.byte();
        // Bus and target are consumed for every action, even those that ignore them, so each step
        // begins with the same three bytes.
        const uint8_t bus = in.byte();
        const uint8_t target = in.byte();
        // The remainder picks the action and 14 falls to the default. Bit 7 stays usable as a
        // flag: 2 and 137 both reach createVolume, with false and true.
        switch (op % 15) {
            case 0: {
                // Initialised so that keep reads a defined value even if a failed call leaves it
                // untouched.
                uint32_t status = 0;
                keepRet(action.getVolumeStatus(bus, target, status));
                keep(status);
                break;
            }
            case 1: {
                uint32_t indicator[4] = {};
                keepRet(action.getIndicatorStruct(bus, target, indicator));
                keep(indicator[0] + indicator[1] + indicator[2] + indicator[3]);
                break;
            }
            case 2: {
                // A volume page image with up to 255 members: NumPhysDisks is byte 36.
                std::array<uint8_t, 40 + 4 * 255> image{};
                // The modulus of 1061 allows lengths from 0 to the full 1060 bytes, so the copy
                // cannot overrun the image. Bytes not supplied stay zero.
                const std::span<const uint8_t> bytes = in.take(in.u16() % (image.size() + 1));
                std::memcpy(image.data(), bytes.data(), bytes.size());
                keepRet(action.createVolume(bus, target, image.data(), op & 0x80));
                break;
            }
            case 3:
                keepRet(action.deleteVolume(bus, target));
                break;
            case 4:
                keepRet(action.disableVolume(bus, target));
                break;
            case 5:
                keepRet(action.enableVolume(bus, target));
                break;
            case 6:
                keepRet(action.quiesceInternalIO(target));
                break;
            case 7:
                keepRet(action.enableInternalIO(target));
                break;
            case 8:
                keepRet(action.changeVolumeSettings(bus, target, in.u32()));
                break;
            case 9:
                keepRet(action.setPhysicalDiskOffline(target));
                break;
            case 10:
                keepRet(action.setPhysicalDiskOnline(target));
                break;
            case 11:
                keepRet(action.changePhysicalDiskSettings(target, in.u32()));
                break;
            case 12: {
                std::array<uint8_t, 120> image{};
                // The same bound as for the volume image: the remainder by 121 gives at most 120
                // bytes.
                const std::span<const uint8_t> bytes = in.take(in.byte() % (image.size() + 1));
                std::memcpy(image.data(), bytes.data(), bytes.size());
                uint8_t newDiskNum = 0xEE;
                keepRet(action.createPhysicalDisk(image.data(), newDiskNum));
                keep(newDiskNum);
                break;
            }
            case 13:
                keepRet(action.deletePhysicalDisk(target));
                break;
            default:
                keepRet(action.failPhysicalDisk(target));
                break;
        }
    }
}

void adapterInfo(FuzzInput& in) {
    Win32AdapterInfo request(adapterOf(in));
    keepRet(request.getRet());
    const DriverAdapterInfo info = request.getInfo();
    keep(info.portNumber + info.pciDeviceID + info.pciDeviceHWRev + info.pciSubsystemID + info.pciSubsystemVendorID +
         info.devicesAttached + info.mpiFWVersion + info.mpiBIOSVersion);
    // The limit follows the structure's own field, which has to be an array: sizeof on a pointer
    // would give the pointer's size.
    kelpra::fuzz::keepText(info.hostDriverVersion, sizeof info.hostDriverVersion,
                           "Win32AdapterInfo driver version not terminated");
}

// The position in this table is the selector value, so 0x89 runs raidActions with tracing on.
// Inserting or reordering entries changes which command a saved input reaches; appending moves
// only the selectors that used to run them all.
constexpr kelpra::fuzz::Command kCommands[] = {iocFacts,      iocPage2,        iocPage3,
                                 iocPage4,      ioUnitPage0,     ioUnitPage2,
                                 scsiPortPages, raidVolumePage0, raidPhysicalDiskPage0,
                                 raidActions,   adapterInfo};
constexpr unsigned kCommandCount = sizeof kCommands / sizeof kCommands[0];

}  // namespace

// libFuzzer calls this many times in one process, so the commands build their page and request
// objects as locals, fresh for each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kelpra::fuzz::runCommands(data, size, kCommands, kCommandCount);
}
