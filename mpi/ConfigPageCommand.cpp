#include "mpi/ConfigPageCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lib/ByteOrder.h"
#include "lib/Trace.h"
#include "mpi/ConfigPageWire.h"
#include "mpi/MpiWire.h"
#include "mpi/OperationScope.h"

// The caller's limit can only narrow what is kept: capping it at the data-in capacity stops
// readPage from copying beyond that area.
ConfigPageCommand::ConfigPageCommand(int adapter, uint8_t type, uint8_t number, uint32_t address, uint32_t limit)
    : Win32MPICommand(adapter),
      pageType(type),
      pageNumber(number),
      pageAddress(address),
      keptLimit(std::min(limit, kDataInCapacity)) {}

std::string ConfigPageCommand::pageName() const {
    const char* kind = "configuration";
    switch (pageType) {
        case configpage::kTypeIOUnit:
            kind = "IO unit";
            break;
        case configpage::kTypeIOC:
            kind = "IOC";
            break;
        case configpage::kTypeSCSIPort:
            kind = "SCSI port";
            break;
        case configpage::kTypeRaidVolume:
            kind = "RAID volume";
            break;
        case configpage::kTypeRaidPhysDisk:
            kind = "RAID physical disk";
            break;
        default:
            break;
    }
    return std::string(kind) + " page " + std::to_string(pageNumber);
}

std::string ConfigPageCommand::requestName() const { return pageName() + " " + requestLabel(); }

std::string ConfigPageCommand::objectName() const {
    // Address 0 falls back to the base class's name, except for physical disk pages, where 0 is
    // shown like any other address.
    if (pageAddress == 0 && pageType != configpage::kTypeRaidPhysDisk)
        return Win32MPICommand::objectName();
    char text[64];
    std::snprintf(text, sizeof text, "page address 0x%08x of controller %d", static_cast<unsigned>(pageAddress),
                  adapterID);
    return text;
}

uint16_t ConfigPageCommand::getRequestLength() const { return configpage::kRequestWords; }

void ConfigPageCommand::buildFrame(uint8_t action, uint32_t context, uint32_t version, uint32_t length) {
    uint8_t* frame = getRequest();
    frame[configpage::kFrameAction] = action;
    frame[mpi::kFrameChainOffset] = 0;
    frame[mpi::kFrameFunction] = mpi::kFunctionConfig;
    frame[mpi::kFrameMsgFlags] = 0;
    le::put32(context, frame + mpi::kFrameMsgContext);
    // Version and length have one byte each in the frame, so only values up to 255 pass unchanged.
    frame[configpage::kFramePageVersion] = static_cast<uint8_t>(version);
    frame[configpage::kFramePageLength] = static_cast<uint8_t>(length);
    frame[configpage::kFramePageNumber] = pageNumber;
    frame[configpage::kFramePageType] = pageType;
    le::put32(pageAddress, frame + configpage::kFramePageAddress);
}

bool ConfigPageCommand::requestHeader(const HeaderTrace& lines) {
    buildHeader(0);
    buildFrame(configpage::kActionHeader, mpi::kContextPageHeader, 0, 0);
    describeRequest("header", Effect::kReads);
    if (lines.inputHeading != nullptr && traceOn(TraceBit::kRequest)) {
        trace(TraceBit::kRequest, "%s", lines.inputHeading);
        traceWords(TraceBit::kRequest, getInputBuffer(), lines.inputLength);
    }
    execute();
    trace(TraceBit::kResult, "Result of header retrieval = %d\n",
          lines.resultIsReturnCode ? result.GetReturnCode() : result.GetIOCTLReturnCode());
    if (!isOK())
        return false;

    const uint8_t* reply = getReply();
    pageVersion = reply[configpage::kReplyPageVersion];
    pageLength = reply[configpage::kReplyPageLength];
    if (traceOn(TraceBit::kReply)) {
        trace(TraceBit::kReply, "PageVersion = %d, PageLength = %d\n", static_cast<int>(pageVersion),
              static_cast<int>(pageLength));
        trace(TraceBit::kReply, "PageNumber = %d, PageType = %x\n", reply[configpage::kReplyPageNumber],
              reply[configpage::kReplyPageType]);
        trace(TraceBit::kReply, "MessageContext = %#lx\n",
              static_cast<unsigned long>(le::get32(reply + mpi::kReplyMsgContext)));
        if (lines.replyHeading != nullptr) {
            trace(TraceBit::kReply, "%s", lines.replyHeading);
            traceWords(TraceBit::kReply, reply, lines.replyLength);
        }
    }
    return true;
}

bool ConfigPageCommand::readPage(uint8_t action, const ReadTrace& lines) {
    buildHeader(0);
    buildFrame(action, mpi::kContextPageRead, pageVersion, pageLength);
    describeRequest("read", Effect::kReads);
    if (traceOn(TraceBit::kRequest)) {
        trace(TraceBit::kRequest, "%s", lines.inputHeading);
        traceWords(TraceBit::kRequest, getInputBuffer(), lines.inputLength);
    }
    execute();
    trace(TraceBit::kResult, "Result of %s = %d\n", lines.resultName, result.GetIOCTLReturnCode());
    if (!isOK())
        return false;

    // Keep what the reply carries: the PageLength words that the read's own reply states (the
    // header of the page as returned, which after a write of a longer page is longer than the
    // header request said), within the data-in area and the limit.
    pageLength = getReply()[configpage::kReplyPageLength];
    keptSize = std::min(pageLength * 4, keptLimit);
    std::memcpy(page.data(), getDataIn(), keptSize);
    std::memset(page.data() + keptSize, 0, page.size() - keptSize);
    pageRead = true;
    return true;
}

