// What tests share about the library's addresses and its process-wide state: addresses of
// the objects of a tree, and the tables set back to how they are at load.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "lib/Addr.h"
#include "lib/AddrCollection.h"
#include "lib/DeviceTables.h"
#include "mpi/Event.h"
#include "mpi/PortTable.h"

namespace kelpra::test {

inline Addr adapter(uint32_t a) { return Addr(a); }
inline Addr channel(uint32_t a) { return Addr(a, Addr::kNone, Addr::kNone, 0, Addr::kNone); }
inline Addr device(uint32_t a, uint32_t d) { return Addr(a, Addr::kNone, Addr::kNone, 0, d); }
inline Addr array(uint32_t a, uint32_t r) { return Addr(a, r, Addr::kNone, Addr::kNone, Addr::kNone); }
// A logical drive is found by its id whatever the array id says.
inline Addr logical(uint32_t a, uint32_t l) { return Addr(a, 9, l, Addr::kNone, Addr::kNone); }

// The devices `ids` of channel 0 of adapter `a`, in that order.
inline AddrCollection disks(uint32_t a, std::initializer_list<uint32_t> ids) {
    AddrCollection c;
    for (uint32_t id : ids) c.add(device(a, id));
    return c;
}

// The port table, the per-device tables and the event log's last contexts, as at load.
inline void resetProcessTables() {
    resetDeviceTables();
    eventlog::resetLastContexts();
    clearPortTable();
}

}  // namespace kelpra::test
