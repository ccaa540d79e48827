/*
 * Rendering takes two passes: one over the header and the rows to find each column's width, and
 * one that writes every line padded to those widths.
 */
#include "tools/view/Table.h"

#include <algorithm>

namespace kelpra::tool {
namespace {

// Skips UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long, counts as 1.
size_t displayWidth(const std::string& text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void appendRow(std::string& out, const std::vector<std::string>& row, const std::vector<size_t>& widths) {
    std::string line;
    for (size_t i = 0; i < widths.size(); ++i) {
        const std::string cell = i < row.size() ? row[i] : "";
        line += cell;
        // In a column 5 wide, "ok" is followed by 5 - 2 + 2 = 5 blanks; the unsigned subtraction
        // relies on render having measured this cell.
        if (i + 1 < widths.size())
            line.append(widths[i] - displayWidth(cell) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + '\n';
}

}  // namespace

std::string Table::render() const {
    std::vector<size_t> widths(headers_.size(), 0);
    for (size_t i = 0; i < headers_.size(); ++i) widths[i] = displayWidth(headers_[i]);
    for (const auto& row : rows_) {
        // Cells beyond the last header are neither measured nor written.
        for (size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
    }
    std::string out;
    appendRow(out, headers_, widths);
    for (const auto& row : rows_) appendRow(out, row, widths);
    return out;
}

}  // namespace kelpra::tool
