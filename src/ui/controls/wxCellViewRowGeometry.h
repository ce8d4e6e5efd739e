#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Vertical positions of the rows of a cell view, in content pixels. Painted rows overlap by one
// pixel (neighbours share their border line); the scroll ranges count full row heights. Both
// running sums are kept, so every lookup by y is a binary search and every top is one read.
class wxCellViewRowGeometry {
public:
    // Reads every row's height once. Heights below 1 count as 1, which keeps the positions
    // increasing (and the searches valid) for any data source.
    void Rebuild(int headerHeight, unsigned rowCount, const std::function<int(unsigned)>& heightOf);
    void Clear() { Rebuild(0, 0, {}); }

    unsigned GetRowCount() const { return static_cast<unsigned>(m_heights.size()); }
    int GetHeaderHeight() const { return m_headerHeight; }
    // 0 out of range.
    int GetRowHeight(unsigned row) const { return row < m_heights.size() ? m_heights[row] : 0; }
    // Sum of all full row heights (without the header).
    std::int64_t GetTotalHeight() const { return m_fullSums.back(); }

    // Top of the painted row: one pixel below the header, each earlier row adding its height - 1.
    // For row == GetRowCount() it is where a further row would start.
    std::int64_t GetRowTop(unsigned row) const;
    // The row whose hit area (from the previous row's bottom border to above its own) holds y, or
    // -1 below the last row. Hit areas start at the header's height.
    int HitTestRow(std::int64_t y) const;
    // First row that reaches below y (top + height > y): rows before it are wholly above y.
    // GetRowCount() when none does.
    unsigned FirstRowBelow(std::int64_t y) const;
    // First row r whose full heights 0..r add up to y or more; the last row when none does,
    // -1 without rows.
    int FirstRowFilling(std::int64_t y) const;
    // Number of rows whose top, counted with full heights from the header, lies above y.
    unsigned CountTopsAbove(std::int64_t y) const;

private:
    int m_headerHeight = 0;
    std::vector<int> m_heights;
    // m_fullSums[r] = heights of rows 0..r-1; m_overlapSums[r] = (height - 1) of rows 0..r-1.
    std::vector<std::int64_t> m_fullSums{0};
    std::vector<std::int64_t> m_overlapSums{0};
};
