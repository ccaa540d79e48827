// RaidObject: the base of every object of the configuration tree. A parent owns its
// children, kept in insertion order (which is also the order of the XML elements), and
// each child points back to its parent. Kinds are tested by class name (isA), not by
// run-time type information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Addr;
class XMLWriter;

class RaidObject {
public:
    RaidObject();
    // Releases the child list only: the children themselves are destroyed by
    // deleteChildren(), which a parent runs before it is destroyed.
    virtual ~RaidObject();
    RaidObject(const RaidObject&) = delete;
    RaidObject& operator=(const RaidObject&) = delete;

    // Whether the address names this object; RaidObject itself is never named.
    virtual bool matchesAddr(const Addr& address) const;
    // True for the object's class name and the name of every base class.
    virtual bool isA(const char* className) const;
    // Writes the element's attributes, in their fixed order, through the writer.
    virtual void writeAttributes(XMLWriter& writer);
    virtual const char* getClassName() const;
    // The XML element name; a family of classes shares one.
    virtual const char* getElementName() const;

    // Both take ownership of the child and make this object its parent. insertChild puts
    // the child before the one at index, or at the end when index is past the last child.
    // Ownership passes even when the list cannot grow: the child and its subtree are then
    // destroyed and std::bad_alloc goes on to the caller, so a builder never leaks.
    void addChild(RaidObject* child);
    void insertChild(RaidObject* child, uint16_t index);

    // A snapshot of the child list.
    std::vector<RaidObject*> getChildren() const { return children; }
    // index must lie in 0 .. getChildCount() - 1.
    RaidObject* getChild(int index) const { return children[static_cast<std::size_t>(index)]; }
    int getChildCount() const { return static_cast<int>(children.size()); }
    RaidObject* getParent() const { return parent; }
    RaidObject* getRoot();

    // The object that the address names, or null; not owned by the caller. A LOGICAL
    // address is looked up among all logical drives of the whole tree, breadth first from
    // the root; any other address in this object's subtree, depth first in pre-order.
    // Without memory for the LOGICAL lookup's collection, std::bad_alloc goes to the caller:
    // a drive that could not be looked for is not a drive that does not exist.
    RaidObject* findObject(const Addr& address);

    // Destroys the whole subtree below this object, each object after its descendants and
    // before its next sibling; this object survives without children.
    void deleteChildren();

protected:
    // The isA test of one class: name is exactly own.
    static bool isClassName(const char* name, const char* own);

private:
    void adopt(RaidObject* child, std::size_t index);
    RaidObject* findLogicalDrive(const Addr& address);

    std::vector<RaidObject*> children;
    RaidObject* parent = nullptr;
};

// Destroys a whole subtree, root included: what a parent's deleteChildren() does for a child.
struct SubtreeDeleter {
    void operator()(RaidObject* object) const noexcept {
        if (object == nullptr)
            return;
        object->deleteChildren();
        delete object;
    }
};

// A subtree being built, not yet handed to its parent: destroyed whole if the build stops
// half-way (for want of memory), released into the tree with addChild(owned.release()).
template <typename T>
using OwnedSubtree = std::unique_ptr<T, SubtreeDeleter>;