bool ConfigPageCommand::writePage(uint8_t action, uint32_t frameLength, const uint8_t* data, uint32_t size,
                                  const char* heading) {
    buildHeader(1);
    buildFrame(action, mpi::kContextPageWrite, pageVersion, frameLength);
    describeRequest("write", Effect::kChangesConfiguration);
    uint8_t* out = getDataOut();
    const auto room = static_cast<uint32_t>(getInputBuffer() + getBufferSize() - out);
    std::memcpy(out, data, std::min(size, room));
    if (traceOn(TraceBit::kRequest)) {
        trace(TraceBit::kRequest, "%s", heading);
        traceWords(TraceBit::kRequest, getInputBuffer(), 128);
    }
    execute();
    trace(TraceBit::kResult, "Result of page write = %d\n", result.GetIOCTLReturnCode());
    return isOK();
}

ConfigPageCommand::PageSource ConfigPageCommand::readCurrentOnce(const HeaderTrace& header, const ReadTrace& read) {
    const operationscope::PageKey key{pageType, pageNumber, pageAddress};
    if (const KeptPage* kept = operationscope::keptPage(adapterID, key)) {
        useKeptPage(*kept);
        if (traceOn(TraceBit::kReply))
            trace(TraceBit::kReply, "%s as read before in this operation\n", pageName().c_str());
        return PageSource::kKept;
    }
    if (!readHeaderAndPage(header, configpage::kActionReadCurrent, read))
        return PageSource::kFailed;
    operationscope::keepPage(adapterID, key, keptPage());
    return PageSource::kRead;
}

// Gathers the outcome and the page for useKeptPage. pageRead is not recorded and useKeptPage sets
// it regardless, so take this after a successful read.
ConfigPageCommand::KeptPage ConfigPageCommand::keptPage() const {
    KeptPage kept;
    kept.result = result;
    kept.version = pageVersion;
    kept.length = pageLength;
    kept.size = keptSize;
    kept.bytes = page;
    return kept;
}

void ConfigPageCommand::useKeptPage(const KeptPage& kept) {
    result = kept.result;
    pageVersion = kept.version;
    pageLength = kept.length;
    // This command's limit may be smaller than that of the command which read the page: 64 kept
    // bytes under a limit of 32 become 32, and the rest is zeroed below. pageLength still tells
    // the full length.
    keptSize = std::min(kept.size, keptLimit);
    page = kept.bytes;
    std::memset(page.data() + keptSize, 0, page.size() - keptSize);
    pageRead = true;
}

void ConfigPageCommand::traceReplyAndDataIn() {
    // Leaves before the dumps are prepared when reply tracing is off.
    if (!traceOn(TraceBit::kReply))
        return;
    // Each heading shows the address of the area dumped.
    trace(TraceBit::kReply, "Reply frame buffer (%x)\n",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(getReply())));
    traceWords(TraceBit::kReply, getReply(), 128);
    trace(TraceBit::kReply, "Data in buffer (%x)\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(getDataIn())));
    traceWords(TraceBit::kReply, getDataIn(), 128);
}

// Limits a count of entries to the whole ones that the kept bytes hold. With 44 bytes kept,
// entries from offset 8 and 12 bytes each, (44 - 8) / 12 = 3, so a count of 5 becomes 3. A partly
// kept entry is not counted.
uint16_t ConfigPageCommand::entriesInPage(uint32_t count, uint32_t firstEntry, uint32_t entrySize) const {
    if (!pageRead || entrySize == 0 || firstEntry > keptSize)
        return 0;
    return static_cast<uint16_t>(std::min<uint32_t>(count, (keptSize - firstEntry) / entrySize));
}

const uint8_t* ConfigPageCommand::pageField(uint32_t offset, uint32_t width) const {
    // Compares by subtraction because offset + width could wrap for a huge offset; the middle test
    // keeps the subtraction from going below zero. With 20 bytes kept, offset 18 is good for a
    // width of 2 but gives null for 4.
    if (!pageRead || offset > keptSize || width > keptSize - offset)
        return nullptr;
    return page.data() + offset;
}

// Outside the kept bytes, or before a page is read, the answer is 0, which a caller cannot tell
// from a stored 0.
uint8_t ConfigPageCommand::page8(uint32_t offset) const {
    const uint8_t* p = pageField(offset, 1);
    return p ? *p : 0;
}

uint16_t ConfigPageCommand::page16(uint32_t offset) const {
    // Both bytes must be kept; a field cut in half by the limit reads as 0, not as its first byte.
    const uint8_t* p = pageField(offset, 2);
    return p ? le::get16(p) : 0;
}

uint32_t ConfigPageCommand::page32(uint32_t offset) const {
    const uint8_t* p = pageField(offset, 4);
    // Decoded as little-endian: the bytes 78 56 34 12 give 0x12345678.
    return p ? le::get32(p) : 0;
}
