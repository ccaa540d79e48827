// The tool's standard output, kept apart from the library's. The library writes the
// transport's "Return Code = " trace line (debug bit 0x0400) to standard output; where that
// stream is a JSON document for a script, the tool sends the process's standard output to
// standard error for the whole run and writes its own output to the stream it was given.
// One file per platform (StandardOutputPosix.cpp, StandardOutputWindows.cpp).
#pragma once

#include <string_view>

namespace kelpra::tool {

// From now on whatever the process writes to standard output (printf, std::cout) goes to
// standard error, and writeOutput reaches the original standard output. Nothing changes
// when the streams cannot be duplicated.
void keepOutputForTool();

// `text` on the tool's standard output (the original one after keepOutputForTool), flushed.
void writeOutput(std::string_view text);

}  // namespace kelpra::tool
