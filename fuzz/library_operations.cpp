// Fuzz target: whole library operations over FuzzedLab (FuzzedLab.h), a machine whose
// registry and driver answers come from the input with the lab's controllers behind it. The
// library reads the configuration, carries out every operation on every object of the tree
// it built, and reads the configuration again, replacing the tree. Whatever the registry and
// the replies say, nothing reads or writes outside a buffer, a read that succeeds hands back
// well-formed XML whose controllers carry rising ids below the count and one that fails the
// empty text, the driver version fits its limit, and
// the event log keeps its head and end.
//
// Input: a selector byte (bit 7 switches every trace bit on), the registry, then the answer
// records and, after the first configuration read, one byte per object naming the
// operations to skip (a set bit skips one; once the input has run out nothing is skipped)
// followed by that object's arguments, in the order the operations consume them.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzedLab.h"
#include "fuzz/Sink.h"
#include "fuzz/Trace.h"
#include "model/Adapter.h"
#include "model/Array.h"
#include "model/Channel.h"
#include "model/LogicalDrive.h"
#include "model/PhysicalDevice.h"
#include "model/System.h"
#include "ops/IRLib.h"

using kelpra::fuzz::FuzzInput;
using kelpra::fuzz::fail;
using kelpra::fuzz::keep;

namespace {

constexpr int kMaxControllers = 16;
constexpr std::size_t kMaxVersionLength = 31;
constexpr std::string_view kEventHead = "<EventLog QueueOverrun=";
constexpr std::string_view kEventTail = "</EventLog>";

// The states a device operation asks for: every one the library knows, and one it does not.
constexpr int32_t kStates[] = {0, 8, 129, 133, 137, 5};
constexpr uint32_t kLevels[] = {1, 11, 0, 5};

enum class Kind { Adapter, Device, Array, LogicalDrive };

struct Target {
    Kind kind;
    Addr address;
};

// The addresses of the tree's objects, as a caller would form them from the document.
void collect(RaidObject* object, Addr address, std::vector<Target>& out) {
    if (object->isA("Adapter")) {
        address = Addr(static_cast<uint32_t>(static_cast<Adapter*>(object)->getControllerID()));
        out.push_back({Kind::Adapter, address});
    } else if (object->isA("Channel")) {
        address.setChannelID(static_cast<uint32_t>(static_cast<Channel*>(object)->getChannelID()));
    } else if (object->isA("PhysicalDevice")) {
        address.setDeviceID(static_cast<uint32_t>(static_cast<PhysicalDevice*>(object)->getDeviceID()));
        out.push_back({Kind::Device, address});
    } else if (object->isA("Array")) {
        address.setArrayID(static_cast<uint32_t>(static_cast<Array*>(object)->getArrayID()));
        out.push_back({Kind::Array, address});
    } else if (object->isA("LogicalDrive")) {
        address.setLogicalDriveID(static_cast<uint32_t>(static_cast<LogicalDrive*>(object)->getLogicalDriveID()));
        out.push_back({Kind::LogicalDrive, address});
    }
    for (RaidObject* child : object->getChildren()) collect(child, address, out);
}

// The controllerID of every Controller element, in document order.
void controllerIDs(xmlNode* node, std::vector<long>& ids) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), "Controller") == 0) {
            xmlChar* id = xmlGetProp(node, reinterpret_cast<const xmlChar*>("controllerID"));
            ids.push_back(id != nullptr ? std::strtol(reinterpret_cast<const char*>(id), nullptr, 10) : -1);
            xmlFree(id);
        }
        controllerIDs(node->children, ids);
    }
}

void readConfiguration(IRLib& lib, int count) {
    char* buffer = static_cast<char*>(std::malloc(1));
    if (buffer == nullptr)
        return;
    buffer[0] = '\0';
    const int32_t answer = lib.getControllerConfig(Addr(), &buffer).GetReturnCode();
    keep(static_cast<uint32_t>(answer));
    const std::string document = buffer != nullptr ? buffer : "";
    std::free(buffer);
    // A read that fails (a transport failure, -4, included) hands back the empty text; only a
    // read that succeeds hands back a document.
    if (answer != 0) {
        if (!document.empty())
            fail("a failed configuration read handed back a text");
        return;
    }
    xmlDoc* doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        fail("the configuration document is not well-formed XML");
    std::vector<long> ids;
    controllerIDs(xmlDocGetRootElement(doc), ids);
    xmlFreeDoc(doc);
    // Controllers are numbered in port order and a failed one keeps its number, so the
    // document's ids rise and stay below the count.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] < 0 || ids[i] >= count || (i > 0 && ids[i] <= ids[i - 1]))
            fail("a controllerID the count and the port order do not give");
    }
}

// Bit n of the skip byte skips operation n of the object's kind.
bool runs(uint8_t skip, unsigned n) { return (skip & (1u << n)) == 0; }

