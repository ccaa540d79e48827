// Aligned text tables: a header row and rows of cells, columns padded to their widest cell,
// two blanks apart, no blanks at the end of a line.
#pragma once

#include <string>
#include <vector>

namespace kelpra::tool {

class Table {
public:
    explicit Table(std::vector<std::string> headers) : headers_(std::move(headers)) {}

    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    bool empty() const { return rows_.empty(); }

    // Every row as a line ending in '\n', the header first. Widths count UTF-8 characters,
    // so that a device text outside ASCII does not shift the columns after it.
    std::string render() const;

private:
    std::vector<std::string> headers_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace kelpra::tool
