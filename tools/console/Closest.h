// The closest of some names to a mistyped one, for "did you mean" in usage errors.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelpra::tool {

// The name that `text` starts, or else the one with the fewest edits (insertions,
// deletions, substitutions, ignoring case) when that is few enough to be a typing slip;
// nothing when no name is close, unless `anyDistance` asks for the nearest however far.
std::optional<std::string> closestName(std::string_view text, const std::vector<std::string>& names,
                                       bool anyDistance = false);

}  // namespace kelpra::tool
