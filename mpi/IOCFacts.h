// IOCFacts: the MPI IOC Facts exchange: the IOC's number, ports, limits and firmware
// version, read once in the constructor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mpi/Win32MPICommand.h"

class IOCFacts : public Win32MPICommand {
public:
    explicit IOCFacts(int adapterID);
    ~IOCFacts() override;

    uint16_t getRequestLength() const override;

    // All answer 0 (isRaidConfigValid true) when the exchange failed.
    uint8_t getIOCNumber() const;
    // True unless IOCExceptions bit 1 (RAID configuration not valid) is set.
    bool isRaidConfigValid() const;
    uint16_t getIOCStatus() const;
    uint8_t getNumberOfPorts() const;
    uint8_t getMaxDevices() const;
    uint8_t getMaxBuses() const;
    // "Major.Minor.Unit.Dev" into text, which holds at least `size` characters (16 suffice).
    void getFWVersion(char* text, size_t size = 16) const;

private:
    void traceReply() const;

    std::array<uint8_t, 12> request{};
    std::array<uint8_t, 60> reply{};
};
