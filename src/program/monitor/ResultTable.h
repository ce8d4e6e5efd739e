#pragma once

#include "model/ProbeResult.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A plain-text table for the terminal: a header and rows, each column as wide
// as its widest cell, two spaces apart.
class ResultTable {
public:
    explicit ResultTable(std::vector<std::string> header);
    void add(std::vector<std::string> row);
    void print(std::FILE* out) const;
    bool empty() const { return rows_.empty(); }

private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

// Local "YYYY-mm-dd HH:MM:SS", or "-" for 0.
std::string timeText(std::int64_t unixSeconds);
