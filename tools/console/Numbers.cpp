#include "tools/console/Numbers.h"

#include <charconv>

namespace kelpra::tool {
namespace {

template <typename T>
std::optional<T> parseWhole(std::string_view text, int base) {
    if (text.empty())
        return std::nullopt;
    T value{};
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc() || next != end)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<int32_t> parseSigned32(std::string_view text) {
    // from_chars takes a '-' but no '+', and no blanks: exactly the strict form.
    return parseWhole<int32_t>(text, 10);
}

std::optional<uint32_t> parseUnsigned32(std::string_view text, bool allowHex) {
    if (allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return parseWhole<uint32_t>(text.substr(2), 16);
    // An unsigned from_chars refuses a '-'.
    return parseWhole<uint32_t>(text, 10);
}

}  // namespace kelpra::tool
