/*
 * Renders a configuration object and its descendants into one growing heap text. writeElement
 * frames an element and has the object write its own attributes, each made of openAttribute, a
 * value and closeAttribute, or written by addInteger in one step. Appended bytes go in only after
 * reserve has made room, and reserve publishes a moved buffer through target. The failed flag is
 * never reset, so after one failure later appends are dropped and the text stays a prefix of the
 * document.
 */
#include "model/XMLBufferWriter.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/Utf8.h"
#include "model/RaidObject.h"

namespace {

constexpr std::size_t kFirstCapacity = 256;

// Bytes written as they stand: printable ASCII other than the four markup characters.
constexpr std::array<bool, 256> makePlainTable() {
    std::array<bool, 256> plain{};
    // The range takes in 0x7F, which XML 1.0 permits. Bytes from 0x80 up stay false and go to the
    // UTF-8 check in appendEscaped.
    for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = true;
    plain['&'] = plain['<'] = plain['>'] = plain['"'] = false;
    return plain;
}
constexpr std::array<bool, 256> kPlain = makePlainTable();

// What replaces one ASCII byte that is not plain.
const char* asciiReplacement(unsigned char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\t':
            return "&#9;";
        case '\n':
            return "&#10;";
        case '\r':
            return "&#13;";
        default:
            // The other control bytes have no legal form in XML 1.0, not even as a character
            // reference, so they can only be replaced.
            return "?";
    }
}

// U+FFFE and U+FFFF are well-formed UTF-8 but no XML 1.0 character.
bool isExcludedCharacter(const unsigned char* s, std::size_t length) {
    // In UTF-8 the two are EF BF BE and EF BF BF.
    return length == 3 && s[0] == 0xEF && s[1] == 0xBF && (s[2] == 0xBE || s[2] == 0xBF);
}

}  // namespace

XMLBufferWriter::XMLBufferWriter(char** targetPointer) : target(targetPointer), text(*targetPointer) {
    if (text == nullptr) {
        // Must come from malloc: reserve passes this block to realloc and the caller releases it
        // with free.
        text = static_cast<char*>(std::malloc(1));
        *target = text;
        if (text == nullptr) {
            failed = true;
            return;
        }
    }
    // Only this byte is presumed to exist. capacity starts at 1 whatever the caller's block really
    // holds, so the first text appended reallocates.
    text[0] = '\0';
}

bool XMLBufferWriter::reserve(std::size_t extra) {
    if (failed)
        return false;
    // The 1 is the terminating zero: with 250 bytes used and 10 extra, 261 are needed.
    const std::size_t needed = used + extra + 1;
    if (needed <= capacity)
        return true;
    // Doubling turns 256 into 512 when 261 are needed; a single addition too big for the doubled
    // size gets exactly what it needs.
    std::size_t grown = capacity < kFirstCapacity ? kFirstCapacity : capacity * 2;
    if (grown < needed)
        grown = needed;
    // Kept in a separate pointer because a failed realloc leaves the old block valid: text and
    // *target still point to it, and the caller can still free it.
    char* bigger = static_cast<char*>(std::realloc(text, grown));
    if (bigger == nullptr) {
        failed = true;
        return false;
    }
    text = bigger;
    capacity = grown;
    *target = text;
    return true;
}

void XMLBufferWriter::append(const char* s, std::size_t n) {
    if (!reserve(n))
        return;
    std::memcpy(text + used, s, n);
    used += n;
    text[used] = '\0';
}

void XMLBufferWriter::append(const char* s) { append(s, std::strlen(s)); }

void XMLBufferWriter::appendEscaped(const char* s, std::size_t n) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(s);
    std::size_t i = 0;
    while (i < n) {
        // Plain bytes are appended as one run, and only the byte that stops the run is looked at
        // singly: a<b gives the run a, then the replacement for the markup character, then the run
        // b.
        std::size_t run = i;
        while (run < n && kPlain[bytes[run]]) ++run;
        if (run > i)
            append(s + i, run - i);
        if (run == n)
            return;
        i = run;
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            append(asciiReplacement(c));
            ++i;
            continue;
        }
        const std::size_t length = utf8::sequenceLength(bytes + i, n - i);
        // No well-formed sequence starts here. Only one byte is consumed, so a good character
        // right after a bad byte is kept.
        if (length == 0) {
            append("?", 1);
            ++i;
            continue;
        }
        if (isExcludedCharacter(bytes + i, length))
            append("?", 1);
        else
            append(s + i, length);
        i += length;
    }
}

void XMLBufferWriter::openAttribute(const char* name) {
    const std::size_t n = std::strlen(name);
    // The 4 counts the blank before the name and the blank, '=' and quote after it.
    if (!reserve(n + 4))
        return;
    char* out = text + used;
    *out++ = ' ';
    std::memcpy(out, name, n);
    out += n;
    std::memcpy(out, " =\"", 3);
    used += n + 4;
    text[used] = '\0';
}

