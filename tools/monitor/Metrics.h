// What `kelpra metrics` makes of a reading of the machine: the Prometheus text exposition
// format, for node_exporter's textfile collector or any scraper of a file.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tools/monitor/MonitorReading.h"

namespace kelpra::tool {

// Per controller, what the previous run wrote: the last event context it saw and the lost
// events counted so far. The counter goes on from there, as a counter must.
struct EventHistory {
    std::map<int32_t, uint32_t> lastContext;
    std::map<int32_t, double> lost;
};

// The history held in a file that an earlier run wrote; empty for any other text.
EventHistory parseEventHistory(const std::string& previousMetrics);

// The whole exposition of a reading.
std::string renderMetrics(const MonitorReading& reading, const EventHistory& history);

// The exposition when the machine could not be read: kelpra_up 0, so that an alert on it
// fires instead of the old values going stale, and the event history carried on unchanged,
// so that the next run that reads goes on counting from it. kelpra_up's HELP text ends with
// the reason the read failed (the controller, request and Windows error of a transport
// failure), when one is given.
std::string renderReadFailure(const EventHistory& history, const std::string& reason = "");

}  // namespace kelpra::tool
