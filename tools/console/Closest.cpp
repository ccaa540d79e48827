/*
 * Picks a suggestion for a mistyped name in two passes: the first name that the text begins,
 * otherwise the name with the smallest edit distance within a limit.
 */
#include "tools/console/Closest.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace kelpra::tool {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Keeps a single row of the distance table: before row[j] is overwritten it holds the value from
// above, and `diagonal` holds the one above and to the left.
size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::optional<std::string> closestName(std::string_view text, const std::vector<std::string>& names,
                                       bool anyDistance) {
    if (text.empty())
        return std::nullopt;
    for (const std::string& name : names) {
        if (name.size() > text.size() && std::string_view(name).substr(0, text.size()) == text)
            return name;
    }
    // Two edits are allowed up to 8 characters, 4 at 12. SIZE_MAX - 1 leaves room for the + 1
    // below, which would otherwise wrap to 0 and reject every name.
    const size_t allowed = anyDistance ? SIZE_MAX - 1 : std::max<size_t>(2, text.size() / 3);
    std::optional<std::string> best;
    size_t bestDistance = allowed + 1;
    for (const std::string& name : names) {
        const size_t distance = editDistance(text, name);
        // Strictly less, so the earlier name wins a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = name;
        }
    }
    return best;
}

}  // namespace kelpra::tool
