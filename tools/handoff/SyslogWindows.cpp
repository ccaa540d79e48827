// Windows has no syslog daemon: the tool says so rather than drop the events.
#include "tools/handoff/Syslog.h"

namespace kelpra::tool {

std::string defaultSyslogSocket() { return ""; }

bool sendSyslog(const std::string&, SyslogSeverity, const std::string&, std::string& error) {
    error = "Windows has no syslog socket";
    return false;
}

}  // namespace kelpra::tool
