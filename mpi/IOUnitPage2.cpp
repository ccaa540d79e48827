/*
 * Reads the non-volatile page when constructed and lets one flag in it be switched. A switch reads
 * header and page again, changes the flag in a byte copy, writes the whole copy and reads it back,
 * so getPauseOnError then reports what the controller holds.
 */
#include "mpi/IOUnitPage2.h"

#include <algorithm>
#include <cstring>

#include "lib/ByteOrder.h"
#include "lib/Trace.h"
#include "mpi/ConfigPageWire.h"

using namespace iounitpage2;

IOUnitPage2::IOUnitPage2(int adapter) : ConfigPageCommand(adapter, configpage::kTypeIOUnit, 2, 0, kKeptWords * 4) {
    trace(TraceBit::kConstruct, "Constructing IOUnitPage2 command, adapterID=%d\n", adapter);
    if (readHeader())
        readNonVolatile();
}

IOUnitPage2::~IOUnitPage2() { trace(TraceBit::kDestruct, "Destructing IOUnitPage2 command\n"); }

bool IOUnitPage2::readHeader() {
    return requestHeader(HeaderTrace{"Header input buffer\n", 128, "Header reply frame buffer\n", 64});
}

bool IOUnitPage2::readNonVolatile() {
    if (!readPage(configpage::kActionReadNonVolatile,
                  ReadTrace{"Input buffer for IOUnitPage2 read\n", 128, "page retrieval"}))
        return false;
    traceReplyAndDataIn();
    return true;
}

int IOUnitPage2::getPauseOnError() const { return (page32(kFlags) & kFlagPauseOnError) != 0 ? 1 : 0; }

Ret IOUnitPage2::setPauseOnError(bool on) {
    if (!readHeader() || !readNonVolatile())
        return result;
    uint8_t copy[kKeptWords * 4] = {};
    std::memcpy(copy, pageData(), std::min<uint32_t>(pageSize(), sizeof copy));
    uint32_t flags = le::get32(copy + kFlags);
    // With flag value 2, flags 5 become 7 when switched on, and 7 becomes 5 when switched off.
    flags = on ? (flags | kFlagPauseOnError) : (flags & ~kFlagPauseOnError);
    le::put32(flags, copy + kFlags);
    if (writePage(configpage::kActionWriteNonVolatile, getPageLength(), copy, sizeof copy,
                  "Input buffer for IOUnitPage2 write\n"))
        readNonVolatile();
    // Holds the outcome of the last request made, which after a successful write is the read-back.
    return result;
}
