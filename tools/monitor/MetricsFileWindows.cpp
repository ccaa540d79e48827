// The Windows replacement: a unique file beside the target, FlushFileBuffers, and
// MoveFileEx with write-through over the target.
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "tools/monitor/MetricsFile.h"

namespace kelpra::tool {
namespace {

std::string windowsError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": Windows error " + std::to_string(GetLastError());
}

}  // namespace

bool replaceFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    const std::filesystem::path target(path);
    if (target.filename().empty()) {
        error = "not a file name: " + path;
        return false;
    }
    const std::filesystem::path parent = target.parent_path();
    const std::filesystem::path directory = parent.empty() ? std::filesystem::path(L".") : parent;

    // A name of the process id and a counter, tried until one does not exist yet.
    HANDLE file = INVALID_HANDLE_VALUE;
    std::filesystem::path temporary;
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary =
            directory / (L"." + target.filename().wstring() + L".tmp." + std::to_wstring(GetCurrentProcessId()) + L"." +
                         std::to_wstring(GetTickCount64()) + L"." + std::to_wstring(attempt));
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
        DWORD moved = 0;
        written = WriteFile(file, text.data() + done, chunk, &moved, nullptr) && moved > 0;
        done += moved;
    }
    written = written && FlushFileBuffers(file);
    if (!written)
        error = windowsError("cannot write", temporary);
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

}  // namespace kelpra::tool
