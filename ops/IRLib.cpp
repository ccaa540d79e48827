#include "ops/IRLib.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "ir/IRAdapter.h"
#include "ir/IRBasicArray.h"
#include "ir/IRSystem.h"
#include "lib/Trace.h"
#include "lib/TransportFailure.h"
#include "model/Adapter.h"
#include "model/Array.h"
#include "model/HardDrive.h"
#include "model/LogicalDrive.h"
#include "model/PhysicalDevice.h"
#include "model/SCSIChannel.h"
#include "model/XMLBufferWriter.h"
#include "mpi/OperationScope.h"
#include "mpi/PortTable.h"
#include "ops/SupportedMethods.h"
#include "ops/WithoutThrowing.h"

namespace {

// The longest driver version text handed out, without its terminating zero.
constexpr std::size_t kMaxVersionLength = 31;

// identifyPhysicalDrive modes.
constexpr int kModeDriveOff = 1;
constexpr int kModeOff = 3;
constexpr int kModeOffToo = 4;

// A tree build rewrites the port table as it numbers the controllers. Unless the new tree
// takes the cached tree's place, the guard puts back the table that the cached tree's
// controller numbers refer to, so their commands still reach their own ports.
class PortTableGuard {
public:
    PortTableGuard() : saved(savePortTable()) {}
    ~PortTableGuard() {
        if (!kept)
            restorePortTable(saved);
    }
    PortTableGuard(const PortTableGuard&) = delete;
    PortTableGuard& operator=(const PortTableGuard&) = delete;

    void keepNewTable() { kept = true; }

private:
    PortTableImage saved;
    bool kept = false;
};

// A Windows error that says memory ran out is the library's -3, as its own want of memory is.
Ret driverFailure(uint32_t error) {
    Ret ret(outOfMemoryError(error) ? RetCode::kNoMemory : RetCode::kDriverFailed);
    ret.SetIOCTLReturnCode(static_cast<int32_t>(error));
    return ret;
}

// Runs one operation under its OperationScope: the host-wide lock, a fresh transport-failure
// note and the operation's page copies. An operation that only reads answers the first
// transport failure its reads met (-4 with the Windows error), whatever it made of the rest:
// a request that could not be carried out is no answer. An operation that changes state
// answers what its own commands answered.
enum class Kind { Reads, Changes };

// Discovery numbers the controllers afresh. The pages that an earlier operation of a group
// kept may be of another numbering, and this read's are once its port table is given up: each
// is dropped unless the new table is kept.
class KeptPagesOfANewNumbering {
public:
    KeptPagesOfANewNumbering() { operationscope::forgetAllPages(); }
    ~KeptPagesOfANewNumbering() {
        if (!kept)
            operationscope::forgetAllPages();
    }
    KeptPagesOfANewNumbering(const KeptPagesOfANewNumbering&) = delete;
    KeptPagesOfANewNumbering& operator=(const KeptPagesOfANewNumbering&) = delete;
    void keep() { kept = true; }

private:
    bool kept = false;
};

template <typename Work>
Ret underOperation(Kind kind, Work&& work) {
    return withoutThrowing([&] {
        OperationScope scope;
        if (scope.lockError() != 0)
            return driverFailure(scope.lockError());
        const Ret ret = work();
        if (kind == Kind::Reads && transportFailed())
            return driverFailure(firstTransportFailure().error);
        return ret;
    });
}

}  // namespace

// Without memory for the root the library has no tree: every lookup answers -2, and the next
// getControllerConfig tries again.
IRLib::IRLib() : tree(new (std::nothrow) IRSystem()) {}

IRLib::~IRLib() {
    trace(TraceBit::kDestruct, "Destructing RaidLib\n");
    SubtreeDeleter()(tree);
}

RaidObject* IRLib::findOfKind(const Addr& address, const char* kind) const {
    if (tree == nullptr)
        return nullptr;
    RaidObject* object = tree->findObject(address);
    if (object == nullptr || !object->isA(kind))
        return nullptr;
    return object;
}

Ret IRLib::getControllerCount(int& count) {
    return underOperation(Kind::Reads, [&] {
        if (tree == nullptr)
            return Ret(RetCode::kSuccess);
        // A registry that could not be read leaves the count untouched.
        const int found = tree->getControllerCount();
        if (!transportFailed())
            count = found;
        return Ret(RetCode::kSuccess);
    });
}

Ret IRLib::getControllerPort(Addr address, uint32_t& port) {
    return underOperation(Kind::Reads, [&] {
        const uint32_t controller = address.getAdapterID();
        if (controller >= std::tuple_size_v<PortTableImage>)
            return Ret(RetCode::kBadRequest);
        port = getPortNumber(static_cast<int>(controller));
        return Ret(RetCode::kSuccess);
    });
}

Ret IRLib::getControllerConfig(Addr, char** buffer) { return readConfig(buffer, nullptr); }

