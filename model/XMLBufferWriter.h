// XMLBufferWriter: the XML writer that appends to a caller's heap text buffer.
//
// The caller hands in the address of its pointer to a heap buffer of at least one byte
// obtained with std::malloc. The writer empties the text, grows the buffer with
// std::realloc as it appends (geometrically, so rendering costs time linear in the
// document's size), and after every append the caller's pointer holds the current,
// zero-terminated text. The last buffer belongs to the caller, who releases it with
// std::free; destroying the writer releases nothing.
//
// Attribute values are escaped so that the document is well-formed XML 1.0 whatever text
// a device or the firmware supplies:
//   - '&' '<' '>' '"' become "&amp;" "&lt;" "&gt;" "&quot;";
//   - tab, line feed and carriage return become "&#9;" "&#10;" "&#13;", so that a parser
//     gives them back unchanged instead of folding them into blanks;
//   - every other byte below 0x20 becomes '?';
//   - in text written unchanged (the const char* and char forms), each byte of 0x80 or more
//     that is not part of a well-formed UTF-8 sequence becomes '?', and a well-formed
//     sequence of a character that XML 1.0 excludes (U+FFFE, U+FFFF) becomes one '?'.
// Text without such characters is written byte for byte.
//
// When the buffer cannot be grown the writer stops appending: the caller keeps the text
// written so far (a prefix of the document) and allocationFailed() answers true.
#pragma once

#include <cstddef>

#include "model/XMLWriter.h"

class XMLBufferWriter : public XMLWriter {
public:
    // Takes *target as the current text and writes a zero into its first byte; a null
    // *target is given a fresh one-byte buffer.
    explicit XMLBufferWriter(char** target);
    ~XMLBufferWriter() override = default;
    XMLBufferWriter(const XMLBufferWriter&) = delete;
    XMLBufferWriter& operator=(const XMLBufferWriter&) = delete;

    void addAttribute(const char* name, char value) override;
    void addAttribute(const char* name, unsigned char value) override;
    void addAttribute(const char* name, short value) override;
    void addAttribute(const char* name, unsigned short value) override;
    void addAttribute(const char* name, int value) override;
    void addAttribute(const char* name, unsigned int value) override;
    void addAttribute(const char* name, long value) override;
    void addAttribute(const char* name, unsigned long value) override;
    void addAttribute(const char* name, float value) override;
    void addAttribute(const char* name, double value) override;
    void addAttribute(const char* name, bool value) override;
    void addAttribute(const char* name, const char* value) override;
    void addAttribute(const char* name, char* value) override;

    void writeElement(RaidObject* object) override;

    // Length of the text written so far, without its terminating zero.
    std::size_t length() const { return used; }
    // Whether an append was dropped for want of memory.
    bool allocationFailed() const { return failed; }

private:
    bool reserve(std::size_t extra);
    void append(const char* text, std::size_t n);
    void append(const char* text);
    void appendEscaped(const char* text, std::size_t n);
    void openAttribute(const char* name);
    void closeAttribute() { append("\"", 1); }
    void addInteger(const char* name, int value);
    void addDecimal(const char* name, double value);

    char** target;
    char* text;
    std::size_t used = 0;
    std::size_t capacity = 1;
    bool failed = false;
};
