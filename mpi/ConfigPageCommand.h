// ConfigPageCommand: the configuration-page exchange shared by every page command: a page
// header request, then a page read (or write) with the header's PageVersion and PageLength.
//
// The page read is kept as a copy inside the object, cut to what the reply actually carries:
// the PageLength words its reply states, within the data-in area of the buffer and within the
// class's own limit.
// Field readers answer 0 (entries null) for anything outside the kept bytes, so counts handed
// back by the firmware never lead a reader past the page.
#pragma once

#include <array>
#include <cstdint>

#include "mpi/Win32MPICommand.h"

class ConfigPageCommand : public Win32MPICommand {
public:
    // Bytes of data the controller can return in the 1024-byte buffer.
    static constexpr uint32_t kDataInCapacity = 1024 - 92;

    uint16_t getRequestLength() const override;

    // PageVersion (of the last header reply) and PageLength (words: of the last header reply,
    // then of the last page read) of the page; 0 before a header reply.
    uint32_t getPageVersion() const { return pageVersion; }
    uint32_t getPageLength() const { return pageLength; }

    // A page read as a command keeps it, for another command of the same operation to use in
    // place of reading it again.
    struct KeptPage {
        Ret result;
        uint32_t version = 0;
        uint32_t length = 0;
        uint32_t size = 0;
        std::array<uint8_t, kDataInCapacity> bytes{};
    };

protected:
    // keptLimit: the most bytes of the page the class keeps.
    ConfigPageCommand(int adapterID, uint8_t pageType, uint8_t pageNumber, uint32_t pageAddress,
                      uint32_t keptLimit = kDataInCapacity);

    struct HeaderTrace {
        const char* inputHeading = nullptr;  // dump of the request, 0x0100; none when null
        uint32_t inputLength = 0;
        const char* replyHeading = nullptr;  // dump of the reply after the header lines, 0x0200
        uint32_t replyLength = 0;
        bool resultIsReturnCode = false;  // "Result of header retrieval" shows iReturnCode
    };

    struct ReadTrace {
        const char* inputHeading = "Input buffer\n";  // dump of the request, 0x0100
        uint32_t inputLength = 128;
        const char* resultName = "page retrieval";  // "Result of %s = %d"
    };

    // Page header request; keeps PageVersion and PageLength when it succeeds.
    bool requestHeader(const HeaderTrace& traceLines);
    // Page read with the kept header; keeps the page when it succeeds.
    bool readPage(uint8_t action, const ReadTrace& traceLines);
    // Page write of `size` bytes (header included) with PageLength `frameLength` in the frame.
    bool writePage(uint8_t action, uint32_t frameLength, const uint8_t* data, uint32_t size, const char* heading);

    // Under 0x0200: the reply frame and the data-in area, 128 bytes each, with their headings.
    void traceReplyAndDataIn();

    // The page's own header then the exchange.
    bool readHeaderAndPage(const HeaderTrace& header, uint8_t action, const ReadTrace& read) {
        return requestHeader(header) && readPage(action, read);
    }

    // The current page as this operation read it before (the page of the same type, number and
    // address of this controller, mpi/OperationScope.h), else read now and kept for the rest
    // of the operation. Only for pages that nothing but a change of the RAID configuration
    // changes.
    enum class PageSource { kFailed, kRead, kKept };
    PageSource readCurrentOnce(const HeaderTrace& header, const ReadTrace& read);

    bool hasPage() const { return pageRead; }
    const uint8_t* pageData() const { return page.data(); }
    uint32_t pageSize() const { return keptSize; }
    // Entries of a counted list that the kept page really carries: the `count` the page
    // states, cut to the whole entries of `entrySize` bytes from `firstEntry` that lie within
    // the kept page. A count handed back by the firmware is never trusted alone: an entry past
    // the page would read as zeros, indistinguishable from one naming bus 0 and target 0.
    uint16_t entriesInPage(uint32_t count, uint32_t firstEntry, uint32_t entrySize) const;
    // A field of `width` bytes at `offset` of the kept page, or null when it lies outside.
    const uint8_t* pageField(uint32_t offset, uint32_t width) const;
    uint8_t page8(uint32_t offset) const;
    uint16_t page16(uint32_t offset) const;
    uint32_t page32(uint32_t offset) const;

    // "page address 0x..." of a page of one volume, disk or bus; the controller for the rest.
    std::string objectName() const override;
    // "IOC page 3 header", "RAID volume page 0 read", ...
    std::string requestName() const override;

private:
    // "IOC page 3", "RAID volume page 0".
    std::string pageName() const;
    // The page as read (hasPage() must be true), and a command made from such a page: it
    // answers as the command that read it did.
    KeptPage keptPage() const;
    void useKeptPage(const KeptPage& kept);
    void buildFrame(uint8_t action, uint32_t context, uint32_t version, uint32_t length);

    uint8_t pageType;
    uint8_t pageNumber;
    uint32_t pageAddress;
    uint32_t keptLimit;
    uint32_t pageVersion = 0;
    uint32_t pageLength = 0;
    bool pageRead = false;
    uint32_t keptSize = 0;
    std::array<uint8_t, kDataInCapacity> page{};
};
