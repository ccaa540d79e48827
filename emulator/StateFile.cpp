#include "emulator/StateFile.h"
#include "emulator/StateFileNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

namespace kelpra::emu {
namespace {

std::string reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// A rename is durable once the directory that holds the name is on disk too.
void syncDirectory(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

// Whether the writer, a process of this host, is gone. kill with signal 0 only asks whether
// the process exists.
bool writerGone(long long pid) { return pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }


// Takes the lock of `fd`'s open file, waiting at most `timeoutMs` for another process to let
// it go. The wait sleeps in a blocking flock on a thread of its own, woken by the kernel when
// the lock is free, rather than asking again and again; that thread locks through a duplicate
// of `fd`, which shares the lock. A wait that outlasts its limit leaves the thread behind: once
// it gets the lock it closes the duplicate, the last reference then, and so lets the lock go.
// Where no thread can be started, the wait asks again with a growing pause.
enum class Wait { kTaken, kTimedOut, kFailed };

struct Waiter {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int error = 0;  // 0: locked
};

int lockBlocking(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

Wait pollWithin(int fd, std::chrono::steady_clock::time_point deadline) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Wait::kTaken;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Wait::kFailed;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return Wait::kTimedOut;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

Wait lockWithin(int fd, int64_t timeoutMs) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Wait::kTaken;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Wait::kFailed;
        break;
    }
    if (timeoutMs <= 0)
        return Wait::kTimedOut;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const int duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        return pollWithin(fd, deadline);
    std::shared_ptr<Waiter> waiter;
    try {
        waiter = std::make_shared<Waiter>();
        std::thread([waiter, duplicate] {
            const int error = lockBlocking(duplicate);
            const std::lock_guard<std::mutex> guard(waiter->mutex);
            waiter->error = error;
            waiter->done = true;
            // Locked or not, the duplicate goes: the waiting process keeps the lock through
            // its own descriptor, and a process that gave up keeps nothing.
            ::close(duplicate);
            waiter->ended.notify_all();
        }).detach();
    } catch (const std::exception&) {
        ::close(duplicate);
        return pollWithin(fd, deadline);
    }
    std::unique_lock<std::mutex> guard(waiter->mutex);
    if (!waiter->ended.wait_until(guard, deadline, [&] { return waiter->done; })) {
        return Wait::kTimedOut;
    }
    errno = waiter->error;
    return waiter->error == 0 ? Wait::kTaken : Wait::kFailed;
}

}  // namespace

bool stateFilePlace(const std::string& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return true;
    error = notALabFile(path, S_ISDIR(info.st_mode));
    return false;
}

bool readLabFile(const std::string& path, std::string& text, std::string& error) {
    // Without O_NONBLOCK opening a FIFO waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open " + path;
        return false;
    }
    struct stat info {};
    bool read = false;
    if (::fstat(fd, &info) != 0) {
        error = reason("cannot read", path);
    } else if (!S_ISREG(info.st_mode)) {
        error = notALabFile(path, S_ISDIR(info.st_mode));
    } else if (info.st_size > kLargestLabFile) {
        error = tooLargeLabFile(path, std::to_string(info.st_size), kLargestLabFile);
    } else {
        text.clear();
        char piece[65536];
        for (;;) {
            const ssize_t got = ::read(fd, piece, sizeof piece);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = reason("cannot read", path);
                break;
            }
            if (got == 0) {
                read = true;
                break;
            }
            text.append(piece, static_cast<size_t>(got));
            // A file that grows while it is read is held to the same limit.
            if (static_cast<int64_t>(text.size()) > kLargestLabFile) {
                error = tooLargeLabFile(path, "more than " + std::to_string(kLargestLabFile), kLargestLabFile);
                break;
            }
        }
    }
    ::close(fd);
    return read;
}

void removeStaleTemporaries(const std::string& path) {
    for (const Temporary& temporary : temporariesBeside(path, hostName())) {
        if (writerGone(temporary.writer))
            ::unlink(temporary.file.c_str());
    }
}

FileVersion fileVersion(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<int64_t>(info.st_size)};
}

StateFileLock::StateFileLock(const std::string& path) : StateFileLock(path, kStateFileWaitMs) {}

StateFileLock::StateFileLock(const std::string& path, int64_t timeoutMs) {
    const std::string lockPath = path + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd_ = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        // In a folder this process may not write, it cannot save the state either: it reads
        // the file as it stands, which a writer's rename keeps whole.
        if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT)
            readOnly_ = true;
        else
            error_ = reason("cannot open", lockPath);
        return;
    }
    const Wait wait = lockWithin(fd_, timeoutMs);
    if (wait == Wait::kTaken)
        return;
    timedOut_ = wait == Wait::kTimedOut;
    error_ = timedOut_ ? "another process held " + lockPath + " for more than " + std::to_string(timeoutMs) + " ms"
                       : reason("cannot lock", lockPath);
    ::close(fd_);
    fd_ = -1;
}

StateFileLock::~StateFileLock() {
    if (fd_ >= 0)
        ::close(fd_);  // closing the descriptor lets the lock go
}

bool createFile(const std::string& path, const std::string& text, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == EEXIST ? path + " exists already" : reason("cannot create", path);
        return false;
    }
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    if (!written)
        error = reason("cannot write", path);
    if (::close(fd) != 0 && written) {
        error = reason("cannot write", path);
        ::unlink(path.c_str());
        return false;
    }
    if (!written) {
        ::unlink(path.c_str());
        return false;
    }
    syncDirectory(path);
    return true;
}

bool replaceFile(const std::string& path, const std::string& text, std::string& error) {
    removeStaleTemporaries(path);
    std::string temporary = temporaryPrefix(path) + std::to_string(::getpid()) + "." + hostName() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = reason("cannot create a temporary file for", path);
        return false;
    }
    // The new file keeps the mode of the one it replaces (mkostemp creates it private).
    struct stat old {};
    ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        errno = written ? errno : savedErrno;
        error = reason("cannot write", temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = reason("cannot replace", path);
        ::unlink(temporary.c_str());
        return false;
    }
    syncDirectory(path);
    return true;
}

}  // namespace kelpra::emu
