// The SCSI port table: for each controller number 0 to 31, the SCSI port number whose
// registry key gave it. Discovery writes it; the transport reads it to open \\.\ScsiN:.
// Process-wide and unlocked (the library is entered by one caller at a time); all 0 at load.
#pragma once

#include <array>
#include <cstdint>

// Stores the port of a controller number 0 to 31; any other number changes nothing.
void setPortNumber(int controllerNumber, unsigned port);
// The stored port, or 0 for a number outside 0 to 31.
unsigned getPortNumber(int controllerNumber);
// Sets every entry to 0.
void clearPortTable();

// The whole table, kept by an operation that rebuilds it so that a build which cannot finish
// leaves the table as the configuration still in use knows it.
using PortTableImage = std::array<uint32_t, 32>;
PortTableImage savePortTable();
void restorePortTable(const PortTableImage& image);
