// The Windows replacement: a unique file beside the target, FlushFileBuffers, and
// MoveFileEx with write-through over the target. Temporary files are named
// ".<file>.tmp.<pid>.<computer>.<ticks>.<attempt>", so that the next writer can tell those whose
// writer was killed: a process of this computer that is gone.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "tools/monitor/LockWait.h"
#include "tools/monitor/MetricsFile.h"
#include "tools/view/Codes.h"

namespace kelpra::tool {
namespace {

std::string windowsError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + windowsErrorText(GetLastError());
}

std::wstring computerName() {
    // A successful call sets length to the characters copied without the terminating null, so the
    // string is built from exactly that many.
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length) || length == 0)
        return L"localhost";
    return std::wstring(name, length);
}

// Whether the process `pid` has ended: OpenProcess refuses an id that names no process, and a
// process that ended but whose handle another holds reports an exit code.
bool processGone(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // Only ERROR_INVALID_PARAMETER says that no process has this id. After another failure, such
    // as a denied access, the process may still run, so it counts as alive and its file stays.
    if (process == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

// `rest` is what follows ".<file>.tmp." in a temporary file's name.
bool writerGone(std::wstring_view rest, const std::wstring& computer) {
    // Ten digits are enough for the largest DWORD, 4294967295, and keep the sum below far from
    // overflowing 64 bits. For "1234.PC7.98765.0", pidEnd is 4 and computerEnd is 8, which leaves
    // "PC7" to compare.
    const size_t pidEnd = rest.find(L'.');
    if (pidEnd == 0 || pidEnd == std::wstring_view::npos || pidEnd > 10)
        return false;
    const size_t computerEnd = rest.find(L'.', pidEnd + 1);
    // A process id means something only on the computer that gave it out, so a file written from
    // another computer, say on a share, is left alone. The comparison ignores case.
    if (computerEnd == std::wstring_view::npos ||
        CompareStringOrdinal(rest.data() + pidEnd + 1, static_cast<int>(computerEnd - pidEnd - 1), computer.data(),
                             static_cast<int>(computer.size()), TRUE) != CSTR_EQUAL)
        return false;
    unsigned long long pid = 0;
    for (wchar_t c : rest.substr(0, pidEnd)) {
        if (c < L'0' || c > L'9')
            return false;
        pid = pid * 10 + static_cast<unsigned>(c - L'0');
    }
    return pid != 0 && pid <= MAXDWORD && pid != GetCurrentProcessId() && processGone(static_cast<DWORD>(pid));
}

void removeStaleTemporaries(const std::filesystem::path& directory, const std::wstring& prefix,
                            const std::wstring& computer) {
    // Cleaning up is best effort: a directory that cannot be listed ends the loop without an
    // exception, and a file that cannot be deleted is passed over. Neither stops the new file from
    // being written.
    std::error_code failed;
    for (std::filesystem::directory_iterator it(directory, failed), end; !failed && it != end; it.increment(failed)) {
        const std::wstring name = it->path().filename().wstring();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            writerGone(std::wstring_view(name).substr(prefix.size()), computer))
            DeleteFileW(it->path().c_str());
    }
}

}  // namespace

