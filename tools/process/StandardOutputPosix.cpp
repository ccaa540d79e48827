// Where the tool runs on a POSIX system: descriptor 1 becomes a copy of descriptor 2.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "tools/process/StandardOutput.h"

namespace kelpra::tool {
namespace {

int toolOutput = -1;  // the original standard output once it is kept apart

}  // namespace

void keepOutputForTool() {
    if (toolOutput >= 0)
        return;
    std::cout.flush();
    std::fflush(stdout);
    // Close-on-exec: a program the tool starts gets no way into the tool's own output.
    const int kept = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (kept < 0)
        return;
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(kept);
        return;
    }
    toolOutput = kept;
}

void writeOutput(std::string_view text) {
    if (toolOutput < 0) {
        std::cout << text;
        std::cout.flush();
        return;
    }
    while (!text.empty()) {
        const ssize_t written = write(toolOutput, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;  // a closed pipe: nobody reads any more
        text.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace kelpra::tool
