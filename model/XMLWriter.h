// XMLWriter: renders configuration objects as XML elements. Each object writes its own
// attributes through addAttribute (one call per attribute, in the class's fixed order);
// writeElement frames them and recurses into the children.
#pragma once

class RaidObject;

class XMLWriter {
public:
    virtual ~XMLWriter() = default;

    // Every attribute is written as a blank, the name, a blank, '=' and the value in
    // double quotes. Integers print as the signed decimal of their 32-bit value, so an
    // unsigned 4294967295 prints "-1".
    virtual void addAttribute(const char* name, char value) = 0;
    virtual void addAttribute(const char* name, unsigned char value) = 0;
    virtual void addAttribute(const char* name, short value) = 0;
    virtual void addAttribute(const char* name, unsigned short value) = 0;
    virtual void addAttribute(const char* name, int value) = 0;
    virtual void addAttribute(const char* name, unsigned int value) = 0;
    virtual void addAttribute(const char* name, long value) = 0;
    virtual void addAttribute(const char* name, unsigned long value) = 0;
    virtual void addAttribute(const char* name, float value) = 0;
    virtual void addAttribute(const char* name, double value) = 0;
    // "true" only when the value's byte is exactly 1, else "false".
    virtual void addAttribute(const char* name, bool value) = 0;
    // The text as it stands.
    virtual void addAttribute(const char* name, const char* value) = 0;
    // The 7-bit form: clears the top bit of every byte of the text, in place (the
    // caller's text changes), and writes the result.
    virtual void addAttribute(const char* name, char* value) = 0;

    // Renders the object and all its descendants.
    virtual void writeElement(RaidObject* object) = 0;
};
