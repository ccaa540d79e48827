// The POSIX replacement: mkostemp beside the target, fsync, rename, fsync of the directory.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "tools/monitor/LockWait.h"
#include "tools/monitor/MetricsFile.h"

namespace kelpra::tool {
namespace {

// Reads errno, so it has to run right after the call that failed, before a close or unlink can
// overwrite the code.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text: if 4096 of 10000 bytes go out, the next round
        // starts at offset 4096 with 5904 left.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as failure too, otherwise the loop could turn forever without
        // progress.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The permissions a newly created file would get, where mkstemp gives 0600.
mode_t createdFileMode() {
    // umask can only be read by setting it, so the old mask is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644.
    return 0666 & ~mask;
}

// The rename is durable once the directory entry is on the disk too.
void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already happened by now, so a failure here is not reported.
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::string hostName() {
    // The array starts zeroed and gethostname is given one byte less, so the name stays terminated
    // even when it is cut short.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

// Temporary files are named ".<file>.tmp.<pid>.<host>.XXXXXX", so that the next writer can
// tell those whose writer was killed: a process of this host that is gone.
bool writerGone(std::string_view rest, const std::string& host) {
    // For "4711.web.example.Ab12Cd" the first dot ends the pid and the last one starts the random
    // part, so a host name with dots stays whole. A pid of another host means nothing here, so
    // such files are left alone.
    const size_t pidEnd = rest.find('.');
    const size_t hostEnd = rest.rfind('.');
    if (pidEnd == 0 || pidEnd == std::string_view::npos || hostEnd <= pidEnd ||
        rest.substr(pidEnd + 1, hostEnd - pidEnd - 1) != host)
        return false;
    long long pid = 0;
    for (char c : rest.substr(0, pidEnd)) {
        // Testing the bound before each multiplication keeps a long run of digits from
        // overflowing.
        if (c < '0' || c > '9' || pid > INT_MAX)
            return false;
        pid = pid * 10 + (c - '0');
    }
    // kill with signal 0 only asks whether the process exists.
    return pid > 0 && pid <= INT_MAX && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
           errno == ESRCH;
}

void removeStaleTemporaries(const std::string& directory, const std::string& prefix, const std::string& host) {
    std::error_code failed;
    // An error while listing just ends the loop: leftovers that stay do not stop the new write.
    for (std::filesystem::directory_iterator it(directory, failed), end; !failed && it != end; it.increment(failed)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            writerGone(std::string_view(name).substr(prefix.size()), host))
            ::unlink(it->path().c_str());
    }
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "no regular file";
}

// The most links followed, as the kernel follows at most 40.
constexpr int kMostLinks = 40;

}  // namespace

bool metricsFileTarget(const std::string& path, std::string& target, std::string& error) {
    std::filesystem::path at(path);
    // The loop looks 41 times, so a file behind exactly 40 links is still found, while links that
    // form a circle end in the error below.
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat info {};
        // lstat describes the link itself, where stat would skip straight to its target.
        if (::lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                error = systemError("cannot look at", at.string());
                return false;
            }
            target = at.string();  // made by the write
            return true;
        }
        if (S_ISREG(info.st_mode)) {
            target = at.string();
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            error = (at.string() == path ? path : path + " (a link to " + at.string() + ")") + " is " +
                    kindOf(info.st_mode) + ", not a regular file; nothing was written";
            return false;
        }
        std::error_code failed;
        const std::filesystem::path link = std::filesystem::read_symlink(at, failed);
        if (failed) {
            error = "cannot read the link " + at.string() + ": " + failed.message();
            return false;
        }
        // A relative link counts from its own folder: /a/m.prom pointing to ../b/m.prom becomes
        // /a/../b/m.prom.
        at = link.is_absolute() ? link : at.parent_path() / link;
    }
    error = path + ": more than " + std::to_string(kMostLinks) + " links to follow";
    return false;
}

// The lock sits on a companion file because the rename puts a new file in the target's place, and
// a lock on the target would stay with the old one.
MetricsFileLock::MetricsFileLock(const std::string& path, std::chrono::milliseconds limit) {
    const std::filesystem::path target(path);
    const std::string lockPath = (target.parent_path() / ("." + target.filename().string() + ".lock")).string();
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        const std::filesystem::path parent = target.parent_path();
        error_ = systemError("cannot create a file in", parent.empty() ? "." : parent.string());
        return;
    }
    // Stored as descriptor plus one, so that descriptor 0 is not taken for the null that means
    // nothing was opened.
    handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
    const LockTry taken = waitForLock(
        [fd] {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                return LockTry::kTaken;
            // A try cut off by a signal counts as busy and is repeated until the limit.
            return errno == EWOULDBLOCK || errno == EINTR ? LockTry::kBusy : LockTry::kFailed;
        },
        limit);
    if (taken == LockTry::kFailed)
        error_ = systemError("cannot lock", lockPath);
    else if (taken == LockTry::kBusy)
        error_ = lockWaitError(lockPath, limit);
    held_ = taken == LockTry::kTaken;
}

MetricsFileLock::~MetricsFileLock() {
    if (handle_ != nullptr)
        ::close(static_cast<int>(reinterpret_cast<intptr_t>(handle_) - 1));  // lets the lock go
}

bool replaceFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    const std::filesystem::path target(path);
    if (target.filename().empty()) {
        error = "not a file name: " + path;
        return false;
    }
    const std::filesystem::path parent = target.parent_path();
    const std::string directory = parent.empty() ? "." : parent.string();
    const std::string prefix = "." + target.filename().string() + ".tmp.";
    const std::string host = hostName();
    removeStaleTemporaries(directory, prefix, host);
    // Placed beside the target because rename cannot cross file systems. mkostemp overwrites the
    // six X in this string, so afterwards it holds the real name.
    std::string temporary = (parent / (prefix + std::to_string(::getpid()) + "." + host + ".XXXXXX")).string();

    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = systemError("cannot create a file in", directory);
        return false;
    }
    // The order matters: the data must reach the disk before the rename, or a crash could leave
    // the final name on incomplete content.
    const bool written = writeAll(fd, text) && ::fchmod(fd, createdFileMode()) == 0 && ::fsync(fd) == 0;
    if (!written)
        error = systemError("cannot write", temporary);
    // Runs whether or not the write succeeded, so the descriptor is not leaked; a close error is
    // reported only when no earlier one was.
    if (::close(fd) != 0 && written) {
        error = systemError("cannot write", temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    // rename would replace a symbolic link itself, not what it points to, so a caller that wants
    // the link kept passes the path metricsFileTarget found.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError("cannot replace", path);
        ::unlink(temporary.c_str());
        return false;
    }
    syncDirectory(directory);
    return true;
}

}  // namespace kelpra::tool
