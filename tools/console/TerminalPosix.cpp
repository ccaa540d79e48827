// Where the tool runs on a POSIX system.
#include <time.h>
#include <unistd.h>

#include "tools/console/Terminal.h"

namespace kelpra::tool {

bool isTerminal(Stream stream) {
    switch (stream) {
        case Stream::kInput:
            return isatty(STDIN_FILENO) == 1;
        case Stream::kOutput:
            return isatty(STDOUT_FILENO) == 1;
        case Stream::kError:
            return isatty(STDERR_FILENO) == 1;
    }
    return false;
}

// localtime_r fills the caller's struct, not the static buffer that localtime shares between
// calls, and returns null when the time cannot be converted.
bool localTime(std::time_t when, std::tm& local) { return localtime_r(&when, &local) != nullptr; }

}  // namespace kelpra::tool
