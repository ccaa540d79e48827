/*
 * Checks the object tree that models a RAID configuration: the names and trace lines of each
 * class, lookup by address, child and parent links, order of deletion, and the answers of
 * operations that the generic classes do not support. A table of factories drives the class
 * checks, while the lookup tests share a system with two controllers. Parents own their children,
 * but deleting an object does not stand in for deleteChildren, so trees are torn down by that call
 * first and by deleting the root second.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/Addr.h"
#include "model/HLogicalDrive.h"
#include "model/SpannedArray.h"
#include "tests/model/ModelFixtures.h"

namespace model_test {
namespace {

constexpr uint32_t kNone = Addr::kNone;

// One object of every class, built unattached; pointers it needs may dangle, since only
// names, traces and generic answers are asked.
struct ClassCase {
    // Also serves as the name of the generated test, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* className;
    const char* elementName;
    std::vector<const char*> bases;  // every name isA accepts besides className
    // A factory instead of a finished object, because the tests have to capture the trace lines of
    // construction and need an object of their own to delete.
    std::function<RaidObject*()> make;
    // The exact text expected on stderr, base class first. The device base announces itself as
    // "Physical Device" with a space but is destroyed as "PhysicalDevice", and TapeDrive adds no
    // line of its own.
    std::string constructLines;
    // The reverse order: the most derived class comes first and RaidObject last.
    std::string destructLines;
};

// When you add a class, list all its bases, not just the nearest one, because the name test
// compares each probe with this list. The objects get null parents and adapters, so the factories
// must not call anything that follows those pointers.
std::vector<ClassCase> classCases() {
    const std::string ro = "Constructing RaidObject\n";
    const std::string dro = "Destructing RaidObject\n";
    return {
        {"RaidObject", "RaidObject", {}, [] { return new RaidObject(); }, ro, dro},
        {"System",
         "System",
         {"RaidObject"},
         [] { return new System(); },
         ro + "Constructing System\n",
         "Destructing System\n" + dro},
        {"Adapter",
         "Controller",
         {"RaidObject"},
         [] { return makeAdapter(0); },
         ro + "Constructing Adapter\n",
         "Destructing Adapter\n" + dro},
        {"AdapterFeatures",
         "AdapterFeatures",
         {"RaidObject"},
         [] { return new AdapterFeatures(); },
         ro + "Constructing AdapterFeatures\n",
         "Destructing AdapterFeatures\n" + dro},
        {"Channel",
         "Channel",
         {"RaidObject"},
         [] { return new Channel(nullptr, 0); },
         ro + "Constructing Channel\n",
         "Destructing Channel\n" + dro},
        {"SCSIChannel",
         "Channel",
         {"Channel", "RaidObject"},
         [] { return new SCSIChannel(nullptr, 0, 7, 160); },
         ro + "Constructing Channel\nConstructing SCSIChannel\n",
         "Destructing SCSIChannel\nDestructing Channel\n" + dro},
        {"PhysicalDevice",
         "PhysicalDevice",
         {"RaidObject"},
         [] { return new PhysicalDevice(nullptr, nullptr, 1, 0, "v", "m", "s", "f", 0, "r"); },
         ro + "Constructing Physical Device\n",
         "Destructing PhysicalDevice\n" + dro},
        {"HardDrive",
         "HardDrive",
         {"PhysicalDevice", "RaidObject"},
         [] { return makeHardDrive(nullptr, nullptr, 1); },
         ro + "Constructing Physical Device\nConstructing HardDrive\n",
         "Destructing HardDrive\nDestructing PhysicalDevice\n" + dro},
        {"TapeDrive",
         "TapeDrive",
         {"PhysicalDevice", "RaidObject"},
         [] { return new TapeDrive(nullptr, nullptr, 1, "v", "m", "s", "f", "r"); },
         ro + "Constructing Physical Device\n",
         "Destructing PhysicalDevice\n" + dro},
        {"Enclosure",
         "Enclosure",
         {"PhysicalDevice", "RaidObject"},
         [] { return new Enclosure(nullptr, nullptr, 1, "v", "m", "s", "f", 1, "r"); },
         ro + "Constructing Physical Device\nConstructing Enclosure\n",
         "Destructing Enclosure\nDestructing PhysicalDevice\n" + dro},
        {"Config",
         "Config",
         {"RaidObject"},
         [] { return new Config(0); },
         ro + "Constructing Config\n",
         "Destructing Config\n" + dro},
        {"Array",
         "Array",
         {"RaidObject"},
         [] { return new Array(nullptr, 0, 1, 1, 1); },
         ro + "Constructing Array\n",
         "Destructing Array\n" + dro},
        {"BasicArray",
         "Array",
         {"Array", "RaidObject"},
         [] { return new BasicArray(nullptr, 0, 1, 1); },
         ro + "Constructing Array\nConstructing BasicArray\n",
         "Destructing BasicArray\nDestructing Array\n" + dro},
        {"SpannedArray",
         "Array",
         {"Array", "RaidObject"},
         [] { return new SpannedArray(nullptr, 0, 1, 1); },
         ro + "Constructing Array\nConstructing SpannedArray\n",
         "Destructing SpannedArray\nDestructing Array\n" + dro},
        {"LogicalDrive",
         "LogicalDrive",
         {"RaidObject"},
         [] { return new LogicalDrive(nullptr, nullptr, 0, 3, 1, 1, 1, false, 0, true); },
         ro + "Constructing LogicalDrive\n",
         "Destructing LogicalDrive\n" + dro},
        {"BasicLogicalDrive",
         "LogicalDrive",
         {"LogicalDrive", "RaidObject"},
         [] { return makeLogicalDrive(nullptr, nullptr, 0); },
         ro + "Constructing LogicalDrive\nConstructing BasicLogicalDrive\n",
         "Destructing BasicLogicalDrive\nDestructing LogicalDrive\n" + dro},
        {"HLogicalDrive",
         "LogicalDrive",
         {"LogicalDrive", "RaidObject"},
         [] { return new HLogicalDrive(nullptr, nullptr, 0, 3, 1, 1, 1, false, 0, true); },
         ro + "Constructing LogicalDrive\nConstructing HLogicalDrive\n",
         "Destructing HLogicalDrive\nDestructing LogicalDrive\n" + dro},
        {"Chunk",
         "Chunk",
         {"RaidObject"},
         [] { return new Chunk(0, 2, 0, 2048, 0); },
         ro + "Constructing Chunk\n",
         "Destructing Chunk\n" + dro},
    };
}

class ClassTest : public testing::TestWithParam<ClassCase> {
protected:
    void TearDown() override { debugMask = 0; }
};

TEST_P(ClassTest, AnswersItsNamesAndItsBasesOnly) {
    const ClassCase& c = GetParam();
    // Tree frees the object even when a check fails.
    Tree object(c.make());
    EXPECT_STREQ(object->getClassName(), c.className);
    EXPECT_STREQ(object->getElementName(), c.elementName);
    EXPECT_TRUE(object->isA(c.className));
    for (const char* base : c.bases) EXPECT_TRUE(object->isA(base)) << base;
    // Element names are no class names, and the test is exact and case-sensitive.
    for (const char* other : {"Controller", "raidObject", "", "IRAdapter", "LogicalDrive ", "HardDrive", "Array"}) {
        // The answer expected for each probe is worked out from the table row: "Array" is true for
        // Array itself and for BasicArray and SpannedArray, which list it as a base, and false
        // elsewhere. "Controller" is false even for Adapter, whose element name it is.
        bool expected = std::string(other) == c.className;
        for (const char* base : c.bases) expected = expected || std::string(other) == base;
        EXPECT_EQ(object->isA(other), expected) << other;
    }
    // A null name is answered with false and must not be compared as a string.
    EXPECT_FALSE(object->isA(nullptr));
}

TEST_P(ClassTest, AnnouncesConstructionAndDestructionInOrder) {
    const ClassCase& c = GetParam();
    // Declared outside the lambdas because construction and destruction are captured separately,
    // each under its own bit.
    RaidObject* object = nullptr;
    debugMask = TraceBit::kConstruct;
    EXPECT_EQ(stderrOf([&] { object = c.make(); }), c.constructLines);
    debugMask = TraceBit::kDestruct;
    // Deleting through the base pointer has to run the destructors of the derived classes too,
    // which the expected lines confirm.
    EXPECT_EQ(stderrOf([&] { delete object; }), c.destructLines);
    // No other bit shows these lines.
    debugMask = 0xFFFFFFFF & ~(TraceBit::kConstruct | TraceBit::kDestruct);
    // Builds and deletes an object with all the other bits on, so a line written under a wrong
    // group would show up here.
    EXPECT_EQ(stderrOf([&] { delete c.make(); }), "");
}

// Without the name function the cases would be numbered; with it a failure names the class
// directly.
INSTANTIATE_TEST_SUITE_P(EveryClass, ClassTest, testing::ValuesIn(classCases()),
                         [](const testing::TestParamInfo<ClassCase>& param) { return param.param.className; });

// A tree with controllers 0 and 1; controller 1's array is number 7.
class LookupTest : public testing::Test {
protected:
    // The arrays are numbered 0 and 7 so that an array address meant for one controller cannot
    // match the other by accident.
    LookupTest() : tree(new System()), c0(addController(tree.get(), 0, 0)), c1(addController(tree.get(), 1, 7)) {}

    // Declared first because the controllers are built below this root; it also owns all the
    // objects they point to.
    Tree tree;
    Controller c0;
    Controller c1;
};

TEST_F(LookupTest, FindsControllersChannelsDevicesAndArraysByTheirAddress) {
    struct Case {
        Addr address;
        RaidObject* expected;
    };
    // Both controllers have the same channel and device ids, so the adapter id alone tells their
    // objects apart. The rows with nullptr each miss in one respect, such as an unknown array,
    // target, controller or channel, or have a combination of ids that names no kind of object.
    const Case cases[] = {
        {Addr(0), c0.adapter},
        {Addr(1), c1.adapter},
        {Addr(0, kNone, kNone, 0, kNone), c0.channel},
        {Addr(1, kNone, kNone, 0, kNone), c1.channel},
        {Addr(0, kNone, kNone, 0, 5), c0.disk5},
        {Addr(0, kNone, kNone, 0, 3), c0.tape3},
        {Addr(1, kNone, kNone, 0, 6), c1.enclosure6},
        {Addr(0, 0, kNone, kNone, kNone), c0.array},
        {Addr(1, 7, kNone, kNone, kNone), c1.array},
        {Addr(1, 0, kNone, kNone, kNone), nullptr},  // controller 1 has no array 0
        {Addr(0, kNone, kNone, 0, 4), nullptr},      // no target 4
        {Addr(2), nullptr},                          // no controller 2
        {Addr(0, kNone, kNone, 1, kNone), nullptr},  // no channel 1
        {Addr(), nullptr},                           // all none: INVALID
        {Addr(0, kNone, 0, 0, 5), nullptr},          // INVALID although a device id is set
        // Of type ADAPTER, but matching compares all five ids.
        {Addr(0, kNone, 7, kNone, 3), nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(tree->findObject(cases[i].address), cases[i].expected) << "case " << i;
}

TEST_F(LookupTest, LogicalAddressesSearchEveryLogicalDriveFromTheRoot) {
    // Only the controller and logical drive ids count: array 7 of the address names no
    // array of controller 0, yet its logical drive 0 is found.
    EXPECT_EQ(tree->findObject(Addr(0, 7, 0, kNone, kNone)), c0.logicalDrive);
    // The same in the other direction: controller 1 holds array 7, and the array id 0 given here
    // does not get in the way.
    EXPECT_EQ(tree->findObject(Addr(1, 0, 0, kNone, kNone)), c1.logicalDrive);
    // Started at a channel (or a chunk) the search still begins at the root.
    EXPECT_EQ(c1.channel->findObject(Addr(0, 7, 0, kNone, kNone)), c0.logicalDrive);
    // Starts at a chunk of controller 0 and still reaches the drive of controller 1, which lies in
    // another branch.
    EXPECT_EQ(c0.logicalDrive->getChild(1)->findObject(Addr(1, 7, 0, kNone, kNone)), c1.logicalDrive);
    // The ids that do count must both match: here the logical drive number is unknown, and in the
    // next line the controller.
    EXPECT_EQ(tree->findObject(Addr(0, 0, 1, kNone, kNone)), nullptr);
    EXPECT_EQ(tree->findObject(Addr(2, 0, 0, kNone, kNone)), nullptr);
}

// Unlike logical addresses, the other kinds are sought from the object that is asked downwards, so
// the starting point decides what can be found.
TEST_F(LookupTest, NonLogicalSearchStaysInTheSubtree) {
    // The adapter is the parent of the channel and so lies outside the part that is searched.
    EXPECT_EQ(c0.channel->findObject(Addr(0)), nullptr);
    EXPECT_EQ(c0.channel->findObject(Addr(0, kNone, kNone, 0, 2)), c0.disk2);
    // Controller 1 has such a disk, but it hangs below the other adapter.
    EXPECT_EQ(c0.adapter->findObject(Addr(1, kNone, kNone, 0, 2)), nullptr);
    EXPECT_EQ(c1.adapter->findObject(Addr(1, 7, kNone, kNone, kNone)), c1.array);
}

TEST_F(LookupTest, FirstLogicalDriveInBreadthFirstOrderWins) {
    // A second drive 0 of controller 0 directly below the configuration lies nearer the
    // root than the one inside the array, though a depth-first walk meets it later.
    BasicLogicalDrive* nearer = makeLogicalDrive(c0.adapter, c0.array, 0);
    // The configuration is at depth 2, which puts this drive at depth 3 and the one inside the
    // array at depth 4. Its place comes from addChild, not from the array passed to its
    // constructor.
    c0.config->addChild(nearer);
    EXPECT_EQ(tree->findObject(Addr(0, 0, 0, kNone, kNone)), nearer);
    // At equal depth the one met first level by level, in child order, wins.
    BasicLogicalDrive* sibling = makeLogicalDrive(c0.adapter, c0.array, 0);
    c0.config->addChild(sibling);
    // The new drive was appended after the first one, so the earlier sibling is still met first.
    EXPECT_EQ(tree->findObject(Addr(0, 0, 0, kNone, kNone)), nearer);
}

TEST(TreeTest, InsertChildPlacesBeforeTheIndexOrAppends) {
    Tree root(new System());
    Config* first = new Config(1);
    // Inserting at index 0 has to work for a parent that has no children yet.
    root->insertChild(first, 0);
    ASSERT_EQ(root->getChildCount(), 1);
    EXPECT_EQ(root->getChild(0), first);
    EXPECT_EQ(first->getParent(), root.get());

    Config* second = new Config(2);
    root->addChild(second);
    Config* beyond = new Config(3);
    // The root has two children at this point, so index 5 lies past the end and the object is
    // appended.
    root->insertChild(beyond, 5);
    Config* front = new Config(4);
    root->insertChild(front, 0);
    Config* middle = new Config(5);
    // By configuration number the list is 4, 1, 2, 3 before this call; placing 5 before index 2
    // gives 4, 1, 5, 2, 3.
    root->insertChild(middle, 2);
    EXPECT_EQ(root->getChildren(), (std::vector<RaidObject*>{front, first, middle, second, beyond}));
    // Both ways of adding a child, and both outcomes of insertChild, must set the parent link,
    // since getRoot and logical lookups depend on it.
    for (RaidObject* child : root->getChildren()) EXPECT_EQ(child->getParent(), root.get());
}

TEST(TreeTest, RootAndParentLinks) {
    Tree root(new System());
    Controller c = addController(root.get(), 0, 0);
    EXPECT_EQ(root->getParent(), nullptr);
    // An object without a parent is its own root.
    EXPECT_EQ(root->getRoot(), root.get());
    EXPECT_EQ(c.logicalDrive->getRoot(), root.get());
    EXPECT_EQ(c.logicalDrive->getParent(), c.array);
    // The snapshot does not follow later changes.
    std::vector<RaidObject*> snapshot = c.adapter->getChildren();
    c.adapter->addChild(new Config(9));
    // The three children are the channel, the features and the configuration; the one added
    // afterwards shows in the adapter's own count but not in the copy.
    EXPECT_EQ(snapshot.size(), 3u);
    EXPECT_EQ(c.adapter->getChildCount(), 4);
}

// Takes over the clearing of the debug mask after each test.
class DeletionTest : public TraceTest {};

TEST_F(DeletionTest, DestroysDescendantsBeforeEachObjectAndObjectsBeforeTheNextSibling) {
    // Held as a plain pointer and not as a Tree, because the test performs the two steps of
    // destruction itself and captures each of them.
    RaidObject* root = new System();
    Config* a = new Config(1);
    Config* b = new Config(2);
    root->addChild(a);
    root->addChild(b);
    a->addChild(new Chunk(0, 1, 0, 1, 0));
    Chunk* deep = new Chunk(0, 2, 0, 1, 0);
    b->addChild(new BasicArray(nullptr, 0, 1, 1));
    // Puts a chunk two levels below b, so the order is also checked for grandchildren.
    b->getChild(0)->addChild(deep);
    debugMask = TraceBit::kDestruct;
    const std::string chunk = "Destructing Chunk\nDestructing RaidObject\n";
    const std::string config = "Destructing Config\nDestructing RaidObject\n";
    const std::string array = "Destructing BasicArray\nDestructing Array\nDestructing RaidObject\n";
    // Read from left to right: the chunk of a, then a itself, then the deep chunk, the array above
    // it and finally b. The root is missing because deleteChildren leaves the object it is called
    // on alive.
    EXPECT_EQ(stderrOf([&] { root->deleteChildren(); }), chunk + config + chunk + array + config);
    // The child list must be emptied as well, or the root would keep pointers to freed objects.
    EXPECT_EQ(root->getChildCount(), 0);
    EXPECT_EQ(stderrOf([&] { delete root; }), "Destructing System\nDestructing RaidObject\n");
}

TEST(GenericOperationsTest, AnswerNotSupported) {
    Tree root(new System());
    Controller c = addController(root.get(), 0, 0);
    // Comparing whole results also requires the other fields of each answer to be zero, as they
    // are in a Ret built from a code alone.
    const Ret notSupported(RetCode::kNotSupported);
    Progress progress;
    // Text that no operation would plausibly produce, so the check after getEvents shows that the
    // caller's string was not touched or cleared.
    std::string events = "unchanged";
    EXPECT_EQ(c.adapter->getProgress(progress), notSupported);
    // An unsupported request leaves the output record at its defaults.
    EXPECT_EQ(progress, Progress());
    EXPECT_EQ(c.adapter->setDefective(), notSupported);
    EXPECT_EQ(c.adapter->setAttendanceMode(false), notSupported);
    EXPECT_EQ(c.adapter->deleteAllArrays(), notSupported);
    EXPECT_EQ(c.adapter->resetRaidConfig(), notSupported);
    EXPECT_EQ(c.adapter->getEvents(events), notSupported);
    EXPECT_EQ(events, "unchanged");
    EXPECT_EQ(c.adapter->createLogicalDrive(Addr(0), 1, AddrCollection(), 100, 0), notSupported);
    EXPECT_EQ(c.adapter->identify(true), notSupported);
    EXPECT_EQ(c.channel->setInitiatorID(6), notSupported);
    EXPECT_EQ(c.channel->setTransferSpeed(80), notSupported);
    EXPECT_EQ(c.tape3->setState(8), notSupported);
    EXPECT_EQ(c.enclosure6->setState(8), notSupported);
    EXPECT_EQ(c.disk2->setState(8), notSupported);
    EXPECT_EQ(c.disk2->setWriteCacheEnable(true), notSupported);
    EXPECT_EQ(c.disk2->identify(true), notSupported);
    EXPECT_EQ(c.array->deleteArray(), notSupported);
    EXPECT_EQ(c.logicalDrive->synchronize(), notSupported);
    EXPECT_EQ(c.logicalDrive->initialize(), notSupported);
    EXPECT_EQ(c.logicalDrive->deleteLogicalDrive(), notSupported);
    EXPECT_EQ(c.logicalDrive->identify(false), notSupported);
    // The plain System answers 0 even with an adapter below it, so the number is not a count of
    // its children. The cast is valid because the root was created as a System.
    EXPECT_EQ(static_cast<System*>(root.get())->getControllerCount(), 0);
}

TEST(GenericOperationsTest, AdapterLimitsByNumber) {
    // The last seven arguments are the limits, numbered from 1. Passing 11 to 17 makes limit n
    // equal to 10 + n, so two swapped limits would be noticed.
    Adapter adapter(48, 0, 0, "b", "f", "d", 255, true, 11, 12, 13, 14, 15, 16, 17);
    for (int which = 1; which <= 7; ++which) EXPECT_EQ(adapter.getLimit(which), 10 + which);
    // Numbers just outside the range 1 to 7, and negative ones, are answered with 0.
    for (int which : {0, 8, -1}) EXPECT_EQ(adapter.getLimit(which), 0);
}

TEST(GenericOperationsTest, DeviceTypesAndFixedValues) {
    TapeDrive tape(nullptr, nullptr, 3, "v", "m", "s", "f", "r");
    Enclosure enclosure(nullptr, nullptr, 6, "v", "m", "s", "f", 1, "r");
    // The helper returns an object made with new that belongs to no tree, so it has to be deleted
    // by hand below.
    HardDrive* disk = makeHardDrive(nullptr, nullptr, 2);
    EXPECT_EQ(disk->getDeviceType(), 0);
    EXPECT_EQ(tape.getDeviceType(), 1);
    EXPECT_EQ(tape.getState(), 0);
    EXPECT_EQ(enclosure.getDeviceType(), 3);
    EXPECT_FALSE(enclosure.getSafteDataValid());
    delete disk;
    // A basic array counts as one level and a spanned array as two. The temporaries have no
    // adapter, so these answers cannot depend on one.
    EXPECT_EQ(BasicArray(nullptr, 0, 1, 1).getNestedLevel(), 1);
    EXPECT_EQ(SpannedArray(nullptr, 0, 1, 1).getNestedLevel(), 2);
    EXPECT_EQ(BasicArray(nullptr, 0, 1, 1).getStripeSize(), 0);
}

}  // namespace
}  // namespace model_test
