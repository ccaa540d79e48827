// What `kelpra check` and `kelpra metrics` read from the library in one run: the
// configuration with the library facts the document lacks, and every controller's event queue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/view/ConfigView.h"

class IRLib;

namespace kelpra::tool {

struct EventQueueReading {
    int32_t controller = 0;
    bool read = false;               // the library answered the event read
    std::vector<uint32_t> contexts;  // the queued events' contexts, oldest first
};

struct MonitorReading {
    ConfigView view;
    std::vector<EventQueueReading> events;  // one per controller of the view, in its order
};

// Reads the configuration once, each controller on its own, then every answering controller's
// event log: a SMART report in the log marks its disk (the document shows the trip only after
// a later tree build), so one configuration read is enough. A target listed under two logical
// units stays a device per unit, as status shows it. Then the controller count and each
// logical drive's progress. A controller whose configuration, event log or progress the
// driver could not hand over (-4) is unread (view.unread), the others are read whole: no
// state is made of a failed read, and one controller's failure hides no other's state.
// Nothing, with the reason in `error`, when the configuration cannot be read or parsed, when
// the count cannot be read, or when no controller could be read and one failed.
std::optional<MonitorReading> readForMonitoring(IRLib& lib, std::string& error);

}  // namespace kelpra::tool
