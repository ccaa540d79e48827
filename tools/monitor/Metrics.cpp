#include "tools/monitor/Metrics.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>

#include "tools/view/Codes.h"
#include "tools/monitor/MetricsText.h"

namespace kelpra::tool {
namespace {

constexpr double kBytesPerMB = 1048576.0;  // the document's megabytes are 2048 sectors
constexpr int32_t kProgressIdle = 0;       // progress type: nothing under way
constexpr int32_t kProgressDone = 0;       // progress status: the volume's operation finished

constexpr const char* kUp = "kelpra_up";
constexpr const char* kEventsLost = "kelpra_events_lost_total";
constexpr const char* kEventLastContext = "kelpra_event_last_context";
constexpr const char* kControllerReadOk = "kelpra_controller_read_ok";
constexpr const char* kUpHelp = "1 when kelpra read the configuration, whole or of some controllers (the per-controller read series says which), 0 when it could read nothing.";

std::string id(int32_t value) { return std::to_string(value); }

MetricLabels controllerLabels(int32_t controller) { return {{"controller", id(controller)}}; }

MetricLabels volumeLabels(const VolumeView& volume) {
    return {{"controller", id(volume.adapter)}, {"array", id(volume.arrayID)}};
}

// A target the registry lists under several logical units has a series per unit: the units
// after the first carry a lun label, so that the first's series stay as they are.
MetricLabels diskLabels(const DiskView& disk) {
    MetricLabels labels{{"controller", id(disk.adapter)}, {"channel", id(disk.channel)}, {"device", id(disk.device)}};
    if (disk.lun != 0)
        labels.emplace_back("lun", id(disk.lun));
    return labels;
}

MetricLabels with(MetricLabels labels, const char* name, std::string value) {
    labels.emplace_back(name, std::move(value));
    return labels;
}

// A state as a set of samples, one per state the code table knows, 1 for the present one;
// a state the table does not know gets a sample of its own.
// One series per state the object can be in (`states`; empty: every code of the set), 1 for
// the present one; a state outside them gets a series of its own.
void stateSet(MetricsText& out, const char* name, CodeSet set, const MetricLabels& labels, int32_t state,
              std::initializer_list<int32_t> states = {}) {
    const auto possible = [&](int64_t value) {
        return states.size() == 0 || std::find(states.begin(), states.end(), value) != states.end();
    };
    for (const CodeEntry& entry : codeTable()) {
        if (entry.set == set && possible(entry.value))
            out.sample(name, with(labels, "state", entry.name), entry.value == state ? 1 : 0);
    }
    if (!findCode(set, state) || !possible(state))
        out.sample(name, with(labels, "state", decodeCode(set, state)), 1);
}

// The two families the next run reads back (parseEventHistory).
void declareEventHistory(MetricsText& out) {
    out.family(kEventLastContext, MetricType::kGauge, "Highest event context seen in the controller's queue.");
    out.family(kEventsLost, MetricType::kCounter,
               "Events the controller numbered but that left its queue before any run of kelpra metrics saw them.");
}

// The HELP text of kelpra_controller_read_ok names the failures of this run.
void declareFamilies(MetricsText& out, const ConfigView& view) {
    out.family(kUp, MetricType::kGauge, kUpHelp);
    out.family("kelpra_controllers", MetricType::kGauge, "IR controllers the registry lists.");
    out.family("kelpra_controller_up", MetricType::kGauge,
               "1 for a listed controller that answered, 0 for one that did not.");
    std::string readHelp =
        "1 for an answering controller whose state was read whole, 0 for one that a request failed in the driver "
        "kept from being read (its state is not known).";
    for (const UnreadControllerView& failed : view.unread) readHelp += " This run: could not read " + failed.reason + ".";
    out.family(kControllerReadOk, MetricType::kGauge, readHelp);
    out.family("kelpra_controller_info", MetricType::kGauge, "Controller versions and identity, value 1.");
    out.family("kelpra_controller_state", MetricType::kGauge,
               "Controller status as a set: 1 for the present state, 0 for the others.");
    out.family("kelpra_volume_info", MetricType::kGauge, "RAID level of a volume, value 1.");
    out.family("kelpra_volume_state", MetricType::kGauge,
               "Logical drive state as a set: 1 for the present state, 0 for the others.");
    out.family("kelpra_volume_size_bytes", MetricType::kGauge, "Data space of a volume.");
    out.family("kelpra_volume_members", MetricType::kGauge, "Member disks of a volume.");
    out.family("kelpra_volume_resync_ratio", MetricType::kGauge,
               "Resync progress from 0 to 1 (1 when done), each volume's own.");
    out.family("kelpra_disk_info", MetricType::kGauge, "Disk identity and role, value 1.");
    out.family("kelpra_disk_state", MetricType::kGauge,
               "Disk state as a set: 1 for the present state, 0 for the others.");
    out.family("kelpra_disk_size_bytes", MetricType::kGauge, "Capacity of a disk.");
    out.family("kelpra_disk_smart_trip", MetricType::kGauge, "1 when the disk predicts a failure (SMART trip).");
    out.family("kelpra_events_queued", MetricType::kGauge,
               "Events of the kinds kelpra reads that the controller's event queue holds.");
    declareEventHistory(out);
}

void controllerMetrics(MetricsText& out, const ControllerView& controller) {
    const MetricLabels labels = controllerLabels(controller.id);
    out.sample("kelpra_controller_up", labels, 1);
    MetricLabels info = labels;
    info.insert(info.end(), {{"type", controller.typeName()},
                             {"firmware", controller.firmwareVersion},
                             {"bios", controller.biosVersion},
                             {"driver", controller.driverVersion},
                             {"unique_id", controller.ioUnitUniqueID}});
    out.sample("kelpra_controller_info", info, 1);
    stateSet(out, "kelpra_controller_state", CodeSet::kControllerStatus, labels, controller.status);
}

// The ratio of the volume's own resync, or 1 once its operation is done.
std::optional<double> resyncRatio(const VolumeView& volume) {
    if (const std::optional<ProgressView> resync = volume.resync())
        return resync->percent / 100.0;
    if (volume.progress && volume.progress->type == kProgressIdle && volume.progress->status == kProgressDone)
        return volume.progress->percent / 100.0;
    return std::nullopt;
}

void volumeMetrics(MetricsText& out, const VolumeView& volume) {
    if (!volume.hasLogicalDrive())
        return;
    const MetricLabels labels = volumeLabels(volume);
    out.sample("kelpra_volume_info", with(labels, "level", volume.levelName()), 1);
    stateSet(out, "kelpra_volume_state", CodeSet::kLogicalDriveState, labels, volume.state);
    out.sample("kelpra_volume_size_bytes", labels, static_cast<uint32_t>(volume.dataSpaceMB) * kBytesPerMB);
    out.sample("kelpra_volume_members", labels, static_cast<double>(volume.members.size()));
    if (const std::optional<double> ratio = resyncRatio(volume))
        out.sample("kelpra_volume_resync_ratio", labels, std::clamp(*ratio, 0.0, 1.0));
}

void diskMetrics(MetricsText& out, const ControllerView& controller, const DiskView& disk) {
    const MetricLabels labels = diskLabels(disk);
    MetricLabels info = labels;
    info.insert(info.end(), {{"vendor", disk.vendor},
                             {"model", disk.model},
                             {"serial", disk.serialNumber},
                             {"firmware", disk.firmwareLevel},
                             {"role", diskRoleName(diskRole(controller, disk))}});
    out.sample("kelpra_disk_info", info, 1);
    stateSet(out, "kelpra_disk_state", CodeSet::kDeviceState, labels, disk.state,
             {code::kDiskFree, code::kDiskOnline, code::kDiskHotSpare, code::kDiskFailed, code::kDiskFailedHotSpare});
    // A drive that did not answer has no size or SMART state that was read: no sample.
    if (disk.answered()) {
        out.sample("kelpra_disk_size_bytes", labels, static_cast<uint32_t>(disk.sizeMB) * kBytesPerMB);
        out.sample("kelpra_disk_smart_trip", labels, disk.smartTrip() ? 1 : 0);
    }
}

// Events are lost when the oldest one queued now comes more than one context after the last
// one the previous run saw: those between left the queue unseen. A queue whose contexts went
// back (a controller reset) starts afresh. An empty queue read with nothing known before
// counts as context 0, as the library's own overrun test takes it: the controller has
// numbered no event yet, so the next run counts every event it numbered that is gone.
void eventMetrics(MetricsText& out, const EventQueueReading& queue, const EventHistory& history) {
    const MetricLabels labels = controllerLabels(queue.controller);
    const auto lostBefore = history.lost.find(queue.controller);
    double lost = lostBefore == history.lost.end() ? 0 : lostBefore->second;
    const auto previous = history.lastContext.find(queue.controller);
    std::optional<uint32_t> last;
    if (previous != history.lastContext.end())
        last = previous->second;

    if (queue.read) {
        out.sample("kelpra_events_queued", labels, static_cast<double>(queue.contexts.size()));
        if (!queue.contexts.empty()) {
            uint32_t oldest = queue.contexts.front();
            uint32_t newest = queue.contexts.front();
            for (uint32_t context : queue.contexts) {
                oldest = std::min(oldest, context);
                newest = std::max(newest, context);
            }
            if (last && newest >= *last && oldest > *last + 1ull)
                lost += static_cast<double>(oldest - *last - 1);
            last = newest;
        } else if (!last) {
            last = 0;
        }
    }
    // A queue that could not be read keeps what the previous run knew.
    if (last)
        out.sample(kEventLastContext, labels, *last);
    out.sample(kEventsLost, labels, lost);
}

// The controller id and value of a line "NAME{controller="N"} VALUE" that an earlier run wrote.
bool readHistoryLine(const std::string& line, const std::string& name, int32_t& controller, double& value) {
    const std::string head = name + "{controller=\"";
    if (line.rfind(head, 0) != 0)
        return false;
    const char* begin = line.data() + head.size();
    const char* end = line.data() + line.size();
    const auto [afterId, idError] = std::from_chars(begin, end, controller);
    if (idError != std::errc() || std::string_view(afterId, end - afterId).rfind("\"} ", 0) != 0)
        return false;
    const char* number = afterId + 3;
    const auto [afterValue, valueError] = std::from_chars(number, end, value);
    return valueError == std::errc() && afterValue == end && value >= 0;
}

}  // namespace

EventHistory parseEventHistory(const std::string& previousMetrics) {
    EventHistory history;
    std::istringstream lines(previousMetrics);
    std::string line;
    while (std::getline(lines, line)) {
        int32_t controller = 0;
        double value = 0;
        if (readHistoryLine(line, kEventsLost, controller, value))
            history.lost[controller] = value;
        else if (readHistoryLine(line, kEventLastContext, controller, value) && value <= UINT32_MAX)
            history.lastContext[controller] = static_cast<uint32_t>(value);
    }
    return history;
}

std::string renderMetrics(const MonitorReading& reading, const EventHistory& history) {
    MetricsText out;
    const ConfigView& view = reading.view;
    declareFamilies(out, view);
    out.sample(kUp, {}, 1);
    out.sample("kelpra_controllers", {}, std::max(view.registryCount, 0));
    for (const ControllerView& controller : view.controllers) {
        controllerMetrics(out, controller);
        out.sample(kControllerReadOk, controllerLabels(controller.id), 1);
        for (const VolumeView& volume : controller.volumes) volumeMetrics(out, volume);
        for (const DiskView& disk : controller.disks) diskMetrics(out, controller, disk);
    }
    for (int32_t silent : view.silentControllers()) out.sample("kelpra_controller_up", controllerLabels(silent), 0);
    for (const UnreadControllerView& failed : view.unread) {
        out.sample("kelpra_controller_up", controllerLabels(failed.id), 1);
        out.sample(kControllerReadOk, controllerLabels(failed.id), 0);
    }
    for (const EventQueueReading& queue : reading.events) eventMetrics(out, queue, history);
    // A controller that could not be read carries its event history on unchanged, so that the
    // next run that reads it goes on counting from it.
    for (const UnreadControllerView& failed : view.unread) {
        EventQueueReading unreadQueue;
        unreadQueue.controller = failed.id;
        eventMetrics(out, unreadQueue, history);
    }
    return out.render();
}

std::string renderReadFailure(const EventHistory& history, const std::string& reason) {
    MetricsText out;
    out.family(kUp, MetricType::kGauge, reason.empty() ? std::string(kUpHelp) : std::string(kUpHelp) + " This run: " + reason);
    out.sample(kUp, {}, 0);
    if (!history.lastContext.empty() || !history.lost.empty()) {
        declareEventHistory(out);
        for (const auto& [controller, last] : history.lastContext)
            out.sample(kEventLastContext, controllerLabels(controller), last);
        for (const auto& [controller, lost] : history.lost) out.sample(kEventsLost, controllerLabels(controller), lost);
    }
    return out.render();
}

}  // namespace kelpra::tool
