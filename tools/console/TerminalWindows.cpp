// Where the tool runs on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <time.h>

#include "tools/console/Terminal.h"

namespace kelpra::tool {

namespace {

// A console: the C library's _isatty is true for every character device, the NUL device
// (standard input of a service or of "< NUL") among them, so the console's mode is asked.
bool isConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

bool isTerminal(Stream stream) {
    switch (stream) {
        case Stream::kInput:
            return isConsole(STD_INPUT_HANDLE);
        case Stream::kOutput:
            return isConsole(STD_OUTPUT_HANDLE);
        case Stream::kError:
            return isConsole(STD_ERROR_HANDLE);
    }
    return false;
}

// localtime_s takes the result first and returns 0 on success.
bool localTime(std::time_t when, std::tm& local) { return localtime_s(&local, &when) == 0; }

}  // namespace kelpra::tool
