/*
 * Implements the tree shared by the model classes: ordered children, a link to the parent, class
 * tests by name and lookup by address. Children enter through adopt, which also sets the parent
 * link that getRoot climbs. Lookup has two paths: logical drive addresses lead to a class-filtered
 * search of the whole tree, other addresses to a recursive walk down from this object.
 */
#include "model/RaidObject.h"

#include <algorithm>
#include <cstring>

#include "lib/Addr.h"
#include "lib/Trace.h"
#include "model/Adapter.h"
#include "model/FilterCollection.h"
#include "model/LogicalDrive.h"

RaidObject::RaidObject() { trace(TraceBit::kConstruct, "Constructing RaidObject\n"); }

RaidObject::~RaidObject() { trace(TraceBit::kDestruct, "Destructing RaidObject\n"); }

bool RaidObject::matchesAddr(const Addr&) const { return false; }

bool RaidObject::isA(const char* className) const { return isClassName(className, "RaidObject"); }

void RaidObject::writeAttributes(XMLWriter&) {}

const char* RaidObject::getClassName() const { return "RaidObject"; }

// The call is virtual, so a class that overrides only getClassName gets that name for its element
// too.
const char* RaidObject::getElementName() const { return getClassName(); }

bool RaidObject::isClassName(const char* name, const char* own) {
    // The null test comes first because strcmp must not be given a null pointer.
    return name != nullptr && std::strcmp(name, own) == 0;
}

void RaidObject::adopt(RaidObject* child, std::size_t index) {
    try {
        // An index past the end is clamped: with 2 children, index 5 appends at position 2.
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(std::min(index, children.size())), child);
    } catch (...) {
        // The insert can throw when memory runs out. The child is then handed to SubtreeDeleter,
        // so the caller has given it up even when adopt fails.
        SubtreeDeleter()(child);
        throw;
    }
    child->parent = this;
}

void RaidObject::addChild(RaidObject* child) {
    if (child != nullptr)
        adopt(child, children.size());
}

void RaidObject::insertChild(RaidObject* child, uint16_t index) {
    if (child != nullptr)
        adopt(child, index);
}

RaidObject* RaidObject::getRoot() {
    RaidObject* object = this;
    while (object->parent != nullptr) object = object->parent;
    return object;
}

RaidObject* RaidObject::findObject(const Addr& address) {
    // This search starts at the root, so the drive found may lie outside this object's subtree.
    if (address.getType() == AddrType::LOGICAL)
        return findLogicalDrive(address);
    if (matchesAddr(address))
        return this;
    // Depth first, in child order; the first match ends the search.
    for (RaidObject* child : children) {
        if (RaidObject* found = child->findObject(address))
            return found;
    }
    return nullptr;
}

// Only the adapter's controllerID and the logical drive id are compared: the array id of
// the address is not, so a drive is found whichever array holds it.
RaidObject* RaidObject::findLogicalDrive(const Addr& address) {
    FilterCollection drives(getRoot());
    // Leaves only objects whose isA accepts LogicalDrive, which the static_cast below relies on.
    drives.apply("LogicalDrive");
    for (int i = 0; i < drives.size(); ++i) {
        auto* drive = static_cast<LogicalDrive*>(drives.elementAt(i));
        const Adapter* adapter = drive->getAdapter();
        if (adapter != nullptr && static_cast<uint32_t>(adapter->getControllerID()) == address.getAdapterID() &&
            static_cast<uint32_t>(drive->getLogicalDriveID()) == address.getLogicalDriveID())
            return drive;
    }
    return nullptr;
}

void RaidObject::deleteChildren() {
    for (RaidObject* child : children) {
        // The destructor does not free children, so the levels below must go before the child
        // itself, or they would leak.
        child->deleteChildren();
        delete child;
    }
    children.clear();
}
