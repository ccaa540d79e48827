// FakeController: a controller and its devices as seen through the miniport driver, for the
// SCSI command tests. It answers the MPI pass-through on a FixtureMachine: IOC page 3 and
// RAID physical disk page 0 from tables, SCSI I/O and RAID pass-through requests through a
// test's function, and the enclosure processor's slot status. The reply layout is the
// driver's: reply frame at buffer byte 28, sense bytes at reply byte 32, data at byte 92.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "lib/ByteOrder.h"
#include "lib/Trace.h"
#include "lib/DeviceTables.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/MpiFixtures.h"

namespace kelpra::test {


// One SCSI request as the device receives it.
struct ScsiRequest {
    uint8_t function = 0;  // 0x00 SCSI I/O, 0x16 RAID pass-through
    uint8_t target = 0;    // target id, or physical disk number for the pass-through
    uint8_t bus = 0;
    uint8_t cdbLength = 0;
    uint32_t context = 0;
    uint32_t control = 0;
    std::array<uint8_t, 16> cdb{};
    uint32_t dataLength = 0;  // the frame's DataLength
    uint16_t flags = 0;       // pass-through block
    uint16_t requestWords = 0;
    uint32_t passLength = 0;
    std::vector<uint8_t> dataOut;  // passLength bytes after the 12-word frame, for writes

    uint8_t opcode() const { return cdb[0]; }
};

// How the device answers it.
struct ScsiAnswer {
    uint8_t status = 0;
    uint8_t state = 0;
    uint16_t iocStatus = 0;
    std::vector<uint8_t> data;
    int64_t transferCount = -1;  // -1: the size of data
    std::vector<uint8_t> sense;
    int64_t senseCount = -1;  // -1: the size of sense
    uint32_t error = 0;       // the I/O control's error code
    bool noReplyFrame = false;  // success in full: the reply area stays as the request left it
};

inline ScsiAnswer statusAnswer(uint8_t status) {
    ScsiAnswer a;
    a.status = status;
    return a;
}

// A RAID physical disk page 0 (120 bytes).
inline std::vector<uint8_t> physDiskPage(uint8_t num, uint8_t target, uint8_t bus, uint8_t hotSparePool, uint8_t state,
                                         uint16_t smartCount) {
    std::vector<uint8_t> page(120, 0);
    page[1] = 30;  // PageLength in words
    page[3] = 0x0A;
    page[4] = target;
    page[5] = bus;
    page[7] = num;
    page[10] = hotSparePool;
    page[101] = state;
    le::put16(smartCount, &page[116]);
    return page;
}

class FakeController {
public:
    struct PhysDisk {
        uint8_t target;
        uint8_t bus;
        uint8_t num;
    };

    std::vector<PhysDisk> physDisks;                    // IOC page 3
    std::map<uint8_t, std::vector<uint8_t>> diskPages;  // RAID physical disk page 0 by number
    bool page3Fails = false;
    int page3Count = -1;  // NumPhysDisks as the page states it; -1: the entries it carries
    std::function<ScsiAnswer(const ScsiRequest&)> device = [](const ScsiRequest&) { return ScsiAnswer{}; };
    std::vector<ScsiRequest> scsiRequests;

    uint32_t slotStatus = 0;
    uint16_t slotReadIOCStatus = 0;
    std::vector<uint32_t> slotWrites;

    // A machine whose every miniport request this controller answers, installed for the
    // object's life.
    FakeController() : machine(std::make_shared<FixtureMachine>()), scope(machine) {
        machine->handler = [this](unsigned, uint8_t* buffer, uint32_t) { return answer(buffer); };
    }

    std::shared_ptr<FixtureMachine> machine;

private:
    MachineScope scope;

    uint32_t answer(uint8_t* b) {
        if (le::get32(b + wire::kControlCode) != wire::kMpiControlCode)
            return 0;
        // The reply overlays the request: read it all first.
        const std::vector<uint8_t> sent(b, b + 1024);
        const uint8_t* frame = sent.data() + wire::kFrame;
        uint8_t* reply = b + wire::kReply;
        std::memset(reply, 0, wire::kReplySize);
        reply[3] = frame[3];
        switch (frame[3]) {
            case 0x04:
                return answerPage(frame, reply, b + wire::kDataIn);
            case 0x00:
            case 0x16:
                return answerScsi(b, sent.data(), reply);
            case 0x18:
                answerSlot(frame, reply);
                return 0;
            default:
                le::put16(0x0001, reply + 14);  // invalid function
                return 0;
        }
    }

