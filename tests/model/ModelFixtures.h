// Small configuration trees and helpers shared by the model tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "lib/Trace.h"
#include "model/Adapter.h"
#include "model/AdapterFeatures.h"
#include "model/BasicArray.h"
#include "model/BasicLogicalDrive.h"
#include "model/Chunk.h"
#include "model/Config.h"
#include "model/Enclosure.h"
#include "model/HardDrive.h"
#include "model/SCSIChannel.h"
#include "model/System.h"
#include "model/TapeDrive.h"
#include "model/XMLBufferWriter.h"
#include "tests/support/CapturedOutput.h"

namespace model_test {

// Destroys a whole tree the way the library does: deleteChildren, then the root.
struct TreeDeleter {
    void operator()(RaidObject* root) const {
        root->deleteChildren();
        delete root;
    }
};
using Tree = std::unique_ptr<RaidObject, TreeDeleter>;

inline Adapter* makeAdapter(int32_t controllerID) {
    return new Adapter(48, controllerID, 0, "1.00.00.00", "1.02.03.04", "1.0", 255, true, 2, 2, 0, 1, 15, 2, 4);
}

inline HardDrive* makeHardDrive(Adapter* adapter, Channel* channel, int32_t deviceID) {
    return new HardDrive(adapter, channel, deviceID, 70000, 129, "VENDOR", "MODEL", "SN01", "0001", false, 1, true,
                         false, false, "FRU");
}

inline BasicLogicalDrive* makeLogicalDrive(Adapter* adapter, Array* array, int32_t logicalDriveID) {
    return new BasicLogicalDrive(adapter, array, logicalDriveID, 3, 1, 2048, 2048, false, 0, true);
}

// The pieces of a controller subtree, for tests that look objects up.
struct Controller {
    Adapter* adapter;
    SCSIChannel* channel;
    HardDrive* disk2;
    TapeDrive* tape3;
    HardDrive* disk5;
    Enclosure* enclosure6;
    AdapterFeatures* features;
    Config* config;
    BasicArray* array;
    BasicLogicalDrive* logicalDrive;
};

// A controller as discovery builds it: channel 0 with disks 2 and 5, a tape drive 3 and
// an enclosure 6; features; a configuration with one array (arrayID) holding logical
// drive 0 made of two chunks.
inline Controller addController(RaidObject* system, int32_t controllerID, int32_t arrayID) {
    Controller c{};
    c.adapter = makeAdapter(controllerID);
    system->addChild(c.adapter);
    c.channel = new SCSIChannel(c.adapter, 0, 7, 160);
    c.adapter->addChild(c.channel);
    c.disk2 = makeHardDrive(c.adapter, c.channel, 2);
    c.tape3 = new TapeDrive(c.adapter, c.channel, 3, "TVEND", "TAPE", "TSN", "T001", "");
    c.disk5 = makeHardDrive(c.adapter, c.channel, 5);
    c.enclosure6 = new Enclosure(c.adapter, c.channel, 6, "EVEND", "ENCL", "ESN", "E001", 1, "");
    for (RaidObject* device : {static_cast<RaidObject*>(c.disk2), static_cast<RaidObject*>(c.tape3),
                               static_cast<RaidObject*>(c.disk5), static_cast<RaidObject*>(c.enclosure6)})
        c.channel->addChild(device);
    c.features = new AdapterFeatures();
    c.adapter->addChild(c.features);
    c.config = new Config(0);
    c.adapter->addChild(c.config);
    c.array = new BasicArray(c.adapter, arrayID, 4096, 0);
    c.config->addChild(c.array);
    c.logicalDrive = makeLogicalDrive(c.adapter, c.array, 0);
    c.array->addChild(c.logicalDrive);
    c.logicalDrive->addChild(new Chunk(0, 2, 0, 2048, 0));
    c.logicalDrive->addChild(new Chunk(0, 5, 0, 2048, 0));
    return c;
}

// Renders one object (and its subtree) into a fresh caller buffer.
inline std::string render(RaidObject* object) {
    char* buffer = static_cast<char*>(std::malloc(1));
    {
        XMLBufferWriter writer(&buffer);
        writer.writeElement(object);
    }
    std::string text(buffer);
    std::free(buffer);
    return text;
}

template <typename F>
std::string stderrOf(F&& f) {
    kelpra::test::captureStderr();
    f();
    return kelpra::test::capturedStderr();
}

// Resets the debug mask after each test that sets it.
class TraceTest : public testing::Test {
protected:
    void TearDown() override { debugMask = 0; }
};

}  // namespace model_test
