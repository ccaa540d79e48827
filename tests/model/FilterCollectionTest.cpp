/*
 * Checks the flat list that a FilterCollection makes of an object tree: its breadth-first order,
 * how class names and filter objects narrow it, and which trace lines each call writes. The
 * fixture builds a system with two like controllers, and each test roots a collection somewhere in
 * that tree. The tree keeps ownership of the listed objects; a collection takes over just the
 * filter objects handed to apply.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/Addr.h"
#include "model/FilterCollection.h"
#include "tests/model/ModelFixtures.h"

namespace model_test {
namespace {

// Copies the current list through size and elementAt so that it can be compared as a whole. Both
// calls write trace lines when the filter bits are set, so keep it out of captured sections.
std::vector<RaidObject*> listOf(const FilterCollection& collection) {
    std::vector<RaidObject*> objects;
    for (int i = 0; i < collection.size(); ++i) objects.push_back(collection.elementAt(i));
    return objects;
}

class FilterCollectionTest : public TraceTest {
protected:
    FilterCollectionTest()
        : tree(new System()), c0(addController(tree.get(), 0, 0)), c1(addController(tree.get(), 1, 1)) {}

    // Must stay declared before the controllers, because members are initialized in declaration
    // order and addController hangs its objects below this root. The controllers hold plain
    // pointers into the tree and free nothing.
    Tree tree;
    Controller c0;
    Controller c1;
};

TEST_F(FilterCollectionTest, ListsTheSubtreeBreadthFirst) {
    FilterCollection all(tree.get());
    const std::vector<RaidObject*> expected = {
        tree.get(),
        c0.adapter,
        c1.adapter,
        c0.channel,
        c0.features,
        c0.config,
        c1.channel,
        c1.features,
        c1.config,
        c0.disk2,
        c0.tape3,
        c0.disk5,
        c0.enclosure6,
        c0.array,
        c1.disk2,
        c1.tape3,
        c1.disk5,
        c1.enclosure6,
        c1.array,
        c0.logicalDrive,
        c1.logicalDrive,
        c0.logicalDrive->getChild(0),
        c0.logicalDrive->getChild(1),
        c1.logicalDrive->getChild(0),
        c1.logicalDrive->getChild(1),
    };
    // Whole levels come first: both adapters, then the children of both, and so on down to the
    // chunks. Within a level the objects keep the order of their parents and of insertion.
    EXPECT_EQ(listOf(all), expected);
    // Rooted lower, it lists only that subtree.
    FilterCollection below(c1.config);
    EXPECT_EQ(listOf(below), (std::vector<RaidObject*>{c1.config, c1.array, c1.logicalDrive,
                                                       c1.logicalDrive->getChild(0), c1.logicalDrive->getChild(1)}));
}

TEST_F(FilterCollectionTest, ClassNamesNarrowCumulativelyUntilReset) {
    FilterCollection collection(tree.get());
    const int everything = collection.size();
    // RaidObject is a base of each class in the tree, so this filter removes nothing.
    EXPECT_EQ(collection.apply("RaidObject")->size(), everything);
    EXPECT_EQ(listOf(*collection.apply("LogicalDrive")), (std::vector<RaidObject*>{c0.logicalDrive, c1.logicalDrive}));
    collection.resetFilters();
    EXPECT_EQ(listOf(*collection.apply("PhysicalDevice")->apply("HardDrive")),
              (std::vector<RaidObject*>{c0.disk2, c0.disk5, c1.disk2, c1.disk5}));
    // Filters add up, and no array is also a logical drive, so the second name empties the list.
    // The list stays empty until resetFilters rebuilds it from the root.
    EXPECT_EQ(collection.apply("Array")->apply("LogicalDrive")->size(), 0);
    collection.resetFilters();
    EXPECT_EQ(collection.size(), everything);
    // Adapters carry "Controller" as their element name, but the filter compares class names, so
    // nothing matches.
    EXPECT_EQ(collection.apply("Controller")->size(), 0);
    EXPECT_EQ(collection.elementAt(0), nullptr);
}

TEST_F(FilterCollectionTest, ElementAtAnswersNullOutsideTheList) {
    FilterCollection collection(c0.channel);
    // The channel itself and its four devices, which makes 4 the last valid index.
    ASSERT_EQ(collection.size(), 5);
    EXPECT_EQ(collection.elementAt(0), c0.channel);
    EXPECT_EQ(collection.elementAt(4), c0.enclosure6);
    EXPECT_EQ(collection.elementAt(-1), nullptr);
    EXPECT_EQ(collection.elementAt(5), nullptr);
}

// Keeps the devices with an even target id and records that the collection destroyed it.
class EvenDevices : public RaidFilter {
public:
    // The flag is kept by reference and written by the destructor, so it has to outlive the
    // filter.
    explicit EvenDevices(bool& destroyedFlag) : destroyed(destroyedFlag) {}
    ~EvenDevices() override { destroyed = true; }
    bool accept(RaidObject* object) override {
        // The class test must come first: && skips the cast for objects that are not devices,
        // where it would be invalid.
        return object->isA("PhysicalDevice") && static_cast<PhysicalDevice*>(object)->getDeviceID() % 2 == 0;
    }

private:
    bool& destroyed;
};

TEST_F(FilterCollectionTest, FilterObjectsNarrowAndAreDestroyed) {
    bool destroyed = false;
    {
        FilterCollection collection(c0.adapter);
        // The filter has to come from new, since the collection deletes it.
        collection.apply(new EvenDevices(destroyed));
        // The collection is still alive here, so apply itself destroyed the filter and did not
        // keep it for later.
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(listOf(collection), (std::vector<RaidObject*>{c0.disk2, c0.enclosure6}));
        // The cast picks the overload for filter objects, as a bare nullptr would also fit the one
        // for class names. A null filter leaves the two devices in place.
        EXPECT_EQ(collection.apply(static_cast<RaidFilter*>(nullptr))->size(), 2);
    }
    // The listed objects outlive the collection.
    EXPECT_EQ(c0.channel->getChildCount(), 4);
    EXPECT_STREQ(c0.disk2->getVendor(), "VENDOR");
}

TEST_F(FilterCollectionTest, TracesEachCallFirst) {
    debugMask = TraceBit::kConstruct | TraceBit::kDestruct | TraceBit::kFilter;
    // The constructor builds its list through resetFilters, which explains the three lines before
    // apply. The collection is destroyed inside the lambda, so its last line is captured as well.
    EXPECT_EQ(stderrOf([&] {
                  FilterCollection collection(c0.channel);
                  bool destroyed = false;
                  collection.apply(new EvenDevices(destroyed));
              }),
              "Constructing FilterCollection\n"
              "FilterCollection::resetFilters()\n"
              "FilterCollection::repackResultSet\n"
              "FilterCollection::apply(RaidFilter*)\n"
              "FilterCollection::repackResultSet\n"
              "Destructing FilterCollection\n");
}

TEST_F(FilterCollectionTest, LogicalLookupTracesItsWalk) {
    // Controller 1's drive is the second logical drive in breadth-first order.
    const std::string walk =
        "FilterCollection::resetFilters()\n"
        "FilterCollection::repackResultSet\n"
        "FilterCollection::apply(LogicalDrive)\n"
        "FilterCollection::repackResultSet\n"
        "FilterCollection::size\n"
        "FilterCollection::elementAt(0)\n"
        "FilterCollection::size\n"
        "FilterCollection::elementAt(1)\n";
    // In this fixture controller 1 holds array 1, and its logical drive is number 0.
    const Addr second(1, 1, 0, Addr::kNone, Addr::kNone);
    debugMask = TraceBit::kFilter | TraceBit::kDestruct | TraceBit::kConstruct;
    // The drive at index 0 belongs to controller 0 and does not match, so the search goes on to
    // index 1 and stops there without asking for the size again.
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(tree->findObject(second), c1.logicalDrive); }),
              "Constructing FilterCollection\n" + walk + "Destructing FilterCollection\n");
    // Any one of the four filter bits shows the walk.
    for (uint32_t bit : {0x0100u, 0x0200u, 0x0400u, 0x0800u}) {
        // With a single filter bit the construct and destruct lines disappear, and the walk alone
        // remains.
        debugMask = bit;
        EXPECT_EQ(stderrOf([&] { tree->findObject(second); }), walk) << bit;
    }
}

}  // namespace
}  // namespace model_test
