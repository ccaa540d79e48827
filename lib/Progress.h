// Progress: the state of a controller's background operation.
#pragma once

#include <cstdint>

// Holds plain values. The setters check nothing, so setPercent(150) is read back as 150.
class Progress {
public:
    // A fresh object carries this status while its other fields are zero, so a default Progress is
    // not all zero.
    static constexpr int32_t kDefaultStatus = 57;

    int32_t getType() const { return type; }
    int32_t getLogicalDrive() const { return logicalDrive; }
    int32_t getStatus() const { return status; }
    int32_t getPercent() const { return percent; }

    void setType(int32_t v) { type = v; }
    void setLogicalDrive(int32_t v) { logicalDrive = v; }
    void setStatus(int32_t v) { status = v; }
    void setPercent(int32_t v) { percent = v; }

    friend bool operator==(const Progress&, const Progress&) = default;

private:
    int32_t type = 0;
    int32_t logicalDrive = 0;
    int32_t status = kDefaultStatus;
    int32_t percent = 0;
};