// The target is touched only by the move at the end, so a failure in an earlier step leaves its
// old content in place. Each failure after the temporary file exists also tries to delete that
// file.
bool replaceFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    const std::filesystem::path target(path);
    if (target.filename().empty()) {
        error = "not a file name: " + path;
        return false;
    }
    const std::filesystem::path parent = target.parent_path();
    // A bare file name has an empty parent path; "." gives the directory listing and the error
    // message a path to work with.
    const std::filesystem::path directory = parent.empty() ? std::filesystem::path(L".") : parent;

    // For "raid.prom" the prefix is ".raid.prom.tmp.". The temporary file has to lie in the
    // target's directory, because MoveFileExW without MOVEFILE_COPY_ALLOWED does not move a file
    // to another volume.
    const std::wstring prefix = L"." + target.filename().wstring() + L".tmp.";
    const std::wstring computer = computerName();
    removeStaleTemporaries(directory, prefix, computer);

    // A name of the process id, the computer and a counter, tried until one does not exist yet.
    HANDLE file = INVALID_HANDLE_VALUE;
    std::filesystem::path temporary;
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = directory / (prefix + std::to_wstring(GetCurrentProcessId()) + L"." + computer + L"." +
                                 std::to_wstring(GetTickCount64()) + L"." + std::to_wstring(attempt));
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already taken is worth another attempt. Other errors, such as a missing
        // directory, would come back each time, so they end the loop and are reported.
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = windowsError("cannot create a file in", directory);
        return false;
    }

    bool written = true;
    size_t done = 0;
    while (written && done < text.size()) {
        // WriteFile takes a 32-bit length, so the text goes out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three calls. The minimum is taken as size_t, before the cast could
        // cut the length.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
        DWORD moved = 0;
        written = WriteFile(file, text.data() + done, chunk, &moved, nullptr) && moved > 0;
        done += moved;
    }
    // The data is flushed before the move, so that the target's name is not given to content still
    // waiting in the cache. An empty text skips the loop and gives an empty file.
    written = written && FlushFileBuffers(file);
    // The message is built before CloseHandle and DeleteFileW, which could replace the last error.
    if (!written)
        error = windowsError("cannot write", temporary);
    // The file was opened without sharing, so it must be closed before it can be deleted or moved.
    CloseHandle(file);
    if (!written) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = windowsError("cannot replace", target);
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

// Windows follows no link here: a directory, or a device name that is no file, is refused.
bool metricsFileTarget(const std::string& path, std::string& target, std::string& error) {
    const std::filesystem::path at(path);
    const DWORD attributes = GetFileAttributesW(at.c_str());
    // A path whose attributes cannot be read passes both checks; this is how a file that does not
    // exist yet is accepted.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = path + " is a directory, not a regular file; nothing was written";
        return false;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        error = path + " is a device, not a regular file; nothing was written";
        return false;
    }
    target = path;
    return true;
}

MetricsFileLock::MetricsFileLock(const std::string& path, std::chrono::milliseconds limit) {
    const std::filesystem::path target(path);
    // The lock lies on a file of its own, ".raid.prom.lock" for "raid.prom", since the target is
    // replaced by each write and a lock on it would stay with the old file. Full sharing lets
    // other processes open the lock file too, so that they compete at LockFileEx and not at the
    // open.
    const std::filesystem::path lockPath = target.parent_path() / (L"." + target.filename().wstring() + L".lock");
    HANDLE file = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = windowsError("cannot open", lockPath);
        return;
    }
    // Stored before the wait, so that the destructor closes the handle even when the lock is not
    // obtained.
    handle_ = file;
    const LockTry taken = waitForLock(
        [file] {
            OVERLAPPED whole{};
            // The zeroed OVERLAPPED starts the range at offset 0, and both length halves at
            // MAXDWORD cover the whole file, even an empty one. LOCKFILE_FAIL_IMMEDIATELY makes a
            // busy lock return at once, which leaves the waiting and its limit to waitForLock.
            if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
                return LockTry::kTaken;
            return GetLastError() == ERROR_LOCK_VIOLATION ? LockTry::kBusy : LockTry::kFailed;
        },
        limit);
    if (taken == LockTry::kFailed)
        error_ = windowsError("cannot lock", lockPath);
    else if (taken == LockTry::kBusy)
        error_ = lockWaitError(lockPath.string(), limit);
    held_ = taken == LockTry::kTaken;
}

MetricsFileLock::~MetricsFileLock() {
    if (handle_ != nullptr)
        CloseHandle(static_cast<HANDLE>(handle_));  // lets the lock go
}

}  // namespace kelpra::tool
