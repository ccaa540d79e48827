// A logical drive's size as the command line writes it: a number with an optional unit, or
// "max". The library takes whole megabytes of 2^20 bytes (MiB), 2048 sectors each, and puts
// the size's sector count in a 32-bit field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelpra::tool {

// The largest size whose sector count fits 32 bits: 2^32 sectors of 512 bytes, 2 TiB.
constexpr uint64_t kLargestSizeMiB = (uint64_t{1} << 32) / 2048;

struct SizeRequest {
    bool max = false;   // "max": as large as the members allow
    uint64_t mib = 0;   // otherwise the size in MiB, rounded down to whole MiB
};

// "1000" (MiB), "1000MiB", "500MB" (10^6 bytes), "36.5GB" (10^9), "34GiB" (2^30), "1TB", "1TiB"
// (units in any case, a blank before the unit allowed) or "max". Nothing, with the reason in
// `error`, for anything else, for a size below 1 MiB and for one past kLargestSizeMiB.
std::optional<SizeRequest> parseSize(std::string_view text, std::string& error);

}  // namespace kelpra::tool
