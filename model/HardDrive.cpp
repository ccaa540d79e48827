/*
 * Extends the shared device record with the data of a disk. The constructor sends identity,
 * position and state to PhysicalDevice, with the type fixed at kDirectAccess, and keeps the rest;
 * writeAttributes follows the same split. The two commands only report kNotSupported here and are
 * virtual, so a derived class can carry them out.
 */
#include "model/HardDrive.h"

#include "lib/Trace.h"
#include "model/XMLWriter.h"

// state_ follows size_ here but comes near the end in the PhysicalDevice constructor. Both are
// integers, so a swapped pair would still compile.
HardDrive::HardDrive(Adapter* adapter_, Channel* channel_, int32_t deviceID_, uint32_t size_, int32_t state_,
                     const char* vendor_, const char* model_, const char* serialNumber_, const char* firmwareLevel_,
                     bool pfaError_, int32_t writeCacheEnable_, bool writeCacheEnableSupported_,
                     bool selfTestSupported_, bool OSPartition_, const char* fruNumber_)
    : PhysicalDevice(adapter_, channel_, deviceID_, kDirectAccess, vendor_, model_, serialNumber_, firmwareLevel_,
                     state_, fruNumber_),
      size(size_),
      pfaError(pfaError_),
      writeCacheEnable(writeCacheEnable_),
      writeCacheEnableSupported(writeCacheEnableSupported_),
      selfTestSupported(selfTestSupported_),
      OSPartition(OSPartition_) {
    trace(TraceBit::kConstruct, "Constructing HardDrive\n");
}

HardDrive::~HardDrive() { trace(TraceBit::kDestruct, "Destructing HardDrive\n"); }

bool HardDrive::isA(const char* className) const {
    return isClassName(className, "HardDrive") || PhysicalDevice::isA(className);
}

void HardDrive::writeAttributes(XMLWriter& writer) {
    // Called first so that the disk's own attributes follow the shared ones.
    PhysicalDevice::writeAttributes(writer);
    writer.addAttribute("size", size);
    writer.addAttribute("pfaError", pfaError);
    writer.addAttribute("writeCacheEnable", writeCacheEnable);
    writer.addAttribute("writeCacheEnableSupported", writeCacheEnableSupported);
    writer.addAttribute("selfTestSupported", selfTestSupported);
    writer.addAttribute("OSPartition", OSPartition);
}

const char* HardDrive::getClassName() const { return "HardDrive"; }

const char* HardDrive::getElementName() const { return "HardDrive"; }

// The argument is ignored and writeCacheEnable keeps its value.
Ret HardDrive::setWriteCacheEnable(bool) { return Ret(RetCode::kNotSupported); }
Ret HardDrive::identify(bool) { return Ret(RetCode::kNotSupported); }