    uint32_t answerPage(const uint8_t* frame, uint8_t* reply, uint8_t* dataIn) {
        const uint8_t action = frame[0];
        const uint8_t type = frame[23];
        const uint8_t number = frame[22];
        const uint32_t address = le::get32(frame + 24);
        std::vector<uint8_t> page;
        if (type == 0x01 && number == 3 && !page3Fails) {
            page.assign(8 + 4 * physDisks.size(), 0);
            page[1] = static_cast<uint8_t>(page.size() / 4);
            page[2] = 3;
            page[3] = 0x01;
            page[4] = static_cast<uint8_t>(page3Count >= 0 ? page3Count : physDisks.size());
            for (size_t i = 0; i < physDisks.size(); ++i) {
                page[8 + 4 * i] = physDisks[i].target;
                page[9 + 4 * i] = physDisks[i].bus;
                page[11 + 4 * i] = physDisks[i].num;
            }
        } else if (type == 0x0A && number == 0 && diskPages.count(static_cast<uint8_t>(address))) {
            page = diskPages[static_cast<uint8_t>(address)];
        }
        if (page.empty()) {
            le::put16(0x0022, reply + 14);  // invalid page
            return 0;
        }
        reply[20] = 0;
        reply[21] = static_cast<uint8_t>(page.size() / 4);
        reply[22] = number;
        reply[23] = type;
        if (action != 0x00)
            std::memcpy(dataIn, page.data(), page.size());
        return 0;
    }

    uint32_t answerScsi(uint8_t* b, const uint8_t* sent, uint8_t* reply) {
        const uint8_t* frame = sent + wire::kFrame;
        ScsiRequest request;
        request.function = frame[3];
        request.target = frame[0];
        request.bus = frame[1];
        request.cdbLength = frame[4];
        request.context = le::get32(frame + 8);
        request.control = le::get32(frame + 20);
        std::memcpy(request.cdb.data(), frame + 24, 16);
        request.dataLength = le::get32(frame + 40);
        request.flags = le::get16(sent + wire::kFlags);
        request.requestWords = le::get16(sent + wire::kRequestWords);
        request.passLength = le::get32(sent + wire::kPassLength);
        if (request.flags == 0x0001)
            request.dataOut.assign(frame + 48, frame + 48 + std::min<uint32_t>(request.passLength, 1024 - 84));
        scsiRequests.push_back(request);

        const ScsiAnswer a = device(request);
        std::copy_n(a.data.begin(), std::min<size_t>(a.data.size(), 1024 - wire::kDataIn), b + wire::kDataIn);
        if (a.noReplyFrame) {
            std::memcpy(reply, sent + wire::kReply, wire::kReplySize);
            return a.error;
        }
        reply[12] = a.status;
        reply[13] = a.state;
        le::put16(a.iocStatus, reply + 14);
        le::put32(static_cast<uint32_t>(a.transferCount >= 0 ? a.transferCount : a.data.size()), reply + 20);
        le::put32(static_cast<uint32_t>(a.senseCount >= 0 ? a.senseCount : a.sense.size()), reply + 24);
        std::copy_n(a.sense.begin(), std::min<size_t>(a.sense.size(), 32), reply + 32);
        return a.error;
    }

    void answerSlot(const uint8_t* frame, uint8_t* reply) {
        if (frame[4] == 1) {
            le::put16(slotReadIOCStatus, reply + 14);
            le::put32(slotStatus, reply + 20);
            return;
        }
        slotWrites.push_back(le::get32(frame + 12));
        slotStatus = slotWrites.back();
    }
};

// A test with a fake controller, the process-wide device tables reset around it and the
// debug mask back at 0 afterwards.
class FakeControllerTest : public ::testing::Test {
protected:
    void SetUp() override { resetDeviceTables(); }
    void TearDown() override {
        resetDeviceTables();
        debugMask = 0;
    }
    FakeController controller;
};

}  // namespace kelpra::test
