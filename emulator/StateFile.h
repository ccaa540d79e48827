// The file that keeps an emulated machine's state between processes. Several processes may
// share one: each request runs under the file's lock, against the state as the file holds it,
// and what it changed is written before the lock is let go.
#pragma once

#include <cstdint>
#include <string>

namespace kelpra::emu {

// Which version of the file a process last read or wrote. Every save renames a new file over
// the old one, so another process's save shows as another inode or time.
struct FileVersion {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0;
    int64_t size = -1;  // -1: the file does not exist

    bool operator==(const FileVersion&) const = default;
};

FileVersion fileVersion(const std::string& path);

// How long a process waits for the state file's lock before it gives up: as long as the
// library waits for the operation lock, whose timeout (WAIT_TIMEOUT, 258) it answers then.
inline constexpr int64_t kStateFileWaitMs = 60000;

// An exclusive lock on the state file, held while the object lives. The lock sits on a
// companion file ("<path>.lock"), since the state file itself is replaced on every save. The
// wait sleeps until the lock is let go, at most `timeoutMs` (0: the lock is taken only if it
// is free; by default kStateFileWaitMs).
class StateFileLock {
public:
    explicit StateFileLock(const std::string& path);
    StateFileLock(const std::string& path, int64_t timeoutMs);
    ~StateFileLock();
    StateFileLock(const StateFileLock&) = delete;
    StateFileLock& operator=(const StateFileLock&) = delete;

    // Held, or not needed: the folder cannot be written, so nothing will be saved there.
    bool held() const { return fd_ >= 0 || readOnly_; }
    const std::string& error() const { return error_; }
    // The wait outlasted its limit (not held then).
    bool timedOut() const { return timedOut_; }

private:
    int fd_ = -1;
    bool readOnly_ = false;
    bool timedOut_ = false;
    std::string error_;
};

// The most a topology or state file may hold: far more than a lab of sixteen controllers
// with every sector it wrote, and little enough that a wrong file cannot exhaust memory.
inline constexpr int64_t kLargestLabFile = 64 << 20;

// Reads the whole of `path`, which must be a regular file of at most kLargestLabFile bytes:
// a device (/dev/zero), a FIFO or a directory is refused without being read, so a wrong name
// neither hangs nor fills memory. False with the reason otherwise.
bool readLabFile(const std::string& path, std::string& text, std::string& error);

// Whether `path` may serve as a state file: missing (no process saved yet) or a regular file.
// Else false, with what it is; asked before anything is made beside it (its lock).
bool stateFilePlace(const std::string& path, std::string& error);

// Writes `text` to a temporary file of its own beside `path`, syncs it to disk and renames it
// over `path`, so that a reader sees the old file or the new one, never part of one. The
// temporary files that killed writers left beside `path` go first.
bool replaceFile(const std::string& path, const std::string& text, std::string& error);

// Creates `path` holding `text`; false, with the reason, when it exists already or cannot be
// written (nothing is left behind then).
bool createFile(const std::string& path, const std::string& text, std::string& error);

// Removes the temporary files beside `path` whose writers, processes of this host, are gone.
void removeStaleTemporaries(const std::string& path);

}  // namespace kelpra::emu
