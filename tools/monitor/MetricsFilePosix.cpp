// The POSIX replacement: mkstemp beside the target, fsync, rename, fsync of the directory.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/monitor/MetricsFile.h"

namespace kelpra::tool {
namespace {

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The permissions a newly created file would get, where mkstemp gives 0600.
mode_t createdFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The rename is durable once the directory entry is on the disk too.
void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool replaceFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    const std::filesystem::path target(path);
    if (target.filename().empty()) {
        error = "not a file name: " + path;
        return false;
    }
    const std::filesystem::path parent = target.parent_path();
    const std::string directory = parent.empty() ? "." : parent.string();
    std::string temporary = (parent / ("." + target.filename().string() + ".tmp.XXXXXX")).string();

    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = systemError("cannot create a file in", directory);
        return false;
    }
    const bool written = writeAll(fd, text) && ::fchmod(fd, createdFileMode()) == 0 && ::fsync(fd) == 0;
    if (!written)
        error = systemError("cannot write", temporary);
    if (::close(fd) != 0 && written) {
        error = systemError("cannot write", temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError("cannot replace", path);
        ::unlink(temporary.c_str());
        return false;
    }
    syncDirectory(directory);
    return true;
}

}  // namespace kelpra::tool
