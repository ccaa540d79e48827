// AddrCollection: an ordered list of addresses, held by value; duplicates are kept.
#pragma once

#include <cstddef>
#include <vector>

#include "lib/Addr.h"

class AddrCollection {
public:
    void add(const Addr& address) { addresses.push_back(address); }
    std::size_t size() const { return addresses.size(); }
    // i must be below size().
    Addr elementAt(std::size_t i) const { return addresses[i]; }

    friend bool operator==(const AddrCollection&, const AddrCollection&) = default;

private:
    std::vector<Addr> addresses;
};
