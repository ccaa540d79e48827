// How the state file's temporary files are named, on every platform: "<file>.tmp.<pid>.<host>.X",
// so that whose a file is can be told from its name and the files of writers that were
// killed can be removed safely.
#pragma once

#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kelpra::emu {

inline std::string temporaryPrefix(const std::string& path) { return path + ".tmp."; }

// The process id of the writer of the temporary file whose name goes on with `rest`
// ("<pid>.<host>.X") after the prefix, when that writer ran on `host`; nothing otherwise.
inline std::optional<long long> temporaryWriter(std::string_view rest, const std::string& host) {
    const size_t pidEnd = rest.find('.');
    const size_t hostEnd = rest.rfind('.');
    if (pidEnd == 0 || pidEnd == std::string_view::npos || hostEnd <= pidEnd ||
        rest.substr(pidEnd + 1, hostEnd - pidEnd - 1) != host)
        return std::nullopt;
    long long pid = 0;
    for (char c : rest.substr(0, pidEnd)) {
        if (c < '0' || c > '9' || pid > INT_MAX)
            return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0 || pid > INT_MAX)
        return std::nullopt;
    return pid;
}

struct Temporary {
    std::filesystem::path file;
    long long writer;  // its writer's process id
};

// The temporary files beside `path` that processes of `host` wrote.
inline std::vector<Temporary> temporariesBeside(const std::string& path, const std::string& host) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    const std::string prefix = temporaryPrefix(target.filename().string());
    std::vector<Temporary> found;
    std::error_code failed;
    for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (const std::optional<long long> pid = temporaryWriter(std::string_view(name).substr(prefix.size()), host))
            found.push_back({it->path(), *pid});
    }
    return found;
}

// Why a path is no topology or state file, on every platform.
inline std::string notALabFile(const std::string& path, bool directory) {
    return path + (directory ? " is a directory" : " is no regular file (a device, a FIFO or a socket)") +
           ", not a topology file";
}

inline std::string tooLargeLabFile(const std::string& path, const std::string& size, int64_t largest) {
    return path + " holds " + size + " bytes, more than the " + std::to_string(largest) +
           " a topology or state file may hold";
}

}  // namespace kelpra::emu
