#include "mpi/IOCPage2.h"

#include "lib/Trace.h"
#include "mpi/ConfigPageWire.h"

using namespace iocpage2;

IOCPage2::IOCPage2(int adapter) : ConfigPageCommand(adapter, configpage::kTypeIOC, 2, 0) {
    trace(TraceBit::kConstruct, "Constructing IOCPage2 command, adapterID=%d\n", adapter);
    const HeaderTrace header{"Input buffer\n", 128, "Header output buffer (reply)\n", 128};
    if (readCurrentOnce(header, ReadTrace{}) != PageSource::kRead)
        return;
    if (traceOn(TraceBit::kReply)) {
        trace(TraceBit::kReply, "Output buffer\n");
        traceWords(TraceBit::kReply, getDataIn(), 128);
        trace(TraceBit::kReply, "Capabilities = %#lx\n", static_cast<unsigned long>(getCapabilities()));
        trace(TraceBit::kReply, "NumActiveVolumes = %d\n", getNumActiveVolumes());
        trace(TraceBit::kReply, "MaxVolumes = %d\n", getMaxVolumes());
    }
}

IOCPage2::~IOCPage2() { trace(TraceBit::kDestruct, "Destructing IOCPage2 command\n"); }

uint32_t IOCPage2::getCapabilities() const { return page32(kCapabilities); }
uint8_t IOCPage2::getNumActiveVolumes() const { return page8(kNumActiveVolumes); }
uint8_t IOCPage2::getMaxVolumes() const { return page8(kMaxVolumes); }
uint8_t IOCPage2::getNumActivePhysDisks() const { return page8(kNumActivePhysDisks); }
uint8_t IOCPage2::getMaxPhysDisks() const { return page8(kMaxPhysDisks); }

uint16_t IOCPage2::listedVolumes() const { return entriesInPage(getNumActiveVolumes(), kVolumes, kVolumeSize); }

const uint8_t* IOCPage2::getVolume(uint16_t i) const {
    if (i >= listedVolumes())
        return nullptr;
    // Entries are packed back to back, so entry 2 starts two entry sizes past kVolumes.
    return pageField(kVolumes + kVolumeSize * i, kVolumeSize);
}

uint8_t IOCPage2::getVolumeID(uint16_t i) const {
    const uint8_t* volume = getVolume(i);
    // 0 can also be a real ID, so a caller that must notice a missing entry tests getVolume for
    // null.
    return volume ? volume[kVolumeID] : 0;
}

uint8_t IOCPage2::getVolumeBus(uint16_t i) const {
    const uint8_t* volume = getVolume(i);
    return volume ? volume[kVolumeBus] : 0;
}

uint8_t IOCPage2::getVolumeType(uint16_t i) const {
    const uint8_t* volume = getVolume(i);
    return volume ? volume[kVolumeType] : 0;
}
