// Process-wide memory of the devices behind the controllers, kept across tree builds.
//
// Tagged queuing and last device type are indexed by row = controller number + bus (32 rows)
// and target id 0 to 15. Known serial number and predictive-failure flag are kept for
// controllers 0 to 31, bus 0 only, targets 0 to 15. A write outside a table's range is
// ignored; a read outside it answers 0 or the empty text. All start zero or empty; the tables
// are unlocked (the library is entered by one caller at a time).
#pragma once

#include <cstdint>
#include <string>

// 1 when the last successful INQUIRY of the device reported command queuing.
uint8_t getTaggedQueuing(int controller, unsigned bus, unsigned target);
void setTaggedQueuing(int controller, unsigned bus, unsigned target, uint8_t value);

// The SCSI peripheral device type of the device's last successful INQUIRY.
int32_t getLastDeviceType(int controller, unsigned bus, unsigned target);
void setLastDeviceType(int controller, unsigned bus, unsigned target, int32_t type);

// The serial number the disk showed when it was last seen as new.
std::string getKnownSerial(int controller, unsigned bus, unsigned target);
void setKnownSerial(int controller, unsigned bus, unsigned target, const std::string& serial);

// 1 when the event log saw a SMART trip of the disk since it was last seen as new.
uint32_t getPfaFlag(int controller, unsigned bus, unsigned target);
void setPfaFlag(int controller, unsigned bus, unsigned target, uint32_t value);

// Returns every table to its state at load (for tests).
void resetDeviceTables();
