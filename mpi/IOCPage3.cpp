#include "mpi/IOCPage3.h"

#include "lib/Trace.h"
#include "mpi/ConfigPageWire.h"

IOCPage3::IOCPage3(int adapter) : ConfigPageCommand(adapter, configpage::kTypeIOC, 3, 0) {
    trace(TraceBit::kConstruct, "Constructing IOCPage3 command, adapterID=%d\n", adapter);
    const HeaderTrace header{"Input buffer\n", 128, "Header output buffer (reply)\n", 128};
    if (readCurrentOnce(header, ReadTrace{}) != PageSource::kRead)
        return;
    if (traceOn(TraceBit::kReply)) {
        trace(TraceBit::kReply, "Output buffer\n");
        traceWords(TraceBit::kReply, getDataIn(), 128);
        trace(TraceBit::kReply, "NumPhysDisks = %d\n", getNumPhysDisks());
    }
}

IOCPage3::~IOCPage3() { trace(TraceBit::kDestruct, "Destructing IOCPage3 command\n"); }

uint8_t IOCPage3::getNumPhysDisks() const { return page8(iocpage3::kNumPhysDisks); }

uint16_t IOCPage3::listedPhysDisks() const {
    return entriesInPage(getNumPhysDisks(), iocpage3::kPhysDisks, iocpage3::kPhysDiskSize);
}

const uint8_t* IOCPage3::getPhysDisk(uint16_t i) const {
    if (i >= listedPhysDisks())
        return nullptr;
    return pageField(iocpage3::kPhysDisks + iocpage3::kPhysDiskSize * i, iocpage3::kPhysDiskSize);
}

uint8_t IOCPage3::entryByte(uint16_t i, uint32_t field) const {
    const uint8_t* entry = getPhysDisk(i);
    // 0 is also a possible field value; loops should therefore stop at listedPhysDisks rather than
    // at the first 0.
    return entry ? entry[field] : 0;
}

uint8_t IOCPage3::getPhysDiskID(uint16_t i) const { return entryByte(i, iocpage3::kPhysDiskID); }
uint8_t IOCPage3::getPhysDiskBus(uint16_t i) const { return entryByte(i, iocpage3::kPhysDiskBus); }
uint8_t IOCPage3::getPhysDiskIOC(uint16_t i) const { return entryByte(i, iocpage3::kPhysDiskIOC); }
uint8_t IOCPage3::getPhysDiskNum(uint16_t i) const { return entryByte(i, iocpage3::kPhysDiskNum); }
