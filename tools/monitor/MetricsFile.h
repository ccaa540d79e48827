// Replacing a file so that a reader sees the old content or the new, never a part: what a
// collector that reads the file at any moment (node_exporter's textfile collector) needs.
#pragma once

#include <chrono>
#include <string>

namespace kelpra::tool {

// Writes `text` to a temporary file of a unique name in the directory of `path`, flushes it
// to the disk, and renames it over `path`. The temporary name does not end in the target's
// extension, so a collector that reads "*.prom" never sees it. On failure the target is
// untouched, the temporary file is removed, and `error` says what failed; answers false.
// The temporary name says whose it is (".NAME.tmp.PID.HOST.XXXXXX", on Windows
// ".NAME.tmp.PID.COMPUTER.TICKS.N"), and the temporary files that killed writers of this host
// left are removed first.
bool replaceFileAtomically(const std::string& path, const std::string& text, std::string& error);

// The file that `path` names for writing metrics: a symbolic link is followed to its final
// target, which is then replaced in its own folder (a collector reading the target reads the
// new metrics, and the link stays). Only a regular file or a missing one serves: false, with
// what the path names (a device, a FIFO, a directory), for anything else.
bool metricsFileTarget(const std::string& path, std::string& target, std::string& error);

// An exclusive lock of one metrics file for one writer's run, from reading the history the file
// keeps to replacing it, so that two writers' counts never cross: a companion file
// ".NAME.lock" beside it, which a collector reading "*.prom" passes over. Waits while another
// writer holds it, at most `limit` (the tool's other lock waits' 60 s): past it, held() is
// false and error() names the lock file and the wait.
class MetricsFileLock {
public:
    static constexpr std::chrono::milliseconds kWaitLimit{60000};

    explicit MetricsFileLock(const std::string& path, std::chrono::milliseconds limit = kWaitLimit);
    ~MetricsFileLock();
    MetricsFileLock(const MetricsFileLock&) = delete;
    MetricsFileLock& operator=(const MetricsFileLock&) = delete;

    bool held() const { return held_; }
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;  // the platform's handle of the lock file
    bool held_ = false;
    std::string error_;
};

}  // namespace kelpra::tool
