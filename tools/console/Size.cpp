#include "tools/console/Size.h"

#include <cctype>

namespace kelpra::tool {
namespace {

struct Unit {
    const char* name;  // lower case
    uint64_t bytes;
};

constexpr uint64_t kMiB = uint64_t{1} << 20;

constexpr Unit kUnits[] = {
    {"", kMiB},           {"mib", kMiB},
    {"mb", 1000000},      {"gb", 1000000000},          {"tb", 1000000000000},
    {"gib", kMiB << 10},  {"tib", kMiB << 20},
};

std::string lower(std::string_view text) {
    std::string out;
    for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<SizeRequest> parseSize(std::string_view text, std::string& error) {
    const std::string quoted = "'" + std::string(text) + "'";
    if (lower(text) == "max")
        return SizeRequest{true, 0};
    // Digits, an optional fraction, then the unit.
    size_t at = 0;
    uint64_t whole = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        // Saturating: a number this long is refused below as too large.
        whole = whole > (uint64_t{1} << 40) ? whole : whole * 10 + static_cast<uint64_t>(text[at] - '0');
        ++at;
    }
    const size_t digits = at;
    uint64_t fraction = 0, scale = 1;
    if (at < text.size() && text[at] == '.') {
        ++at;
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            if (scale < 1000000) {  // digits past the sixth change no whole MiB worth keeping
                fraction = fraction * 10 + static_cast<uint64_t>(text[at] - '0');
                scale *= 10;
            }
        }
    }
    if (at < text.size() && text[at] == ' ')
        ++at;
    const std::string unit = lower(text.substr(at));
    const Unit* found = nullptr;
    for (const Unit& u : kUnits) {
        if (unit == u.name)
            found = &u;
    }
    if (digits == 0 || !found || (unit.empty() && scale != 1)) {
        error = quoted + " is not a size: a whole number of MiB, a number with a unit (MB, GB, TB, MiB, GiB, TiB) "
                         "or max";
        return std::nullopt;
    }
    // Whole bytes, then whole MiB, rounded down, in 64 bits: a whole part past the largest
    // size is refused first, and the fraction (below 10^6) is scaled by the unit in two parts.
    const auto tooLarge = [&] {
        error = quoted + " is larger than a logical drive can be: its sector count must fit the 32 bits that hold "
                         "it (at most " + std::to_string(kLargestSizeMiB) + " MiB, 2 TiB)";
        return std::nullopt;
    };
    if (whole > (kLargestSizeMiB + 1) * kMiB / found->bytes)
        return tooLarge();
    const uint64_t bytes = whole * found->bytes + fraction * (found->bytes / scale) +
                           fraction * (found->bytes % scale) / scale;
    const uint64_t mib = bytes / kMiB;
    if (mib == 0) {
        error = quoted + " is less than 1 MiB, the smallest size a logical drive can have";
        return std::nullopt;
    }
    if (mib > kLargestSizeMiB)
        return tooLarge();
    return SizeRequest{false, mib};
}

}  // namespace kelpra::tool
