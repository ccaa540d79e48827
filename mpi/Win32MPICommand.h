// Win32MPICommand: a Win32Command whose buffer carries one MPI request frame through the
// driver's pass-through, and whose result maps the MPI reply status.
#pragma once

#include <cstdint>

#include "mpi/Win32Command.h"

class Win32MPICommand : public Win32Command {
public:
    explicit Win32MPICommand(int adapterID);
    ~Win32MPICommand() override;

    // The base execute, then checkReply(); the result is stored and a copy answered.
    Ret execute() override;
    // True when the stored result's iReturnCode is 0.
    virtual bool isOK() const;
    // Length of this class's request frame in 32-bit words.
    virtual uint16_t getRequestLength() const = 0;
    virtual uint32_t getDataInLength() const { return dataInLength; }
    virtual uint32_t getDataOutLength() const { return dataOutLength; }

    // Clears the buffer and writes the SRB_IO_CONTROL header and pass-through block for a
    // data phase in `direction` (0 read, 1 write, ...).
    void buildHeader(int direction);
    uint8_t* getRequest();
    uint8_t* getReply();
    uint8_t* getDataIn();
    uint8_t* getDataOut();
    void setDataInLength(uint32_t length) { dataInLength = length; }
    void setDataOutLength(uint32_t length) { dataOutLength = length; }
    // Takes IOCStatus and IOCLogInfo of the reply into the stored result (-5, then -4).
    void checkReply();

protected:
    uint32_t dataInLength = 512;
    uint32_t dataOutLength = 512;
};
