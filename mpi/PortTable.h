// The SCSI port table: for each controller number 0 to 31, the SCSI port number whose
// registry key gave it. Discovery writes it; the transport reads it to open \\.\ScsiN:.
// Process-wide and unlocked (the library is entered by one caller at a time); all 0 at load.
#pragma once

// Stores the port of a controller number 0 to 31; any other number changes nothing.
void setPortNumber(int controllerNumber, unsigned port);
// The stored port, or 0 for a number outside 0 to 31.
unsigned getPortNumber(int controllerNumber);
// Sets every entry to 0.
void clearPortTable();
