// Sending a message to the local syslog daemon through its datagram socket (events --follow
// --syslog): one file per platform (SyslogPosix.cpp, SyslogWindows.cpp).
#pragma once

#include <string>

namespace kelpra::tool {

// The severities the tool's messages use (RFC 5424's numbers).
enum class SyslogSeverity { kErr = 3, kWarning = 4, kNotice = 5, kInfo = 6 };

// The socket the local syslog daemon reads ("/dev/log"); empty where the platform has none.
std::string defaultSyslogSocket();

// Sends `text` to the datagram socket at `socketPath` as one message of facility daemon and
// `severity`, in the local form the C library's syslog() writes: "<PRI>Mmm dd hh:mm:ss
// kelpra[PID]: text". The text is sent as given: callers keep it on one line. False with
// `error` set when it could not be sent (no socket there, nobody reading it).
bool sendSyslog(const std::string& socketPath, SyslogSeverity severity, const std::string& text, std::string& error);

}  // namespace kelpra::tool
