// The controller-level operations of IRAdapter.
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "ir/IRAdapter.h"
#include "ir/IRBasicLogicalDrive.h"
#include "ir/IRHardDrive.h"
#include "ir/IRWire.h"
#include "ir/PageEntries.h"
#include "lib/Trace.h"
#include "mpi/Event.h"
#include "mpi/IOCPage2.h"
#include "mpi/IOUnitPage2.h"
#include "mpi/RaidAction.h"
#include "mpi/RaidVolumePage0.h"

namespace {

// Progress types and statuses.
constexpr int32_t kTypeNone = 0;
constexpr int32_t kTypeResync = 15;
constexpr int32_t kStatusIdle = 0;
constexpr int32_t kStatusRunning = 48;
// Shares the default of Progress, so an idle answer looks like an object that was never filled in.
constexpr int32_t kStatusNotRunning = Progress::kDefaultStatus;
// Reported as the logical drive when no volume is active.
constexpr int32_t kNoLogicalDrive = 255;
constexpr uint8_t kVolumeStateDegradedBit = 0x01;

void setProgress(Progress& progress, int32_t logicalDrive, int32_t percent, int32_t type, int32_t status) {
    progress.setLogicalDrive(logicalDrive);
    progress.setPercent(percent);
    progress.setType(type);
    progress.setStatus(status);
}

// The share of the operation done, 0 to 100. A total of 0 has no share: it counts as the
// undefined case, half done, without dividing.
int32_t percentDone(uint64_t remaining, double total) {
    // Half done is the starting value and stays in place when the total is 0.
    double r = 0.5;
    if (total != 0.0)
        r = 1.0 - static_cast<double>(remaining) / total;
    // More blocks remaining than the total gives a negative share: 150 of 100 yields -0.5, which
    // is replaced by 0.5 and reported as 50.
    if (std::isnan(r) || r < 0.0 || r > 1.0)
        r = 0.5;
    // The cast cuts off the fraction, so 1 block remaining of 1000 gives 99.
    return static_cast<int32_t>(r * 100.0);
}

}  // namespace

// One volume's progress from its RAID volume page and its progress indicator. A mirror counts
// against its volume size, the other types against the indicator's total; `listedType` is the
// volume type that IOC page 2 lists, else the volume page's own.
Ret IRAdapter::getVolumeProgress(int32_t logicalDrive, uint8_t bus, uint8_t target, Progress& progress,
                                 std::optional<uint8_t> listedType) {
    trace(TraceBit::kNew, "new RaidAction\n");
    auto action = std::make_unique<RaidAction>(controllerID);
    trace(TraceBit::kNew, "new RaidVolumePage0\n");
    auto volume = std::make_unique<const RaidVolumePage0>(controllerID, bus, target);
    // Each command is destroyed right after its release line, so its destruction lines follow it.
    auto release = [&] {
        trace(TraceBit::kDelete, "delete RaidAction\n");
        action.reset();
        trace(TraceBit::kDelete, "delete RaidVolumePage0\n");
        volume.reset();
    };
    if (!action->isOK() || !volume->isOK()) {
        release();
        return Ret(RetCode::kIOCFailed);
    }

    uint32_t words[4] = {};
    const Ret indicator = action->getIndicatorStruct(bus, target, words);
    if (indicator.GetReturnCode() != RetCode::kSuccess) {
        // Without an indicator there is nothing to report; progress stays as it was.
        release();
        return indicator;
    }
    const uint64_t totalBlocks = words[0] | (static_cast<uint64_t>(words[1]) << 32);
    const uint64_t remaining = words[2] | (static_cast<uint64_t>(words[3]) << 32);
    const bool resyncing = volume->isResyncInProgress();
    const bool degraded = (volume->getVolumeState() & kVolumeStateDegradedBit) != 0;
    const bool mirror = listedType.value_or(volume->getVolumeType()) == irwire::kVolumeTypeMirroring;
    const double total = mirror ? static_cast<double>(volume->getMaxLBA()) : static_cast<double>(totalBlocks);
    const int32_t runningStatus = resyncing ? kStatusRunning : kStatusNotRunning;

    if (remaining == 0) {
        setProgress(progress, logicalDrive, 100, kTypeNone, degraded ? kStatusNotRunning : kStatusIdle);
    } else if (totalBlocks == remaining) {
        setProgress(progress, logicalDrive, 0, kTypeResync, runningStatus);
    } else {
        setProgress(progress, logicalDrive, percentDone(remaining, total), kTypeResync, runningStatus);
    }
    release();
    return Ret(RetCode::kSuccess);
}

// The first active volume whose resync runs; when none does, the first active volume. Each
// active volume up to the one reported is read, so one whose read fails answers that failure:
// it may have been the one under way.
Ret IRAdapter::getProgress(Progress& progress) {
    const IOCPage2 page2(controllerID);
    if (!page2.isOK())
        return Ret(RetCode::kIOCFailed);

    std::optional<Progress> first;
    for (int index = nextActiveVolume(page2, 0); index >= 0; index = nextActiveVolume(page2, index + 1)) {
        const auto i = static_cast<uint16_t>(index);
        Progress volume;
        const Ret read =
            getVolumeProgress(index, page2.getVolumeBus(i), page2.getVolumeID(i), volume, page2.getVolumeType(i));
        if (read.GetReturnCode() != RetCode::kSuccess)
            return read;
        if (volume.getType() == kTypeResync && volume.getStatus() == kStatusRunning) {
            progress = volume;
            return read;
        }
        if (!first)
            first = volume;
    }
    if (first)
        progress = *first;
    else
        setProgress(progress, kNoLogicalDrive, 0, kTypeNone, kStatusNotRunning);
    return Ret(RetCode::kSuccess);
}

Ret IRAdapter::setAttendanceMode(bool unattended_) {
    IOUnitPage2 page(controllerID);
    // An unreadable page is not written back; the caller gets the page's own result, not the
    // general kIOCFailed.
    if (!page.isOK())
        return page.getRet();
    // The value is inverted, as unattended means not pausing.
    return page.setPauseOnError(!unattended_);
}

Ret IRAdapter::getEvents(std::string& text) {
    Event events(controllerID);
    return events.report(text);
}

// The unnamed last argument has no effect here; the adapter passes itself on with the rest.
Ret IRAdapter::createLogicalDrive(Addr address, uint32_t level, AddrCollection devices, uint32_t size, int) {
    return IRBasicLogicalDrive::create(this, address, level, std::move(devices), size);
}

Ret IRAdapter::identify(bool on) {
    // This answer stands when no drive is found; otherwise each drive's result replaces the one
    // before, so the last drive's is returned.
    Ret answer(RetCode::kNothingDone);
    for (RaidObject* channel : getChildren()) {
        if (std::strcmp(channel->getClassName(), "IRSCSIChannel") != 0)
            continue;
        for (RaidObject* device : channel->getChildren()) {
            // The exact class name is what makes the downcast below valid.
            if (std::strcmp(device->getClassName(), "IRHardDrive") == 0)
                answer = static_cast<IRHardDrive*>(device)->identify(on);
        }
    }
    return answer;
}
