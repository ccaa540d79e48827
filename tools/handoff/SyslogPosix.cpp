// Syslog messages on a POSIX system: one datagram to the daemon's unix socket.
#include "tools/handoff/Syslog.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace kelpra::tool {

namespace {

constexpr int kFacilityDaemon = 3;

}  // namespace

std::string defaultSyslogSocket() { return "/dev/log"; }

bool sendSyslog(const std::string& socketPath, SyslogSeverity severity, const std::string& text, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        error = "'" + socketPath + "' cannot name a unix socket";
        return false;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    const std::string message = "<" + std::to_string(kFacilityDaemon * 8 + static_cast<int>(severity)) + ">" + stamp +
                                " kelpra[" + std::to_string(getpid()) + "]: " + text;

    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    // Never waits: a daemon that reads no more (its socket full) must not stall the follow, so
    // such a message is dropped and said.
    ssize_t sent = -1;
    do {
        sent = sendto(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (sent < 0 && errno == EINTR);
    const int sendError = errno;
    close(fd);
    if (sent < 0 && (sendError == EAGAIN || sendError == EWOULDBLOCK)) {
        error = socketPath + ": the daemon takes no more messages now (its socket is full); this one was dropped";
        return false;
    }
    if (sent != static_cast<ssize_t>(message.size())) {
        error = socketPath + ": " + std::strerror(sent < 0 ? sendError : EMSGSIZE);
        return false;
    }
    return true;
}

}  // namespace kelpra::tool
