// Strict number parsing for the command line: the digits and nothing else, no blanks, no
// sign where none belongs, and no value that does not fit 32 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelpra::tool {

// Decimal, with an optional leading '-'.
std::optional<int32_t> parseSigned32(std::string_view text);

// Decimal, or hexadecimal after "0x" / "0X" when `allowHex`.
std::optional<uint32_t> parseUnsigned32(std::string_view text, bool allowHex);

}  // namespace kelpra::tool
