/*
 * Judges a configuration that has been read and reports what is wrong with it as findings, a
 * summary and performance data. evaluateCheck walks the controllers and hands the volumes and
 * disks that are not excluded to checkVolume and checkDisk, which add to one shared CheckReport
 * and one shared Counts. Controllers that were silent or could not be read are added after that
 * walk. A finding's state comes from the caller's thresholds, except for a few that are fixed as
 * critical or unknown. A failed member disk is counted among the disks but told with its volume,
 * so that one fault does not give two findings.
 */
#include "tools/monitor/Check.h"

#include <algorithm>

#include "tools/view/Codes.h"

namespace kelpra::tool {
namespace {

constexpr int32_t kRaidConfigValid = 0;  // controllerStatus

// Finds the member's disk by channel and device in the same controller. Null when the controller
// lists no such disk, which memberFaults reports as missing. The pointer leads into
// controller.disks and lasts no longer than that list.
const DiskView* findDisk(const ControllerView& controller, const MemberView& member) {
    for (const DiskView& disk : controller.disks) {
        if (disk.channel == member.channel && disk.device == member.device)
            return &disk;
    }
    return nullptr;
}

// Built from the member's own numbers, because a missing member has no DiskView to ask for a
// label.
std::string memberAddress(const ControllerView& controller, const MemberView& member) {
    return std::to_string(controller.id) + ":" + std::to_string(member.channel) + ":" + std::to_string(member.device);
}

// The members a volume of this level cannot do without: a mirror has two, RAID 1E three or more.
size_t fewestMembers(int32_t raidLevel) {
    if (raidLevel == code::kRaid1)
        return 2;
    if (raidLevel == code::kRaid1E)
        return 3;
    // For the other levels one member is enough to pass, so a volume that lists none is still
    // reported, as "0 of 1 members".
    return 1;
}

// What is wrong with a volume's members: "member 0:0:1 failed", "member 0:0:1 missing", ...
std::vector<std::string> memberFaults(const ControllerView& controller, const VolumeView& volume) {
    std::vector<std::string> faults;
    for (const MemberView& member : volume.members) {
        const DiskView* disk = findDisk(controller, member);
        if (!disk)
            faults.push_back("member " + memberAddress(controller, member) + " missing");
        else if (disk->state != code::kDiskOnline)
            faults.push_back("member " + disk->label() + " " + disk->stateName());
    }
    // The count comes on top of the faults of single members: a RAID 1E volume that lists two
    // online disks has only the fault "2 of 3 members".
    const size_t fewest = fewestMembers(volume.raidLevel);
    if (volume.members.size() < fewest)
        faults.push_back(std::to_string(volume.members.size()) + " of " + std::to_string(fewest) + " members");
    return faults;
}

// A volume that lists fewer members than its level takes: a RAID disk of no volume may then be
// a member whose page could not be read, so it is not said to be left over.
bool someVolumeShortOfMembers(const ControllerView& controller) {
    // Looks at all the controller's volumes, also excluded ones and those without a logical drive,
    // since a left-over disk could belong to any of them.
    return std::any_of(controller.volumes.begin(), controller.volumes.end(), [](const VolumeView& volume) {
        return volume.members.size() < fewestMembers(volume.raidLevel);
    });
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
    return text;
}

// Totals of what was not excluded, later turned into performance data. `degraded` follows the
// volume's state alone: an optimal volume with a missing member gives a finding but does not raise
// it.
struct Counts {
    int64_t volumes = 0, degraded = 0, failed = 0, disks = 0, failedDisks = 0, smartTrips = 0;
};

// Gives at most one finding for a volume; the first case that fits wins: failed, optimal without
// faults, faulty members, resyncing, then anything else.
void checkVolume(const ControllerView& controller, const VolumeView& volume, const CheckThresholds& thresholds,
                 CheckReport& report, Counts& counts) {
    // Without a logical drive the volume is neither judged nor counted.
    if (!volume.hasLogicalDrive())
        return;
    ++counts.volumes;
    const std::string name = "volume " + volume.arrayAddress();
    const std::vector<std::string> faults = memberFaults(controller, volume);

    // Critical whatever the thresholds say; the member faults are added only as an explanation.
    if (volume.state == code::kLogicalDriveFailed) {
        ++counts.failed;
        report.findings.push_back(
            {CheckState::kCritical, name + " failed" + (faults.empty() ? "" : " (" + joined(faults) + ")")});
        return;
    }
    // The state alone is not enough: an optimal volume whose members show a fault goes on to be
    // reported.
    if (volume.state == code::kLogicalDriveOptimal && faults.empty())
        return;
    if (volume.state == code::kLogicalDriveDegraded)
        ++counts.degraded;
    const std::string stateWord = volume.state == code::kLogicalDriveDegraded ? " degraded" : " " + volume.stateName();

    // Comes before the resync: a volume that is resyncing while another member is faulty is judged
    // by thresholds.member and gives no resync figure.
    if (!faults.empty()) {
        report.findings.push_back({thresholds.member, name + stateWord + " (" + joined(faults) + ")"});
        return;
    }
    // At 40 percent the finding ends in ", resyncing 40%" and a figure of 40 between 0 and 100
    // goes into the performance data.
    if (volume.progress && volume.progress->resyncing()) {
        report.findings.push_back(
            {thresholds.resync, name + stateWord + ", resyncing " + std::to_string(volume.progress->percent) + "%"});
        report.perf.push_back({"resync_" + volume.arrayAddress(), volume.progress->percent, "%", 0, 100});
        return;
    }
    // Every member online and yet not optimal: a rebuild whose progress was not reported.
    report.findings.push_back({thresholds.resync, name + stateWord + ", members online"});
}

void checkDisk(const ControllerView& controller, const DiskView& disk, const CheckThresholds& thresholds,
               CheckReport& report, Counts& counts) {
    ++counts.disks;
    // Asked before the disk's role and without returning, so a member can be reported here too,
    // and a failed spare that predicts a failure gives two findings.
    if (disk.smartTrip()) {
        ++counts.smartTrips;
        report.findings.push_back({thresholds.smart, "disk " + disk.label() + " predicts a failure (SMART)"});
    }
    const DiskRole role = diskRole(controller, disk);
    // For a member any state but online counts as failed; other disks count only in the two failed
    // states below. When the volume is excluded, its failed member still raises the count but
    // gives no finding.
    if (role == DiskRole::kMember) {
        if (disk.state != code::kDiskOnline)
            ++counts.failedDisks;  // said with its volume
        return;
    }
    if (disk.state == code::kDiskFailedHotSpare) {
        ++counts.failedDisks;
        report.findings.push_back({thresholds.disk, "hot spare " + disk.label() + " failed"});
    } else if (disk.state == code::kDiskFailed) {
        // The failed state is tested before the left-over case, so a left-over disk that failed
        // gives one finding, with the remark in brackets.
        ++counts.failedDisks;
        report.findings.push_back(
            {thresholds.disk, "disk " + disk.label() + " failed or not answering" +
                                  (role == DiskRole::kLeftOver ? " (left out of its volume)" : "")});
    } else if (role == DiskRole::kLeftOver && !someVolumeShortOfMembers(controller)) {
        // Kept by the firmware when a creation stopped between its steps: no volume uses it,
        // and no creation takes it until it is freed.
        report.findings.push_back({thresholds.disk, "disk " + disk.label() +
                                                        " is a RAID disk of no volume (left over); set-state " +
                                                        disk.address() + " fail, then remove, frees it"});
    }
}

bool isExcluded(const std::vector<Addr>& excluded, int32_t controller) {
    // Only an address of the adapter itself matches: excluding 0:0:3 or 0/1 does not exclude
    // controller 0.
    return std::any_of(excluded.begin(), excluded.end(), [&](const Addr& a) {
        return a.getType() == AddrType::ADAPTER && a.getAdapterID() == static_cast<uint32_t>(controller);
    });
}

bool isExcluded(const std::vector<Addr>& excluded, const VolumeView& volume) {
    return std::any_of(excluded.begin(), excluded.end(), [&](const Addr& a) {
        // Array and logical drive ids are counted within an adapter, so the adapter has to match
        // before either is compared.
        if (a.getAdapterID() != static_cast<uint32_t>(volume.adapter))
            return false;
        if (a.getType() == AddrType::ARRAY)
            return a.getArrayID() == static_cast<uint32_t>(volume.arrayID);
        // A logical drive is found by its own id, whatever array id is written, as the library finds it.
        return a.getType() == AddrType::LOGICAL && volume.hasLogicalDrive() &&
               a.getLogicalDriveID() == static_cast<uint32_t>(volume.logicalDriveID);
    });
}

bool isExcluded(const std::vector<Addr>& excluded, const DiskView& disk) {
    // This keeps the disk from checkDisk only. Its volume still looks it up in controller.disks,
    // so a failed member is reported there unless the volume is excluded as well.
    return std::any_of(excluded.begin(), excluded.end(), [&](const Addr& a) {
        return a.getType() == AddrType::DEVICE && a.getAdapterID() == static_cast<uint32_t>(disk.adapter) &&
               a.getChannelID() == static_cast<uint32_t>(disk.channel) &&
               a.getDeviceID() == static_cast<uint32_t>(disk.device);
    });
}

// 1 gives "1 disk"; 0 and 2 give "0 disks" and "2 disks".
std::string plural(int64_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

CheckReport evaluateCheck(const ConfigView& view, const CheckThresholds& thresholds,
                          const std::vector<Addr>& excluded) {
    CheckReport report;
    Counts counts;
    int64_t controllers = 0;
    for (const ControllerView& controller : view.controllers) {
        // Skips the controller's volumes and disks along with it; the silent and unread lists
        // below are filtered by the same test.
        if (isExcluded(excluded, controller.id))
            continue;
        ++controllers;
        // Does not end the look at this controller: its volumes and disks are judged as well.
        if (controller.status != kRaidConfigValid)
            report.findings.push_back({CheckState::kCritical, "controller " + std::to_string(controller.id) +
                                                                  " reports its RAID configuration not valid (" +
                                                                  controller.statusName() + ")"});
        for (const VolumeView& volume : controller.volumes) {
            if (!isExcluded(excluded, volume))
                checkVolume(controller, volume, thresholds, report, counts);
        }
        for (const DiskView& disk : controller.disks) {
            if (!isExcluded(excluded, disk))
                checkDisk(controller, disk, thresholds, report, counts);
        }
    }
    // Gathered first because the number of those left after the exclusions is also the figure
    // controllers_unreachable.
    std::vector<int32_t> silent;
    for (int32_t id : view.silentControllers()) {
        if (!isExcluded(excluded, id))
            silent.push_back(id);
    }
    for (int32_t id : silent)
        report.findings.push_back({thresholds.unreachable, "controller " + std::to_string(id) + " did not answer"});
    // A controller that answers but could not be read: its state is not known, whatever the
    // others' is.
    for (const UnreadControllerView& failed : view.unread) {
        if (!isExcluded(excluded, failed.id))
            report.findings.push_back({CheckState::kUnknown, "could not read " + failed.reason});
    }
    // Tests the lists as read, before exclusions: when every controller is excluded, that is not
    // reported as none found.
    if (view.controllers.empty() && view.silentControllers().empty())
        report.findings.push_back({CheckState::kUnknown, "no IR controller found"});

    report.summary = plural(controllers, "controller") + ", " + plural(counts.volumes, "volume") + ", " +
                     plural(counts.disks, "disk");
    // A lower bound of 0 and no upper one, unlike the resync figures, which end at 100.
    std::vector<PerfDatum> totals = {
        {"controllers", controllers, "", 0, std::nullopt},
        {"controllers_unreachable", static_cast<int64_t>(silent.size()), "", 0, std::nullopt},
        {"volumes", counts.volumes, "", 0, std::nullopt},
        {"volumes_degraded", counts.degraded, "", 0, std::nullopt},
        {"volumes_failed", counts.failed, "", 0, std::nullopt},
        {"disks", counts.disks, "", 0, std::nullopt},
        {"disks_failed", counts.failedDisks, "", 0, std::nullopt},
        {"smart_trips", counts.smartTrips, "", 0, std::nullopt},
    };
    // checkVolume has already added its resync figures during the walk; inserting at the front
    // puts the totals, which are there in every report, before them.
    report.perf.insert(report.perf.begin(), totals.begin(), totals.end());
    return report;
}

}  // namespace kelpra::tool
