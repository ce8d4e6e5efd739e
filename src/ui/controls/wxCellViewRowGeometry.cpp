/*
 * Turns row heights into two running sums, one of full heights and one of heights less the shared
 * border pixel, and answers position queries from them. Rebuild must run again whenever a height,
 * the row count or the header changes, since the queries read only these stored sums. The searches
 * skip the leading 0, so an iterator's offset is directly a row index.
 */
#include "ui/controls/wxCellViewRowGeometry.h"

#include <algorithm>

void wxCellViewRowGeometry::Rebuild(int headerHeight, unsigned rowCount,
                                    const std::function<int(unsigned)>& heightOf) {
    m_headerHeight = headerHeight;
    m_heights.resize(rowCount);
    m_fullSums.assign(rowCount + 1, 0);
    m_overlapSums.assign(rowCount + 1, 0);
    for (unsigned r = 0; r < rowCount; ++r) {
        // A height of 1 adds 0 to the overlap sum, so that sum may repeat but never falls.
        const int height = std::max(heightOf(r), 1);
        m_heights[r] = height;
        m_fullSums[r + 1] = m_fullSums[r] + height;
        m_overlapSums[r + 1] = m_overlapSums[r] + (height - 1);
    }
}

std::int64_t wxCellViewRowGeometry::GetRowTop(unsigned row) const {
    const unsigned r = std::min<unsigned>(row, GetRowCount());
    return m_headerHeight + 1 + m_overlapSums[r];
}

int wxCellViewRowGeometry::HitTestRow(std::int64_t y) const {
    // Row r's hit area ends (exclusive) at header + overlap sum of rows 0..r.
    const auto end = std::upper_bound(m_overlapSums.begin() + 1, m_overlapSums.end(), y - m_headerHeight);
    // With header 20 and two rows of 10, the ends are 9 and 18: y 28 gives row 0, y 29 row 1, y 38
    // gives -1.
    if (end == m_overlapSums.end()) {
        return -1;
    }
    return static_cast<int>(end - (m_overlapSums.begin() + 1));
}

unsigned wxCellViewRowGeometry::FirstRowBelow(std::int64_t y) const {
    // top(r) + height(r) = header + 2 + overlap sum of rows 0..r.
    const auto it = std::upper_bound(m_overlapSums.begin() + 1, m_overlapSums.end(), y - m_headerHeight - 2);
    return static_cast<unsigned>(it - (m_overlapSums.begin() + 1));
}

int wxCellViewRowGeometry::FirstRowFilling(std::int64_t y) const {
    if (m_heights.empty()) {
        return -1;
    }
    // Here y excludes the header.
    const auto it = std::lower_bound(m_fullSums.begin() + 1, m_fullSums.end(), y);
    if (it == m_fullSums.end()) {
        return static_cast<int>(m_heights.size()) - 1;
    }
    return static_cast<int>(it - (m_fullSums.begin() + 1));
}

unsigned wxCellViewRowGeometry::CountTopsAbove(std::int64_t y) const {
    // Tops are header + full sum of the rows before; count those below y.
    const auto it = std::lower_bound(m_fullSums.begin(), m_fullSums.end() - 1, y - m_headerHeight);
    return static_cast<unsigned>(it - m_fullSums.begin());
}
