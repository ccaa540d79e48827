#include "emulator/StateFile.h"
#include "emulator/StateFileNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cerrno>
#include <chrono>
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

}  // namespace

bool stateFilePlace(const std::string& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return true;
    error = path + " is " + kindOf(info.st_mode) + ", not a topology file";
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
        error = path + " is " + kindOf(info.st_mode) + ", not a topology file";
    } else if (info.st_size > kLargestLabFile) {
        error = path + " holds " + std::to_string(info.st_size) + " bytes, more than the " +
                std::to_string(kLargestLabFile) + " a topology or state file may hold";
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
                error = path + " holds more than the " + std::to_string(kLargestLabFile) +
                        " bytes a topology or state file may hold";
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

StateFileLock::StateFileLock(const std::string& path) : StateFileLock(path, -1) {}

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
    // A wait with a limit polls: flock has no timeout of its own.
    constexpr int64_t kPollMs = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int locked;
    for (;;) {
        locked = ::flock(fd_, timeoutMs < 0 ? LOCK_EX : LOCK_EX | LOCK_NB);
        if (locked == 0)
            break;
        if (errno == EINTR)
            continue;
        if (timeoutMs < 0 || errno != EWOULDBLOCK)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut_ = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    if (locked != 0) {
        error_ = reason("cannot lock", lockPath);
        ::close(fd_);
        fd_ = -1;
    }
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