Ret IRLib::getControllerConfigOfEach(Addr, char** buffer, std::vector<ControllerReadFailure>& unread) {
    unread.clear();
    return readConfig(buffer, &unread);
}

// With `unread`, a controller that met a transport failure is left out and named there;
// without it, any transport failure fails the read.
Ret IRLib::readConfig(char** buffer, std::vector<ControllerReadFailure>* unread) {
    // Without the caller's buffer pointer there is nowhere to write: nothing is read.
    if (buffer == nullptr)
        return Ret(RetCode::kBadRequest);
    return underOperation(Kind::Reads, [&] {
        PortTableGuard ports;
        KeptPagesOfANewNumbering pages;
        OwnedSubtree<IRSystem> fresh(new IRSystem());
        std::vector<TransportFailure> failed;
        if (unread != nullptr)
            fresh->buildEachController(failed);
        else
            fresh->buildChildren();
        // A read that failed in transport leaves the document empty and the cached tree (and
        // the port table it refers to) as they were, as a want of memory does.
        if (transportFailed()) {
            if (*buffer != nullptr)
                (*buffer)[0] = '\0';
            return driverFailure(firstTransportFailure().error);
        }

        XMLBufferWriter writer(buffer);
        writer.writeElement(fresh.get());
        // A document cut short for want of memory is no success, and the cached tree stays
        // the one that the caller's last whole document showed.
        if (writer.allocationFailed())
            return Ret(RetCode::kNoMemory);

        if (unread != nullptr) {
            for (const TransportFailure& f : failed)
                unread->push_back({f.controller, f.port, f.request, f.object, f.error});
        }
        OwnedSubtree<IRSystem> old(std::exchange(tree, fresh.release()));
        ports.keepNewTable();
        pages.keep();
        return Ret(RetCode::kSuccess);
    });
}

