/*
 * Turns one controller's firmware and driver data into an IRAdapter node and writes that node's
 * XML attributes. The static build function issues five requests, gives null if one of them fails
 * or the PCI device id is not listed, and otherwise derives the constructor's arguments from the
 * answers. It then attaches the features, the configuration and one volume per active entry of IOC
 * page 2. The port table entry must be set before build runs, and the transport failure flag is
 * shared with the code that called it.
 */
#include "ir/IRAdapter.h"

#include <cstdio>
#include <cstring>

#include "ir/IRAdapterFeatures.h"
#include "ir/IRConfig.h"
#include "ir/IRWire.h"
#include "ir/PageEntries.h"
#include "ir/VolumeBuilder.h"
#include "lib/Trace.h"
#include "lib/TransportFailure.h"
#include "model/XMLWriter.h"
#include "mpi/IOCFacts.h"
#include "mpi/IOCPage2.h"
#include "mpi/IOUnitPage0.h"
#include "mpi/IOUnitPage2.h"
#include "mpi/PortTable.h"
#include "mpi/Win32AdapterInfo.h"

namespace {

constexpr std::size_t kUniqueIDField = 32;

// PCI device ids of the IR controllers.
constexpr uint32_t kDeviceIDs[] = {0x0030, 0x0020};

// Status 0 stands for a RAID configuration that the IOC facts report as valid, 5 for one they do
// not.
constexpr int32_t kStatusConfigValid = 0;
constexpr int32_t kStatusConfigInvalid = 5;

// These limits are fixed here and passed to the constructor as they are; the limits for volumes
// and physical disks come from IOC page 2 instead.
constexpr int32_t kNoSlot = 255;
constexpr int32_t kMaxSpannedArrays = 0;
constexpr int32_t kMaxChannels = 1;
constexpr int32_t kMaxControllers = 4;
constexpr int32_t kMirrorMembers = 2;
constexpr int32_t kMaxMembers = 6;

// At most `limit` bytes of a text; memchr stops at the first zero.
std::string boundedText(const char* text, std::size_t limit) {
    // A null text becomes an empty string, because memchr must not be given a null pointer.
    if (text == nullptr)
        return std::string();
    // A field filled to its last byte has no terminating zero. A 32-byte id without a zero is then
    // taken whole, and nothing beyond the limit is read.
    const void* zero = std::memchr(text, 0, limit);
    return std::string(text, zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : limit);
}

bool isIRDevice(uint32_t pciDeviceID) {
    for (uint32_t id : kDeviceIDs) {
        if (id == pciDeviceID)
            return true;
    }
    return false;
}

struct Features {
    int32_t raid0 = 0;
    int32_t raid1 = 0;
    int32_t raid1E = 0;
    int32_t maxDevicesPerArray = 0;
};

// Maps capability bits to flags and to the largest array size. The order of the tests matters, as
// each one overwrites maxDevicesPerArray: mirroring alone gives 2, mirroring with striping gives
// 6, and no capability leaves 0. With the mirroring test last, the second case would drop to 2.
Features featuresOf(uint32_t capabilities) {
    Features f;
    if (capabilities & irwire::kCapIntegratedMirroring) {
        f.maxDevicesPerArray = kMirrorMembers;
        f.raid1 = 1;
    }
    if (capabilities & irwire::kCapEnhancedMirroring) {
        f.maxDevicesPerArray = kMaxMembers;
        f.raid1E = 1;
    }
    if (capabilities & irwire::kCapIntegratedStriping) {
        f.maxDevicesPerArray = kMaxMembers;
        f.raid0 = 1;
    }
    return f;
}

// One request of the adapter builder, by name, with its result.
struct BuildRequest {
    const char* name;
    Ret result;
    bool failed;
};

// The line that says why a controller the registry lists is not in the configuration: the
// count still includes it, the document does not (docs/xml.md).
void traceLeftOut(int controllerNumber, const BuildRequest& failed) {
    const unsigned port = getPortNumber(controllerNumber);
    // A nonzero I/O control code means that the request itself failed, so the Windows error is
    // reported and the MPI codes are left out of the line.
    if (failed.result.GetIOCTLReturnCode() != 0) {
        trace(TraceBit::kResult, "Controller %d (SCSI port %u) left out: %s failed with Windows error %d\n",
              controllerNumber, port, failed.name, failed.result.GetIOCTLReturnCode());
        return;
    }
    trace(TraceBit::kResult, "Controller %d (SCSI port %u) left out: %s failed with return code %d, IOCStatus 0x%04x\n",
          controllerNumber, port, failed.name, failed.result.GetReturnCode(),
          static_cast<unsigned>(failed.result.getIOCStatus()));
}

}  // namespace

