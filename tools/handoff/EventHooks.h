// What `events --follow` hands each new event to besides standard output: the environment
// of the administrator's program (--program) and the syslog message (--syslog).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/handoff/EventProgram.h"
#include "tools/handoff/Syslog.h"
#include "tools/view/ConfigView.h"
#include "tools/view/EventView.h"

namespace kelpra::tool {

// The event as the program's environment: KELPRA_CONTROLLER, KELPRA_SEQUENCE, KELPRA_EVENT
// and KELPRA_EVENT_CODE, KELPRA_REASON and KELPRA_REASON_CODE (empty for an event without
// a reason), KELPRA_OBJECT (`object`, the event's subject) and KELPRA_DATA (the data it
// carries, "ASC=5d ASCQ=0").
std::vector<std::pair<std::string, std::string>> eventVariables(int32_t adapter, const EventView& event,
                                                                const std::string& object);

// Why the program run for the event with `sequence` did not succeed, in words; empty when
// it exited with status 0.
std::string programFailure(const std::string& path, int32_t sequence, const ProgramEnd& end,
                           std::chrono::milliseconds timeout);

struct EventMessage {
    SyslogSeverity severity = SyslogSeverity::kNotice;
    std::string text;  // one line
};

// The syslog message of an event. Events carry no new state, so the severity comes from the
// state that `now` (the controller as read after the event; null when it could not be read)
// shows of the object: a disk or volume now failed is err, a degraded volume a warning, a
// volume optimal again (a resync or rebuild ended) a notice; a device that stopped
// answering is err, a SMART trip, a bus reset or a logged firmware status a warning;
// anything else a notice.
EventMessage eventMessage(int32_t adapter, const EventView& event, const std::string& object,
                          const ControllerView* now);

}  // namespace kelpra::tool
