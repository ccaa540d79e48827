/*
 * Reads the enclosure processor list when constructed and can append one entry to it. An append is
 * a read-modify-write: addSEP fetches header and page anew, edits a fixed-size byte copy, sends it
 * through writePage and reads the page back. Lookups use the page last read, not the working copy,
 * so they show a new entry only after that last read.
 */
#include "mpi/IOCPage4.h"

#include <algorithm>
#include <cstring>

#include "lib/ByteOrder.h"
#include "lib/Trace.h"
#include "mpi/ConfigPageWire.h"

using namespace iocpage4;

IOCPage4::IOCPage4(int adapter) : ConfigPageCommand(adapter, configpage::kTypeIOC, 4, 0) {
    trace(TraceBit::kConstruct, "Constructing IOCPage4 command, adapterID=%d\n", adapter);
    // The header goes first because it describes the page that is then requested; without it no
    // page read is tried.
    if (readHeader())
        readCurrent();
}

IOCPage4::~IOCPage4() { trace(TraceBit::kDestruct, "Destructing IOCPage4 command\n"); }

bool IOCPage4::readHeader() {
    return ConfigPageCommand::requestHeader(
        HeaderTrace{"Input buffer for IOCPage4 header read\n", 96, "Header output buffer (reply)\n", 96});
}

bool IOCPage4::readCurrent() {
    if (!readPage(configpage::kActionReadCurrent, ReadTrace{"Input buffer for IOCPage4 read\n", 96, "page retrieval"}))
        return false;
    if (traceOn(TraceBit::kReply)) {
        trace(TraceBit::kReply, "Output buffer for IOCPage4 read\n");
        traceWords(TraceBit::kReply, getDataIn(), 96);
        trace(TraceBit::kReply, "ActiveSEP = %d\n", getActiveSEP());
        trace(TraceBit::kReply, "MaxSEP = %d\n", getMaxSEP());
    }
    return true;
}

uint8_t IOCPage4::getActiveSEP() const { return page8(kActiveSEP); }
uint8_t IOCPage4::getMaxSEP() const { return page8(kMaxSEP); }

uint16_t IOCPage4::listedSEPs() const { return entriesInPage(getActiveSEP(), kSEPs, kSEPSize); }

const uint8_t* IOCPage4::entry(uint16_t i) const {
    if (i >= listedSEPs())
        return nullptr;
    return pageField(kSEPs + kSEPSize * i, kSEPSize);
}

uint8_t IOCPage4::getSEPTargetID(uint16_t i) const {
    const uint8_t* sep = entry(i);
    return sep ? sep[kSEPTargetID] : 0;
}

uint8_t IOCPage4::getSEPBus(uint16_t i) const {
    const uint8_t* sep = entry(i);
    return sep ? sep[kSEPBus] : 0;
}

Ret IOCPage4::writePage(const uint32_t* words, uint32_t count) {
    // Never more than the data-out area holds.
    uint8_t bytes[kBufferSize] = {};
    const uint32_t size = std::min<uint32_t>(count, kBufferSize / 4) * 4;
    // Host words become little-endian bytes whatever the host order: 0x01020304 is stored as 04 03
    // 02 01.
    for (uint32_t i = 0; i * 4 < size; ++i) le::put32(words[i], bytes + 4 * i);
    ConfigPageCommand::writePage(configpage::kActionWriteCurrent, count, bytes, size,
                                 "Input buffer for IOCPage4 write\n");
    return result;
}

Ret IOCPage4::addSEP(uint8_t bus, uint8_t targetID) {
    // The list is fetched again so that the edit starts from the controller's present state, not
    // from what the constructor saw.
    if (!readHeader() || !readCurrent())
        return result;

    // The working copy: header, counts and six entries.
    uint8_t copy[kWorkingWords * 4] = {};
    // The smaller of the two sizes limits the copy: a short page leaves zeros behind it, a long
    // one is cut.
    std::memcpy(copy, pageData(), std::min<uint32_t>(pageSize(), sizeof copy));
    uint8_t active = copy[kActiveSEP];
    // A reference, so that raising the maximum further down changes the bytes to be written.
    uint8_t& maxSEP = copy[kMaxSEP];
    // A maximum of 0 does not count as full here. The test precedes the search for duplicates, so
    // a full list is refused even when it holds this SEP.
    if (maxSEP != 0 && active >= maxSEP)
        return Ret(RetCode::kBadRequest);
    // Listed entries are looked up in the page as read, which may hold more than the copy.
    for (uint16_t i = 0; i < std::min<uint16_t>(active, listedSEPs()); ++i) {
        // Cannot be null, since the loop stays below listedSEPs.
        const uint8_t* sep = entry(i);
        if (sep[kSEPBus] == bus && sep[kSEPTargetID] == targetID)
            return Ret(RetCode::kSuccess);
    }
    // A new entry past the copy's six has no room: the list counts as full.
    constexpr uint32_t kRoom = (sizeof copy - kSEPs) / kSEPSize;
    if (active >= kRoom)
        return Ret(RetCode::kBadRequest);

    // The old count is the index of the first free slot: with two entries listed, the new one goes
    // to index 2.
    uint8_t* added = copy + kSEPs + kSEPSize * active;
    added[kSEPTargetID] = targetID;
    added[kSEPBus] = bus;
    copy[kActiveSEP] = ++active;
    if (maxSEP == 0)
        maxSEP = 1;

    uint32_t words[kWorkingWords];
    for (uint32_t i = 0; i < kWorkingWords; ++i) words[i] = le::get32(copy + 4 * i);
    // One word for the header, one for the counts and one per entry: two entries plus the new one
    // give 3 + 2 = 5 words.
    writePage(words, active + 2u);
    // The page is read again (its reply states the new length), so the accessors show the new list.
    if (isOK())
        readCurrent();
    // After a successful write this is the outcome of the read-back, so an error here does not
    // prove that the list is unchanged.
    return result;
}