// The unique id is copied through boundedText because the source field need not end in a zero; the
// copy does not depend on the page object that build reads it from.
IRAdapter::IRAdapter(int32_t controllerType_, int32_t controllerID_, int32_t controllerStatus_,
                     const char* biosVersion_, const char* firmwareVersion_, const char* driverVersion_,
                     int32_t physicalSlot_, bool unattended_, int32_t maxLogicalDrives_, int32_t maxArrays_,
                     int32_t maxSpannedArrays_, int32_t maxChannels_, int32_t maxID_, int32_t maxDevicesPerArray_,
                     int32_t maxControllers_, uint32_t maxConfiguredDrives_, uint16_t iocNumber_,
                     const char* ioUnitUniqueID_)
    : Adapter(controllerType_, controllerID_, controllerStatus_, biosVersion_, firmwareVersion_, driverVersion_,
              physicalSlot_, unattended_, maxLogicalDrives_, maxArrays_, maxSpannedArrays_, maxChannels_, maxID_,
              maxDevicesPerArray_, maxControllers_),
      iocNumber(iocNumber_),
      ioUnitUniqueID(boundedText(ioUnitUniqueID_, kUniqueIDField)),
      maxConfiguredDrives(maxConfiguredDrives_) {
    trace(TraceBit::kConstruct, "Constructing IRAdapter\n");
}

IRAdapter::~IRAdapter() { trace(TraceBit::kDestruct, "Destructing IRAdapter\n"); }

std::string IRAdapter::versionText(uint32_t version) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%02u.%02u.%02u", static_cast<unsigned>(version >> 24),
                  static_cast<unsigned>((version >> 16) & 0xFF), static_cast<unsigned>((version >> 8) & 0xFF),
                  static_cast<unsigned>(version & 0xFF));
    return text;
}

