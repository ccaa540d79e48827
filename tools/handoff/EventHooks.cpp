/*
 * Turns one controller event into what its two receivers need: environment variables for the
 * administrator's program and a single-line syslog message with a severity. The message path runs
 * from eventMessage through judge, which picks the severity from the event's code and reason and,
 * for disk and volume changes, looks the object up in the controller view read after the event.
 * Without that view, or without a match in it, a fixed severity is used and no state is quoted.
 * programFailure separately words how a program run ended. Nothing here keeps state between calls.
 */
#include "tools/handoff/EventHooks.h"

#include "tools/view/Codes.h"

namespace kelpra::tool {

namespace {

// Bytes a syslog line must not hold (line ends and other control characters), replaced.
std::string oneLine(std::string text) {
    for (char& c : text) {
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
        // negative there, compare below 0x20 and be replaced too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return text;
}

// "0.05 s", "30 s": the time in seconds as the option gives it, to the millisecond.
std::string secondsText(std::chrono::milliseconds time) {
    std::string text = std::to_string(time.count() / 1000);
    // Adding 1000 keeps the leading zeros of the milliseconds: 50 ms gives "1050", then "050", and
    // trimmed "05", so "0.05 s". For 30000 ms all three zeros go and the point is left out: "30
    // s".
    std::string fraction = std::to_string(1000 + time.count() % 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return text + (fraction.empty() ? "" : "." + fraction) + " s";
}

// The result points into `controller.disks`, so it is valid only as long as that view; null when
// no disk has the number.
const DiskView* diskNumbered(const ControllerView& controller, int32_t physDiskNum) {
    for (const DiskView& disk : controller.disks) {
        if (disk.physDiskNum == physDiskNum)
            return &disk;
    }
    return nullptr;
}

// The volume a RAID event names by its bus and target: the controller presents a volume at
// the address of the member it was made with first. With one volume only, that one.
const VolumeView* volumeAt(const ControllerView& controller, int32_t bus, int32_t target) {
    for (const VolumeView& volume : controller.volumes) {
        if (!volume.members.empty() && volume.members.front().channel == bus && volume.members.front().device == target)
            return &volume;
    }
    // With several volumes and no match, null is returned rather than a guess, and judge then
    // falls back to a warning.
    return controller.volumes.size() == 1 ? &controller.volumes.front() : nullptr;
}

struct Judgement {
    SyslogSeverity severity;
    std::string now;  // the state read, "disk 0:0:1 now failed"; empty when none was
};

// `otherwise` is the severity when the disk was not found; a disk that was found is judged by its
// state alone.
Judgement diskJudgement(const DiskView* disk, SyslogSeverity otherwise) {
    if (!disk)
        return {otherwise, ""};
    const bool failed = disk->state == code::kDiskFailed || disk->state == code::kDiskFailedHotSpare;
    return {failed ? SyslogSeverity::kErr : SyslogSeverity::kNotice,
            "disk " + disk->address() + " now " + disk->stateName()};
}

// An event without a reason equals none of the reason codes compared here, so it drops through to
// the last return of its branch.
Judgement judge(const EventView& event, const ControllerView* now) {
    const std::optional<int32_t> reason = event.reason;
    if (event.code == code::kEventDeviceStatusChange) {
        if (reason == code::kDeviceReasonNotResponding)
            return {SyslogSeverity::kErr, ""};
        if (reason == code::kDeviceReasonSmartData)
            return {SyslogSeverity::kWarning, ""};
        return {SyslogSeverity::kNotice, ""};
    }
    if (event.code == code::kEventRaidStatusChange) {
        if (reason == code::kRaidReasonSmartData)
            return {SyslogSeverity::kWarning, ""};
        if (reason == code::kRaidReasonDiskStatusChanged) {
            const std::optional<int32_t> number = event.number("PhysDiskNum");
            // Both pointer and number are tested before either is dereferenced; a missing one ends
            // as a null disk, hence a warning without state.
            return diskJudgement(now && number ? diskNumbered(*now, *number) : nullptr, SyslogSeverity::kWarning);
        }
        if (reason == code::kRaidReasonVolumeStatusChanged) {
            const std::optional<int32_t> bus = event.number("VolumeBus");
            const std::optional<int32_t> target = event.number("VolumeTargetID");
            const VolumeView* volume = now && bus && target ? volumeAt(*now, *bus, *target) : nullptr;
            if (!volume)
                return {SyslogSeverity::kWarning, ""};
            const std::string words = "volume " + volume->arrayAddress() + " now " + volume->stateName();
            if (volume->state == code::kLogicalDriveFailed)
                return {SyslogSeverity::kErr, words};
            if (volume->state == code::kLogicalDriveDegraded)
                return {SyslogSeverity::kWarning, words};
            return {SyslogSeverity::kNotice, words};
        }
        return {SyslogSeverity::kNotice, ""};
    }
    if (event.code == code::kEventLogData || event.code == code::kEventIocBusReset ||
        event.code == code::kEventExtBusReset)
        return {SyslogSeverity::kWarning, ""};
    return {SyslogSeverity::kNotice, ""};
}

}  // namespace

std::vector<std::pair<std::string, std::string>> eventVariables(int32_t adapter, const EventView& event,
                                                                const std::string& object) {
    // Variables without a value are still listed, as empty strings: runProgram replaces only the
    // inherited variables named here, so a leftover KELPRA_REASON would otherwise reach the
    // program.
    return {
        {"KELPRA_CONTROLLER", std::to_string(adapter)},
        {"KELPRA_SEQUENCE", std::to_string(event.context)},
        {"KELPRA_EVENT", event.name()},
        {"KELPRA_EVENT_CODE", std::to_string(event.code)},
        {"KELPRA_REASON", event.reason ? event.reasonName() : ""},
        {"KELPRA_REASON_CODE", event.reason ? std::to_string(*event.reason) : ""},
        {"KELPRA_OBJECT", object},
        {"KELPRA_DATA", event.dataText()},
    };
}

std::string programFailure(const std::string& path, int32_t sequence, const ProgramEnd& end,
                           std::chrono::milliseconds timeout) {
    const std::string prefix = "program " + path + ", event " + std::to_string(sequence) + ": ";
    switch (end.kind) {
        case ProgramEnd::Kind::kExited:
            // The empty string means success to the caller, so the prefix must not be added for
            // status 0.
            return end.code == 0 ? "" : prefix + "exited with status " + std::to_string(end.code);
        case ProgramEnd::Kind::kKilled:
            return prefix + "ended by signal " + std::to_string(end.code);
        case ProgramEnd::Kind::kTimedOut:
            return prefix + "still running after " + secondsText(timeout) + "; killed";
        case ProgramEnd::Kind::kNotStarted:
            return prefix + "could not be started: " + end.error;
    }
    return prefix + "did not run";
}

EventMessage eventMessage(int32_t adapter, const EventView& event, const std::string& object,
                          const ControllerView* now) {
    const Judgement judgement = judge(event, now);
    std::string text = "controller " + std::to_string(adapter) + " event " + std::to_string(event.context) + ": " +
                       event.name();
    if (event.reason)
        text += ", " + event.reasonName();
    text += ", " + object;
    if (!judgement.now.empty())
        text += " (" + judgement.now + ")";
    const std::string data = event.dataText();
    if (!data.empty())
        text += "; " + data;
    // Cleaning comes last, over the assembled text, so that names, object and data are all
    // covered.
    return {judgement.severity, oneLine(text)};
}

}  // namespace kelpra::tool
