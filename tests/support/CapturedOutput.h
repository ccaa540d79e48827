// The test process's own standard output or error caught while a test runs, in a file under
// TMPDIR (the build tree), where GoogleTest's capture would always use /tmp.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace kelpra::test {

class CapturedStream {
public:
    explicit CapturedStream(int fd) : fd_(fd) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelpra-captured-XXXXXX").string();
        const int file = mkstemp(pattern.data());
        path_ = pattern;
        flushAll();
        saved_ = dup(fd_);
        dup2(file, fd_);
        close(file);
    }
    ~CapturedStream() { release(); }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    // What was written since, the stream given back to where it went before.
    std::string release() {
        if (saved_ < 0)
            return {};
        flushAll();
        dup2(saved_, fd_);
        close(saved_);
        saved_ = -1;
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        in.close();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        return text.str();
    }

private:
    static void flushAll() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }

    int fd_;
    int saved_ = -1;
    std::filesystem::path path_;
};

inline std::unique_ptr<CapturedStream>& capture(int fd) {
    static std::unique_ptr<CapturedStream> streams[3];
    return streams[fd];
}

inline void captureStdout() { capture(STDOUT_FILENO) = std::make_unique<CapturedStream>(STDOUT_FILENO); }
inline void captureStderr() { capture(STDERR_FILENO) = std::make_unique<CapturedStream>(STDERR_FILENO); }

inline std::string capturedStdout() {
    std::unique_ptr<CapturedStream> stream = std::move(capture(STDOUT_FILENO));
    return stream ? stream->release() : std::string();
}
inline std::string capturedStderr() {
    std::unique_ptr<CapturedStream> stream = std::move(capture(STDERR_FILENO));
    return stream ? stream->release() : std::string();
}

}  // namespace kelpra::test
