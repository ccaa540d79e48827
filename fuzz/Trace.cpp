/*
 * Points the standard streams at the null device while a tracing scope lives, and keeps the real
 * ones in a shared record for restoring them and for fail().
 */
#include "fuzz/Trace.h"

#include <cstdio>
#include <cstdlib>

#include "lib/Trace.h"

namespace kelpra::fuzz {
namespace {

struct Streams {
    std::FILE* realStderr = stderr;
    std::FILE* realStdout = stdout;
    std::FILE* sink = std::fopen("/dev/null", "w");
};

Streams& streams() {
    // Built on first use, which must precede the swap; TraceScope's constructor calls this before
    // assigning, so the real streams are saved.
    static Streams s;
    return s;
}

}  // namespace

TraceScope::TraceScope(bool on) {
    Streams& s = streams();
    debugMask = 0;
#if defined(__GLIBC__)
    // glibc keeps stderr and stdout as assignable variables; elsewhere the trace stays off.
    if (on && s.sink) {
        stderr = s.sink;
        stdout = s.sink;
        debugMask = 0xFFFFFFFFu;
    }
#else
    (void)on;
    (void)s;
#endif
}

TraceScope::~TraceScope() {
    debugMask = 0;
#if defined(__GLIBC__)
    stderr = streams().realStderr;
    stdout = streams().realStdout;
#endif
}

void fail(const char* what) {
    std::fprintf(streams().realStderr, "fuzz target finding: %s\n", what);
    std::fflush(streams().realStderr);
    std::abort();
}

}  // namespace kelpra::fuzz
