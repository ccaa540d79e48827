// The copy that a configuration object keeps of a text handed to its constructor.
#pragma once

#include <string>

// A null text, which no caller should pass, is kept as the empty text.
inline std::string ownedText(const char* text) { return text != nullptr ? std::string(text) : std::string(); }
