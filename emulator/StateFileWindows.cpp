// The state file on Windows, where the emulator runs inside the lab's driver host
// (emulator/windows/): the same contract as on POSIX systems, with the Win32 file calls. The
// lock is a byte-range lock of the whole companion file, which closing the file lets go.
#include "emulator/StateFile.h"
#include "emulator/StateFileNames.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <io.h>
#include <optional>
#include <string_view>
#include <thread>

namespace kelpra::emu {
namespace {

// A handle opened with these flags does not stop other processes from opening the file for
// reading, writing or deletion. writeNew shares nothing instead, so nobody can open a file that is
// still being filled.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The default argument is evaluated at each call, so it holds the error of the latest Win32 call.
// A caller that makes another call in between saves the code first and passes it in.
std::string reason(const std::string& what, const std::string& path, DWORD error = GetLastError()) {
    return what + " " + path + ": Windows error " + std::to_string(error);
}

bool writeAll(HANDLE file, const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        // WriteFile counts in a 32-bit DWORD while size_t may be wider, so long text goes out in
        // pieces of at most 256 MiB: 600 MiB would take 256, 256 and 88.
        const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        // A write that succeeds with zero bytes counts as a failure, since the loop would
        // otherwise never end.
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

std::string hostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // The size passed in includes the terminating NUL. replaceFile puts this name into its
    // temporary names and removeStaleTemporaries compares against it, so both must get it here.
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size) || name[0] == '\0')
        return "localhost";
    return name;
}

bool processGone(long long pid) {
    if (static_cast<DWORD>(pid) == GetCurrentProcessId())
        return false;
    // A pid that cannot be opened for another reason, such as denied access, counts as running, so
    // its temporary file is kept.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;  // no process of that id
    // A process object outlives its process while someone holds a handle to it, so opening it
    // proves nothing. It is signalled once the process has ended, and the zero timeout makes this
    // a query, not a wait.
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Writes `text` to a file that `create` makes; the file is on disk when this answers true.
bool writeNew(const std::string& path, DWORD disposition, const std::string& text, std::string& error) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD failed = GetLastError();
        // replaceFile looks for the words "exists already" to tell a name collision from other
        // failures, so the two texts must change together.
        error = failed == ERROR_FILE_EXISTS ? path + " exists already" : reason("cannot create", path, failed);
        return false;
    }
    const bool written = writeAll(file, text) && FlushFileBuffers(file);
    // Saved before CloseHandle and DeleteFileA, which may overwrite the last error.
    const DWORD failed = GetLastError();
    const bool closed = CloseHandle(file);
    if (!written || !closed) {
        error = reason("cannot write", path, failed);
        DeleteFileA(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

void removeStaleTemporaries(const std::string& path) {
    for (const Temporary& temporary : temporariesBeside(path, hostName())) {
        if (processGone(temporary.writer))
            DeleteFileA(temporary.file.string().c_str());
    }
}

bool stateFilePlace(const std::string& path, std::string& error) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A path whose attributes cannot be read passes just as a missing one does.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0)
        return true;
    error = notALabFile(path, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    return false;
}

bool readLabFile(const std::string& path, std::string& text, std::string& error) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory could not be opened at all, and the message
    // would be "cannot open" rather than that the path is a directory.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path;
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    bool read = false;
    // The type is checked before any read, because reading a pipe or console could block. If the
    // information call fails, info stays zeroed and the path is reported as no regular file.
    if (!GetFileInformationByHandle(file, &info) || GetFileType(file) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = notALabFile(path, (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } else if (!GetFileSizeEx(file, &size)) {
        error = reason("cannot read", path);
    } else if (size.QuadPart > kLargestLabFile) {
        error = tooLargeLabFile(path, std::to_string(size.QuadPart), kLargestLabFile);
    } else {
        text.clear();
        char piece[65536];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file, piece, sizeof piece, &got, nullptr)) {
                error = reason("cannot read", path);
                break;
            }
            // Success with zero bytes marks the end of the file, and only here does the result
            // become true. After a failure `text` may hold the part read so far.
            if (got == 0) {
                read = true;
                break;
            }
            text.append(piece, got);
            // Checked again because the file may grow after its size was taken; `text` exceeds the
            // limit by at most one 65536-byte piece before the loop stops.
            if (static_cast<int64_t>(text.size()) > kLargestLabFile) {
                error = tooLargeLabFile(path, "more than " + std::to_string(kLargestLabFile), kLargestLabFile);
                break;
            }
        }
    }
    CloseHandle(file);
    return read;
}