// The most frequent attribute, written with one reservation.
void XMLBufferWriter::addInteger(const char* name, int value) {
    // Room for the longest 32-bit value, -2147483648, which takes 11 characters; to_chars adds no
    // zero.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<std::size_t>(result.ptr - digits);
    const std::size_t n = std::strlen(name);
    // The 5 is openAttribute's 4 plus the closing quote. Name "size" with value 120 takes 4 + 3 +
    // 5 = 12 bytes.
    if (!reserve(n + length + 5))
        return;
    char* out = text + used;
    *out++ = ' ';
    std::memcpy(out, name, n);
    out += n;
    std::memcpy(out, " =\"", 3);
    out += 3;
    std::memcpy(out, digits, length);
    out += length;
    *out++ = '"';
    *out = '\0';
    used = static_cast<std::size_t>(out - text);
}

// "%f" can run to hundreds of digits, so the value is sized first and printed straight
// into the buffer.
void XMLBufferWriter::addDecimal(const char* name, double value) {
    openAttribute(name);
    const int length = std::snprintf(nullptr, 0, "%f", value);
    if (length > 0 && reserve(static_cast<std::size_t>(length))) {
        // The size passed includes the terminating zero, for which reserve leaves a byte beyond
        // the length asked for.
        std::snprintf(text + used, static_cast<std::size_t>(length) + 1, "%f", value);
        used += static_cast<std::size_t>(length);
        *target = text;
    }
    closeAttribute();
}

void XMLBufferWriter::addAttribute(const char* name, char value) {
    openAttribute(name);
    // A single byte is the whole text here: 'A' stands, while 0 or a byte from 0x80 up becomes
    // '?', since a lone high byte is no complete UTF-8 sequence.
    appendEscaped(&value, 1);
    closeAttribute();
}

// Treated as a character, not a number: 65 is written as "A".
void XMLBufferWriter::addAttribute(const char* name, unsigned char value) {
    addAttribute(name, static_cast<char>(value));
}

void XMLBufferWriter::addAttribute(const char* name, short value) { addInteger(name, value); }
void XMLBufferWriter::addAttribute(const char* name, unsigned short value) { addInteger(name, value); }
void XMLBufferWriter::addAttribute(const char* name, int value) { addInteger(name, value); }

// Wider and unsigned integers print as the signed value of their low 32 bits.
void XMLBufferWriter::addAttribute(const char* name, unsigned int value) {
    addInteger(name, static_cast<int32_t>(static_cast<uint32_t>(value)));
}
void XMLBufferWriter::addAttribute(const char* name, long value) {
    // Where long has 64 bits, 4294967297 prints as 1.
    addInteger(name, static_cast<int32_t>(static_cast<uint32_t>(value)));
}
void XMLBufferWriter::addAttribute(const char* name, unsigned long value) {
    addInteger(name, static_cast<int32_t>(static_cast<uint32_t>(value)));
}

void XMLBufferWriter::addAttribute(const char* name, float value) { addDecimal(name, value); }
void XMLBufferWriter::addAttribute(const char* name, double value) { addDecimal(name, value); }

void XMLBufferWriter::addAttribute(const char* name, bool value) {
    // The byte itself decides, so a flag byte holding 2 reads "false".
    unsigned char byte = 0;
    // Copying the byte avoids evaluating a bool that holds neither 0 nor 1, which the language
    // leaves undefined.
    std::memcpy(&byte, &value, 1);
    openAttribute(name);
    if (byte == 1)
        append("true", 4);
    else
        append("false", 5);
    closeAttribute();
}

void XMLBufferWriter::addAttribute(const char* name, const char* value) {
    // A null value still yields the attribute, with an empty text between the quotes.
    openAttribute(name);
    if (value != nullptr)
        appendEscaped(value, std::strlen(value));
    closeAttribute();
}

void XMLBufferWriter::addAttribute(const char* name, char* value) {
    std::size_t n = 0;
    if (value != nullptr) {
        // Masking must precede escaping, because it can create markup: 0xA6 becomes '&'. Each byte
        // is tested before it is masked, so the loop runs to the original end even past a 0x80
        // turned into zero.
        for (char* p = value; *p != '\0'; ++p) *p = static_cast<char>(*p & 0x7F);
        // A byte 0x80 has become a zero that now ends the stored text; the document shows
        // the text as it now reads.
        n = std::strlen(value);
    }
    openAttribute(name);
    appendEscaped(value, n);
    closeAttribute();
}

void XMLBufferWriter::writeElement(RaidObject* object) {
    if (object == nullptr)
        return;
    const char* element = object->getElementName();
    append("<", 1);
    append(element);
    // The start tag is still open at this point; it is closed below, once it is known whether
    // children follow.
    object->writeAttributes(*this);
    const int count = object->getChildCount();
    if (count == 0) {
        append("/>\n", 3);
        return;
    }
    append(">\n", 2);
    // Through the virtual operation, so that a derived writer renders the children too.
    for (int i = 0; i < count; ++i) writeElement(object->getChild(i));
    append("</", 2);
    append(element);
    append(">\n", 2);
}
