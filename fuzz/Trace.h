// The library's trace under fuzzing: an input may switch every trace bit on, so that the
// trace lines are formatted from the fuzzed replies too (a text the firmware left
// unterminated shows there first). The lines themselves go nowhere: the library's standard
// error and standard output streams are pointed at the null device for the run, while the
// sanitizers and libFuzzer keep writing their reports through their own handles.
#pragma once

#include <cstdint>

namespace kelpra::fuzz {

class TraceScope {
public:
    // Sets debugMask to every bit when `on` (where the streams can be silenced), else to 0.
    explicit TraceScope(bool on);
    // debugMask back to 0, the streams back as they were.
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;
};

// Writes a finding of the target itself ("text is not one line") to the real standard error
// and aborts, so that the fuzzer records the input.
[[noreturn]] void fail(const char* what);

}  // namespace kelpra::fuzz