FileVersion fileVersion(const std::string& path) {
    // Access 0 asks for metadata only, so no read permission on the contents is needed. A failure
    // gives the default version with size -1, the same as a missing file.
    HANDLE file = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known)
        return {};
    const uint64_t written = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                             info.ftLastWriteTime.dwLowDateTime;
    // The file index plays the part of the inode. Its halves are joined into 64 bits: high 1 and
    // low 5 give 4294967301.
    return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            static_cast<int64_t>(written * 100),  // 100 ns units
            static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow)};
}

StateFileLock::StateFileLock(const std::string& path) : StateFileLock(path, kStateFileWaitMs) {}

StateFileLock::StateFileLock(const std::string& path, int64_t timeoutMs) {
    const std::string lockPath = path + ".lock";
    // Every contender opens the same companion file, created if missing; exclusion comes from
    // LockFileEx below, not from the open.
    HANDLE file = CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        file = CreateFileA(lockPath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // In a folder this process may not write, it cannot save the state either: it reads
        // the file as it stands, which a writer's rename keeps whole.
        const DWORD failed = GetLastError();
        // held() is true on this path although fd_ stays -1 and no lock is taken.
        if (failed == ERROR_ACCESS_DENIED || failed == ERROR_WRITE_PROTECT || failed == ERROR_PATH_NOT_FOUND ||
            failed == ERROR_FILE_NOT_FOUND)
            readOnly_ = true;
        else
            error_ = reason("cannot open", lockPath, failed);
        return;
    }
    // A wait with a limit asks again with a growing pause (at most 100 ms), as a blocking lock
    // has no timeout of its own here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // A negative timeout blocks in LockFileEx without limit. Zero makes one attempt, as the
    // deadline has passed by the first check.
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (timeoutMs < 0 ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    auto pause = std::chrono::milliseconds(1);
    bool locked = false;
    for (;;) {
        OVERLAPPED whole{};
        locked = LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole);
        if (locked || timeoutMs < 0 || GetLastError() != ERROR_LOCK_VIOLATION)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            timedOut_ = true;
            break;
        }
        // The sleep is cut to the time left. With a 10 ms timeout the pauses are about 1, 2 and 4
        // ms, then the remaining 3 rather than 8.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    if (!locked) {
        error_ = timedOut_ ? "another process held " + lockPath + " for more than " + std::to_string(timeoutMs) + " ms"
                           : reason("cannot lock", lockPath);
        CloseHandle(file);
        return;
    }
    // On success the descriptor owns the handle, so the destructor's _close releases both and
    // CloseHandle must not be called as well. On failure the handle is still ours to close.
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
    if (fd_ < 0) {
        error_ = "cannot lock " + lockPath + ": no descriptor";
        CloseHandle(file);
    }
}

StateFileLock::~StateFileLock() {
    if (fd_ >= 0)
        _close(fd_);  // closing the file lets the lock go
}

bool createFile(const std::string& path, const std::string& text, std::string& error) {
    // CREATE_NEW fails on an existing file before anything is written or deleted, so that file
    // stays untouched.
    return writeNew(path, CREATE_NEW, text, error);
}

bool replaceFile(const std::string& path, const std::string& text, std::string& error) {
    removeStaleTemporaries(path);
    const std::string stem = temporaryPrefix(path) + std::to_string(GetCurrentProcessId()) + "." + hostName() + ".";
    std::string temporary;
    std::string failed;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // Tick count 12345678 on attempt 2 gives the suffix "3456782". It must contain no dot,
        // because temporaryWriter takes the last dot as the end of the host name.
        temporary = stem + std::to_string(GetTickCount64() % 1000000) + std::to_string(attempt);
        if (writeNew(temporary, CREATE_NEW, text, failed))
            break;
        temporary.clear();
        // Only a name collision is worth another attempt; other errors end the loop, and the empty
        // `temporary` signals the failure below.
        if (failed.find("exists already") == std::string::npos)
            break;
    }
    if (temporary.empty()) {
        error = failed.empty() ? "cannot create a temporary file for " + path : failed;
        return false;
    }
    // The temporary lies in the target's own folder, so this is a rename, not a copy.
    // Write-through holds the return until the move is on disk, the role syncDirectory has on
    // POSIX.
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = reason("cannot replace", path);
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace kelpra::emu