Ret IRLib::getControllerProgress(Addr address, Progress& progress) {
    return underOperation(Kind::Reads, [&] {
        auto* adapter = static_cast<Adapter*>(findOfKind(address, "Adapter"));
        return adapter != nullptr ? adapter->getProgress(progress) : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::getLogicalDriveProgress(Addr address, Progress& progress) {
    return underOperation(Kind::Reads, [&] {
        const auto* drive = static_cast<const LogicalDrive*>(findOfKind(address, "IRBasicLogicalDrive"));
        if (drive == nullptr || drive->getArray() == nullptr || !drive->getArray()->isA("IRBasicArray") ||
            drive->getAdapter() == nullptr || !drive->getAdapter()->isA("IRAdapter"))
            return Ret(RetCode::kBadRequest);
        const auto* volume = static_cast<const IRBasicArray*>(drive->getArray());
        return static_cast<IRAdapter*>(drive->getAdapter())
            ->getVolumeProgress(drive->getLogicalDriveID(), static_cast<uint8_t>(volume->getVolumeBus()),
                                static_cast<uint8_t>(volume->getVolumeID()), progress);
    });
}

Ret IRLib::getDeviceDriverVersion(Addr address, char** version) {
    return underOperation(Kind::Reads, [&] {
        const auto* adapter = static_cast<const Adapter*>(findOfKind(address, "Adapter"));
        if (adapter == nullptr || version == nullptr)
            return Ret(RetCode::kBadRequest);
        const char* text = adapter->getDriverVersion();
        const std::size_t length = std::strlen(text);
        if (length > kMaxVersionLength)
            return Ret(RetCode::kBadRequest);
        // The caller frees the buffer with free(), so it comes from malloc().
        std::free(*version);
        *version = static_cast<char*>(std::malloc(length + 1));
        if (*version == nullptr)
            return Ret(RetCode::kNoMemory);
        std::memcpy(*version, text, length + 1);
        return Ret(RetCode::kSuccess);
    });
}

Ret IRLib::setPhysicalDeviceState(Addr address, int state) {
    return underOperation(Kind::Changes, [&] {
        auto* device = static_cast<PhysicalDevice*>(findOfKind(address, "PhysicalDevice"));
        return device != nullptr ? device->setState(state) : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::createLogicalDrive(Addr address, InterfaceULong level, AddrCollection devices, InterfaceULong size, int) {
    return underOperation(Kind::Changes, [&] {
        auto* adapter = static_cast<Adapter*>(findOfKind(Addr(address.getAdapterID()), "Adapter"));
        if (adapter == nullptr)
            return Ret(RetCode::kBadRequest);
        return adapter->createLogicalDrive(address, static_cast<uint32_t>(level), std::move(devices),
                                           static_cast<uint32_t>(size), 0);
    });
}

Ret IRLib::identifyPhysicalDrive(Addr address, int mode) {
    return underOperation(Kind::Changes, [&] {
        RaidObject* object = tree != nullptr ? tree->findObject(address) : nullptr;
        if (object == nullptr)
            return Ret(RetCode::kBadRequest);
        const bool on = mode != kModeOff && mode != kModeOffToo;
        if (object->isA("HardDrive"))
            return static_cast<HardDrive*>(object)->identify(mode != kModeDriveOff);
        if (object->isA("LogicalDrive"))
            return static_cast<LogicalDrive*>(object)->identify(on);
        if (object->isA("Adapter"))
            return static_cast<Adapter*>(object)->identify(on);
        return Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::deleteArray(Addr address) {
    return underOperation(Kind::Changes, [&] {
        auto* array = static_cast<Array*>(findOfKind(address, "Array"));
        return array != nullptr ? array->deleteArray() : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::deleteLogicalDrive(Addr address) {
    return underOperation(Kind::Changes, [&] {
        auto* drive = static_cast<LogicalDrive*>(findOfKind(address, "LogicalDrive"));
        return drive != nullptr ? drive->deleteLogicalDrive() : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::resetAdapterRaidConfig(Addr address) {
    return underOperation(Kind::Changes, [&] {
        auto* adapter = static_cast<Adapter*>(findOfKind(address, "Adapter"));
        return adapter != nullptr ? adapter->resetRaidConfig() : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::initializeLogicalDrive(Addr address) {
    return underOperation(Kind::Changes, [&] {
        auto* drive = static_cast<LogicalDrive*>(findOfKind(address, "LogicalDrive"));
        return drive != nullptr ? drive->initialize() : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::synchronizeLogicalDrive(Addr address) {
    return underOperation(Kind::Changes, [&] {
        auto* drive = static_cast<LogicalDrive*>(findOfKind(address, "LogicalDrive"));
        return drive != nullptr ? drive->synchronize() : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::setAdapterChannelInitID(Addr address, int id) {
    return underOperation(Kind::Changes, [&] {
        auto* channel = static_cast<SCSIChannel*>(findOfKind(address, "SCSIChannel"));
        return channel != nullptr ? channel->setInitiatorID(id) : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::setDeviceTransferSpeed(Addr address, int speed) {
    return underOperation(Kind::Changes, [&] {
        auto* channel = static_cast<SCSIChannel*>(findOfKind(address, "SCSIChannel"));
        return channel != nullptr ? channel->setTransferSpeed(speed) : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::setHardDriveWriteCacheEnable(Addr address, bool enable) {
    return underOperation(Kind::Changes, [&] {
        auto* drive = static_cast<HardDrive*>(findOfKind(address, "HardDrive"));
        return drive != nullptr ? drive->setWriteCacheEnable(enable) : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::getHardDriveWriteCacheEnable(Addr address) {
    return underOperation(Kind::Reads, [&] {
        const auto* drive = static_cast<const HardDrive*>(findOfKind(address, "HardDrive"));
        if (drive == nullptr)
            return Ret(RetCode::kBadRequest);
        Ret answer(RetCode::kSuccess);
        answer.SetSignedReturnValue(drive->getWriteCacheEnable());
        return answer;
    });
}

Ret IRLib::setAdapterDefective(Addr address) {
    return underOperation(Kind::Changes, [&] {
        auto* adapter = static_cast<Adapter*>(findOfKind(address, "Adapter"));
        return adapter != nullptr ? adapter->setDefective() : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::setAttendanceMode(Addr address, bool unattended) {
    return underOperation(Kind::Changes, [&] {
        auto* adapter = static_cast<Adapter*>(findOfKind(address, "Adapter"));
        return adapter != nullptr ? adapter->setAttendanceMode(unattended) : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::deleteAllArrays(Addr address) {
    return underOperation(Kind::Changes, [&] {
        auto* adapter = static_cast<Adapter*>(findOfKind(address, "Adapter"));
        return adapter != nullptr ? adapter->deleteAllArrays() : Ret(RetCode::kBadRequest);
    });
}

Ret IRLib::getEvents(Addr address, std::string& events) {
    return underOperation(Kind::Reads, [&] {
        auto* adapter = static_cast<Adapter*>(findOfKind(address, "Adapter"));
        if (adapter == nullptr)
            return Ret(RetCode::kBadRequest);
        // The log text is delivered whatever the read answered; a failed read is answered too,
        // so that an unreadable log does not pass for an empty one.
        return adapter->getEvents(events);
    });
}

System* IRLib::getSystem() const { return tree; }

bool IRLib::supportsMethod(const char* name) { return irSupportsMethod(name); }

const char* IRLib::getName() { return "IRLib"; }

void IRLib::buildChildren() {
    if (tree == nullptr)
        return;
    // Each controller joins the tree whole, so a build stopped for want of memory leaves the
    // tree with the controllers built before; nothing can be answered from here.
    underOperation(Kind::Reads, [&] {
        PortTableGuard ports;
        KeptPagesOfANewNumbering pages;
        tree->buildChildren();
        ports.keepNewTable();
        pages.keep();
        return Ret(RetCode::kSuccess);
    });
}
