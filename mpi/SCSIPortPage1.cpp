/*
 * Reads SCSI port page 1 for one channel in the constructor and answers the port's own SCSI ID
 * from it. Only the leading kKeptWords words are asked for, given to the base in bytes.
 */
#include "mpi/SCSIPortPage1.h"

#include "lib/Trace.h"
#include "mpi/ConfigPageWire.h"

SCSIPortPage1::SCSIPortPage1(int adapter, int channelID)
    : ConfigPageCommand(adapter, configpage::kTypeSCSIPort, 1, static_cast<uint32_t>(channelID) & 0xFF,
                        scsiportpage1::kKeptWords * 4) {
    trace(TraceBit::kConstruct, "Constructing SCSIPortPage1 command, adapterID=%d, channelID=%d\n", adapter, channelID);
    HeaderTrace header;
    header.resultIsReturnCode = true;
    const ReadTrace read{"Input buffer\n", 128, "SCSI Port page 1 retrieval"};
    if (!readHeaderAndPage(header, configpage::kActionReadCurrent, read))
        return;
    if (traceOn(TraceBit::kReply)) {
        trace(TraceBit::kReply, "Output buffer\n");
        traceWords(TraceBit::kReply, getInputBuffer(), 128);
    }
}

SCSIPortPage1::~SCSIPortPage1() { trace(TraceBit::kDestruct, "Destructing SCSIPortPage1 command\n"); }

uint8_t SCSIPortPage1::getPortSCSIID() const {
    // The ID is the low byte of the configuration word, so 0x00800007 gives 7.
    return static_cast<uint8_t>(page32(scsiportpage1::kConfiguration) & 0xFF);
}
