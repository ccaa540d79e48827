// IOUnitPage2: the IO unit's flags, of which the library uses pause-on-error (the
// controller's attendance mode), kept in the non-volatile copy of the page.
#pragma once

#include <cstdint>

#include "lib/Ret.h"
#include "mpi/ConfigPageCommand.h"

class IOUnitPage2 : public ConfigPageCommand {
public:
    // Reads the non-volatile page.
    explicit IOUnitPage2(int adapterID);
    ~IOUnitPage2() override;

    // 1 when Flags bit 1 is set in the page read, else 0.
    int getPauseOnError() const;
    // Sets or clears Flags bit 1 in the non-volatile page (no other bit changes), then reads
    // the page again.
    Ret setPauseOnError(bool on);

private:
    // The page header request and the non-volatile page read, each with its trace lines.
    bool readHeader();
    bool readNonVolatile();
};
