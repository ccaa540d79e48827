// IOCPage4: the IOC's list of enclosure processors (SEPs), which can be extended.
#pragma once

#include <cstdint>

#include "lib/Ret.h"
#include "mpi/ConfigPageCommand.h"

class IOCPage4 : public ConfigPageCommand {
public:
    explicit IOCPage4(int adapterID);
    ~IOCPage4() override;

    uint8_t getActiveSEP() const;
    uint8_t getMaxSEP() const;
    // The SEP entries the page carries: ActiveSEP, cut at the page's end.
    uint16_t listedSEPs() const;
    // Entry i while i is below ActiveSEP and the entry lies within the page; else 0.
    uint8_t getSEPTargetID(uint16_t i) const;
    uint8_t getSEPBus(uint16_t i) const;

    // Writes the current page: `count` words (header included) with PageLength `count`.
    Ret writePage(const uint32_t* words, uint32_t count);
    // Adds the SEP on bus/targetID to the list (unless it is already there) and reads the
    // page again. A full list answers Ret(-2) and writes nothing; so does a list whose new
    // entry would not fit the six entries of the page written.
    Ret addSEP(uint8_t bus, uint8_t targetID);

private:
    // The page header request and the page read, each with its trace lines.
    bool readHeader();
    bool readCurrent();
    const uint8_t* entry(uint16_t i) const;
};
