// IOUnitPage0: the IO unit's 64-bit unique value.
#pragma once

#include <array>
#include <cstdint>

#include "mpi/ConfigPageCommand.h"

class IOUnitPage0 : public ConfigPageCommand {
public:
    explicit IOUnitPage0(int adapterID);
    ~IOUnitPage0() override;

    // Sixteen lowercase hexadecimal digits, high word first; "UniqueValue" while no page has
    // been read.
    const char* getUniqueValue() const { return uniqueValue.data(); }

private:
    std::array<char, 17> uniqueValue{};
};
