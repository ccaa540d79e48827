// Where the tool runs on Windows: the C runtime's descriptor 1 becomes a copy of descriptor 2.
#include <io.h>
#include <windows.h>

#include <climits>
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
    const int kept = _dup(_fileno(stdout));
    if (kept < 0)
        return;
    // The runtime's copy is inheritable: a program the tool starts gets no way into the
    // tool's own output.
    SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(kept)), HANDLE_FLAG_INHERIT, 0);
    if (_dup2(_fileno(stderr), _fileno(stdout)) != 0) {
        _close(kept);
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
        const unsigned chunk = text.size() > INT_MAX ? INT_MAX : static_cast<unsigned>(text.size());
        const int written = _write(toolOutput, text.data(), chunk);
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace kelpra::tool
