/*
 * Reads the page once, in the constructor, and keeps its two 32-bit halves as text. The
 * placeholder is stored before the first request, so a failed read still leaves a terminated
 * string.
 */
#include "mpi/IOUnitPage0.h"

#include <cstdio>

#include "lib/Trace.h"
#include "mpi/ConfigPageWire.h"

using namespace iounitpage0;

IOUnitPage0::IOUnitPage0(int adapter) : ConfigPageCommand(adapter, configpage::kTypeIOUnit, 0, 0, kKeptWords * 4) {
    trace(TraceBit::kConstruct, "Constructing IOUnitPage0 command, adapterID=%d\n", adapter);
    std::snprintf(uniqueValue.data(), uniqueValue.size(), "%s", "UniqueValue");
    const HeaderTrace header{"Header input buffer\n", 128, "Header reply frame buffer\n", 64};
    const ReadTrace read{"Input buffer for IOUnitPage0 read\n", 96, "page retrieval"};
    if (!readHeaderAndPage(header, configpage::kActionReadCurrent, read))
        return;
    // Zero padding keeps the width fixed: halves 0x1 and 0xAB give 00000001000000ab, which with
    // the terminator fills the 17 bytes exactly.
    std::snprintf(uniqueValue.data(), uniqueValue.size(), "%08lx%08lx",
                  static_cast<unsigned long>(page32(kUniqueValueHigh)),
                  static_cast<unsigned long>(page32(kUniqueValueLow)));
    traceReplyAndDataIn();
    trace(TraceBit::kReply, "Unique value is %s\n", getUniqueValue());
}

IOUnitPage0::~IOUnitPage0() { trace(TraceBit::kDestruct, "Destructing IOUnitPage0 command\n"); }
