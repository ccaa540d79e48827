/*
 * Records one extent of a disk as plain numbers, stored as given, and writes them out as
 * attributes. It does not override matchesAddr, which is false in RaidObject, so an address search
 * never returns a chunk.
 */
#include "model/Chunk.h"

#include "lib/Trace.h"
#include "model/XMLWriter.h"

Chunk::Chunk(int32_t channelID_, int32_t deviceID_, int32_t startSector_, int32_t numSectors_, int32_t reserved_)
    : channelID(channelID_),
      deviceID(deviceID_),
      startSector(startSector_),
      numSectors(numSectors_),
      reserved(reserved_) {
    trace(TraceBit::kConstruct, "Constructing Chunk\n");
}

Chunk::~Chunk() { trace(TraceBit::kDestruct, "Destructing Chunk\n"); }

// Matches its own name and RaidObject; a null name matches neither.
bool Chunk::isA(const char* className) const { return isClassName(className, "Chunk") || RaidObject::isA(className); }

void Chunk::writeAttributes(XMLWriter& writer) {
    writer.addAttribute("channelID", channelID);
    writer.addAttribute("deviceID", deviceID);
    writer.addAttribute("startSector", startSector);
    writer.addAttribute("numSectors", numSectors);
    writer.addAttribute("reserved", reserved);
}

const char* Chunk::getClassName() const { return "Chunk"; }

const char* Chunk::getElementName() const { return "Chunk"; }