IRAdapter* IRAdapter::build(int controllerNumber) {
    // A controller whose first request cannot be carried out is left out, with its trace
    // line (the count still lists it); every later failure is the operation's.
    const bool failedBefore = transportFailed();
    // This request goes first as a probe. The failure flag is sampled before it, so that a failure
    // of this request can be told from one that was already pending.
    const Win32AdapterInfo adapterInfo(controllerNumber);
    if (adapterInfo.getRet().GetIOCTLReturnCode() != 0) {
        // Clearing is limited to a failure that this request raised; one that was pending before
        // must still reach the caller.
        if (!failedBefore)
            clearTransportFailure();
        traceLeftOut(controllerNumber, {"adapter information", adapterInfo.getRet(), true});
        return nullptr;
    }
    // The four reads are all issued before any result is examined, and the table below then
    // decides which failure is named.
    const IOCPage2 page2(controllerNumber);
    const IOUnitPage0 unitPage0(controllerNumber);
    const IOUnitPage2 unitPage2(controllerNumber);
    const IOCFacts facts(controllerNumber);
    // The adapter information carries no MPI status: only its I/O control can fail.
    const BuildRequest requests[] = {
        {"adapter information", adapterInfo.getRet(), adapterInfo.getRet().GetIOCTLReturnCode() != 0},
        {"IOC page 2", page2.getRet(), !page2.isOK()},
        {"IO unit page 0", unitPage0.getRet(), !unitPage0.isOK()},
        {"IO unit page 2", unitPage2.getRet(), !unitPage2.isOK()},
        {"IOC facts", facts.getRet(), !facts.isOK()}};
    // The first failed entry in table order is traced and ends the build, so a controller with
    // several failures gets one line.
    for (const BuildRequest& request : requests) {
        if (request.failed) {
            traceLeftOut(controllerNumber, request);
            return nullptr;
        }
    }

    const DriverAdapterInfo info = adapterInfo.getInfo();
    // The answers may all be good and the controller still be of another kind, so the device id is
    // checked before any node is created.
    if (!isIRDevice(info.pciDeviceID)) {
        trace(TraceBit::kResult, "Controller %d (SCSI port %u) left out: PCI device id 0x%04x is no IR controller\n",
              controllerNumber, getPortNumber(controllerNumber), static_cast<unsigned>(info.pciDeviceID));
        return nullptr;
    }

    const int32_t status = facts.isRaidConfigValid() ? kStatusConfigValid : kStatusConfigInvalid;
    const std::string firmware = versionText(info.mpiFWVersion);
    const std::string bios = versionText(info.mpiBIOSVersion);
    const Features features = featuresOf(page2.getCapabilities());
    // A pause-on-error value of 0 means unattended, the inverse that setAttendanceMode also
    // applies when it writes the page.
    const bool unattended = unitPage2.getPauseOnError() == 0;
    const int32_t maxVolumes = page2.getMaxVolumes();

    trace(TraceBit::kNew, "new IRAdapter\n");
    // The holder keeps the adapter while children are attached, and release hands the pointer to
    // the caller at the end. The volume limit is passed twice, once for logical drives and once
    // for arrays.
    OwnedSubtree<IRAdapter> adapter(
        new IRAdapter(static_cast<int32_t>(info.pciDeviceID), controllerNumber, status, bios.c_str(), firmware.c_str(),
                      info.hostDriverVersion, kNoSlot, unattended, maxVolumes, maxVolumes, kMaxSpannedArrays,
                      kMaxChannels, kMaxTargetID, features.maxDevicesPerArray, kMaxControllers, page2.getMaxPhysDisks(),
                      facts.getIOCNumber(), unitPage0.getUniqueValue()));

    trace(TraceBit::kNew, "new IRAdapterFeatures\n");
    adapter->addChild(new IRAdapterFeatures(features.raid0, features.raid1, features.raid1E));

    trace(TraceBit::kNew, "new IRConfig\n");
    // The configuration is attached before the loop because buildVolume needs both it and the
    // adapter for every volume.
    auto* config = new IRConfig(0);
    adapter->addChild(config);

    // Active volumes may have gaps between their indexes, so each search resumes one past the last
    // hit. With volumes 0 and 2 active, the searches start at 0, 1 and 3, and the last gives a
    // negative index that ends the loop. A transport failure also ends it; the adapter is still
    // returned with the volumes built so far, and the flag tells the caller.
    for (int i = nextActiveVolume(page2, 0); i >= 0 && !transportFailed(); i = nextActiveVolume(page2, i + 1))
        buildVolume(adapter.get(), config, page2.getVolume(static_cast<uint16_t>(i)), static_cast<uint16_t>(i));
    return adapter.release();
}

// Compares with its own name and then asks the base class, so the names of base classes match too.
bool IRAdapter::isA(const char* className) const {
    return isClassName(className, "IRAdapter") || Adapter::isA(className);
}

void IRAdapter::writeAttributes(XMLWriter& writer) {
    // The base attributes are written first, which fixes the attribute order in the document.
    Adapter::writeAttributes(writer);
    writer.addAttribute("ioUnitUniqueID", getIOUnitUniqueID());
    writer.addAttribute("maxConfiguredDrives", static_cast<int>(maxConfiguredDrives));
}

const char* IRAdapter::getClassName() const { return "IRAdapter"; }

// The XML element is "Controller", unlike the class name that isA and name comparisons use.
const char* IRAdapter::getElementName() const { return "Controller"; }

// Answers at once that this is not supported, without sending a request.
Ret IRAdapter::resetRaidConfig() { return Ret(RetCode::kNotSupported); }