// Members for a creation: the hard drives of the adapter, picked by the input.
AddrCollection members(FuzzInput& in, const std::vector<Target>& targets, uint32_t adapter) {
    AddrCollection picked;
    const unsigned count = in.byte() % 8;
    std::vector<Addr> disks;
    for (const Target& t : targets)
        if (t.kind == Kind::Device && t.address.getAdapterID() == adapter)
            disks.push_back(t.address);
    for (unsigned i = 0; i < count && !disks.empty(); ++i) picked.add(disks[in.byte() % disks.size()]);
    return picked;
}

void adapterOperations(IRLib& lib, FuzzInput& in, const Target& t, const std::vector<Target>& targets) {
    const uint8_t skip = in.byte();
    if (runs(skip, 0)) {
        Progress progress;
        keep(static_cast<uint32_t>(lib.getControllerProgress(t.address, progress).GetReturnCode()));
        keep(static_cast<uint32_t>(progress.getPercent()));
    }
    if (runs(skip, 1)) {
        char* version = static_cast<char*>(std::malloc(1));
        if (version != nullptr) {
            version[0] = '\0';
            const Ret ret = lib.getDeviceDriverVersion(t.address, &version);
            if (version != nullptr && std::strlen(version) > kMaxVersionLength)
                fail("a driver version past its limit");
            keep(static_cast<uint32_t>(ret.GetReturnCode()));
            std::free(version);
        }
    }
    if (runs(skip, 2)) {
        std::string events;
        keep(static_cast<uint32_t>(lib.getEvents(t.address, events).GetReturnCode()));
        if (!std::string_view(events).starts_with(kEventHead) || !std::string_view(events).ends_with(kEventTail))
            fail("the event log lost its head or end");
    }
    if (runs(skip, 3))
        keep(static_cast<uint32_t>(lib.setAttendanceMode(t.address, in.byte() & 1).GetReturnCode()));
    if (runs(skip, 4))
        keep(static_cast<uint32_t>(lib.identifyPhysicalDrive(t.address, in.byte() % 5).GetReturnCode()));
    if (runs(skip, 5)) {
        const uint32_t level = kLevels[in.byte() % std::size(kLevels)];
        AddrCollection disks = members(in, targets, t.address.getAdapterID());
        const uint32_t size = in.u32();
        keep(static_cast<uint32_t>(lib.createLogicalDrive(t.address, level, disks, size, 0).GetReturnCode()));
    }
}

void deviceOperations(IRLib& lib, FuzzInput& in, const Target& t) {
    const uint8_t skip = in.byte();
    if (runs(skip, 0))
        keep(static_cast<uint32_t>(lib.getHardDriveWriteCacheEnable(t.address).GetSignedReturnValue()));
    if (runs(skip, 1))
        keep(static_cast<uint32_t>(lib.setHardDriveWriteCacheEnable(t.address, in.byte() & 1).GetReturnCode()));
    if (runs(skip, 2))
        keep(static_cast<uint32_t>(lib.identifyPhysicalDrive(t.address, in.byte() % 3).GetReturnCode()));
    if (runs(skip, 3)) {
        const int32_t state = kStates[in.byte() % std::size(kStates)];
        keep(static_cast<uint32_t>(lib.setPhysicalDeviceState(t.address, state).GetReturnCode()));
    }
}

void logicalDriveOperations(IRLib& lib, FuzzInput& in, const Target& t) {
    const uint8_t skip = in.byte();
    if (runs(skip, 0))
        keep(static_cast<uint32_t>(lib.identifyPhysicalDrive(t.address, in.byte() % 5).GetReturnCode()));
    if (runs(skip, 1))
        keep(static_cast<uint32_t>(lib.initializeLogicalDrive(t.address).GetReturnCode()));
    if (runs(skip, 2))
        keep(static_cast<uint32_t>(lib.deleteLogicalDrive(t.address).GetReturnCode()));
    if (runs(skip, 3)) {
        Progress progress;
        keep(static_cast<uint32_t>(lib.getLogicalDriveProgress(t.address, progress).GetReturnCode()));
        keep(static_cast<uint32_t>(progress.getPercent()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t selector = in.byte();
    kelpra::fuzz::TraceScope trace(selector & 0x80);
    kelpra::fuzz::FuzzedLabScope machine(in);

    IRLib lib;
    int count = -1;
    lib.getControllerCount(count);
    if (count < 0 || count > kMaxControllers)
        fail("a controller count outside 0 to 16");
    readConfiguration(lib, count);

    std::vector<Target> targets;
    if (lib.getSystem() != nullptr)
        collect(lib.getSystem(), Addr(), targets);
    for (const Target& t : targets) {
        switch (t.kind) {
            case Kind::Adapter:
                adapterOperations(lib, in, t, targets);
                break;
            case Kind::Device:
                deviceOperations(lib, in, t);
                break;
            case Kind::LogicalDrive:
                logicalDriveOperations(lib, in, t);
                break;
            case Kind::Array:
                if (runs(in.byte(), 0))
                    keep(static_cast<uint32_t>(lib.deleteArray(t.address).GetReturnCode()));
                break;
        }
    }
    readConfiguration(lib, count);
    return 0;
}
