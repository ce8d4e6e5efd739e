/*
 * Collects rows of text cells and prints them in aligned columns; it also formats Unix times as
 * local text. add brings every row to the header's length, and print relies on that when it looks
 * up each column.
 */
#include "program/monitor/ResultTable.h"

#include "app/Logger.h"

#include <algorithm>
#include <ctime>
#include <utility>

ResultTable::ResultTable(std::vector<std::string> header) : header_(std::move(header)) {}

void ResultTable::add(std::vector<std::string> row) {
    // Short rows gain empty cells, and surplus cells are dropped.
    row.resize(header_.size());
    // A name stored before control characters were refused, or a server's
    // answer in a result's details, must not drive the terminal.
    for (std::string& cell : row) {
        cell = escapeControlCharacters(cell);
    }
    rows_.push_back(std::move(row));
}

void ResultTable::print(std::FILE* out) const {
    std::vector<std::size_t> widths(header_.size());
    for (std::size_t c = 0; c < header_.size(); ++c) {
        widths[c] = header_[c].size();
        for (const auto& row : rows_) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    const auto printRow = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) {
                // A cell of 3 characters in a column 9 wide gets 8 spaces: 6 to fill the column
                // and 2 between columns.
                line.append(widths[c] - row[c].size() + 2, ' ');
            }
        }
        // Empty last cells would leave trailing spaces. For a line of spaces alone, npos + 1 is 0
        // and everything is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        std::fprintf(out, "%s\n", line.c_str());
    };
    printRow(header_);
    for (const auto& row : rows_) {
        printRow(row);
    }
}

std::string timeText(std::int64_t unixSeconds) {
    if (unixSeconds <= 0) {
        return "-";
    }
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
