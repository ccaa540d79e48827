// Where the tool runs on Windows.
#include <io.h>
#include <stdio.h>

#include "tools/console/Terminal.h"

namespace kelpra::tool {

// _isatty promises only a nonzero value for a terminal, hence the test against 0, not 1.
bool isTerminal(Stream stream) {
    switch (stream) {
        case Stream::kInput:
            return _isatty(_fileno(stdin)) != 0;
        case Stream::kOutput:
            return _isatty(_fileno(stdout)) != 0;
        case Stream::kError:
            return _isatty(_fileno(stderr)) != 0;
    }
    return false;
}

// localtime_s takes the result first and returns 0 on success.
bool localTime(std::time_t when, std::tm& local) { return localtime_s(&local, &when) == 0; }

}  // namespace kelpra::tool
