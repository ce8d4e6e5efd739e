// Row positions of the cell view, without a display: every lookup is compared with the plain walk
// over the rows that it replaces, for rows of mixed heights and at every y around them.
#include "ui/controls/wxCellViewRowGeometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The reference for the lookups: it holds the header height and the row heights and answers each
// question by adding up rows from the start. Its methods do not all treat the shared border line
// alike, and the geometry class has to match each of them.
struct Walk {
    int header;
    std::vector<int> heights;

    std::int64_t top(unsigned row) const {
        std::int64_t top = header + 1;
        for (unsigned r = 0; r < row; ++r) {
            top += heights[r] - 1;
        }
        return top;
    }
    int hit(std::int64_t y) const {
        // Starts at the header and not one line below it, so a row is hit from the line above its
        // painted top. With header 20 and rows of 18 the areas end before 37 and 54. A y inside
        // the header still gives row 0.
        std::int64_t bottom = header;
        for (unsigned r = 0; r < heights.size(); ++r) {
            bottom += heights[r] - 1;
            if (y < bottom) {
                return static_cast<int>(r);
            }
        }
        return -1;
    }
    unsigned firstBelow(std::int64_t y) const {
        std::int64_t top = header + 1;
        unsigned r = 0;
        for (; r < heights.size(); ++r) {
            // Tests the full painted height, shared line included: with header 20 and rows of 18,
            // y 38 still gives row 0 and y 39 gives row 1. If no row reaches below y, the result
            // is the row count.
            if (top + heights[r] > y) {
                break;
            }
            top += heights[r] - 1;
        }
        return r;
    }
    int firstFilling(std::int64_t y) const {
        std::int64_t sum = 0;
        for (unsigned r = 0; r < heights.size(); ++r) {
            // Full heights are added without taking off shared lines: for two rows of 18, y 18
            // gives row 0 and y 19 gives row 1. A larger y gives the last row, and an empty list
            // gives -1.
            sum += heights[r];
            if (sum >= y) {
                return static_cast<int>(r);
            }
        }
        return static_cast<int>(heights.size()) - 1;
    }
    unsigned topsAbove(std::int64_t y) const {
        unsigned count = 0;
        std::int64_t top = header;
        // These tops start at the header and advance by full heights: 20, 38, 56 for rows of 18.
        // The comparison is strict, so y 20 counts none and y 21 counts one.
        for (unsigned r = 0; r < heights.size() && top < y; ++r) {
            ++count;
            top += heights[r];
        }
        return count;
    }
};

wxCellViewRowGeometry build(const Walk& w) {
    wxCellViewRowGeometry g;
    g.Rebuild(w.header, static_cast<unsigned>(w.heights.size()), [&](unsigned r) { return w.heights[r]; });
    return g;
}

struct Layout {
    const char* name;
    Walk walk;
};

const Layout kLayouts[] = {
    {"one row", {20, {18}}},
    {"equal rows", {20, {18, 18, 18, 18}}},
    {"mixed heights", {17, {18, 30, 2, 18, 45, 19}}},
    {"rows of two pixels share everything but one line", {10, {2, 2, 2}}},
    {"no header", {0, {5, 9, 5}}},
};

TEST(CellViewRowGeometry, LookupsMatchTheWalkOverTheRows) {
    for (const auto& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const Walk& w = layout.walk;
        const wxCellViewRowGeometry g = build(w);
        ASSERT_EQ(g.GetRowCount(), w.heights.size());
        std::int64_t total = 0;
        for (unsigned r = 0; r < w.heights.size(); ++r) {
            EXPECT_EQ(g.GetRowTop(r), w.top(r)) << "row " << r;
            EXPECT_EQ(g.GetRowHeight(r), w.heights[r]);
            total += w.heights[r];
        }
        EXPECT_EQ(g.GetTotalHeight(), total);
        // The total counts shared lines twice, so the range runs past the last row: for four rows
        // of 18 under header 20 it ends at 95, while the last hit area ends before 88.
        for (std::int64_t y = -3; y <= w.header + total + 3; ++y) {
            SCOPED_TRACE("y " + std::to_string(y));
            EXPECT_EQ(g.HitTestRow(y), w.hit(y));
            EXPECT_EQ(g.FirstRowBelow(y), w.firstBelow(y));
            EXPECT_EQ(g.FirstRowFilling(y), w.firstFilling(y));
            EXPECT_EQ(g.CountTopsAbove(y), w.topsAbove(y));
        }
    }
}

TEST(CellViewRowGeometry, BorderLinesBelongToTheLowerRow) {
    // Header 20, rows of 18: row 0 is hit from y 20 to 36, row 1 from 37, the last ends at 71.
    const wxCellViewRowGeometry g = build({20, {18, 18, 18}});
    struct Case {
        const char* name;
        int y;
        int row;
    } cases[] = {{"inside the header", 5, 0},          {"first line of row 0", 20, 0},
                 {"last line of row 0", 36, 0},        {"line shared by rows 0 and 1", 37, 1},
                 {"last line of the last row", 70, 2}, {"below the last row", 71, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g.HitTestRow(c.y), c.row);
    }
    EXPECT_EQ(g.GetRowTop(0), 21);
    EXPECT_EQ(g.GetRowTop(1), 38);
    // The row count itself is a valid index here: 21 + 3 * 17 = 72.
    EXPECT_EQ(g.GetRowTop(3), 72) << "where a fourth row would start";
}

TEST(CellViewRowGeometry, EmptyAndDegenerateRows) {
    // Lookups have to work on an object that was never rebuilt.
    wxCellViewRowGeometry empty;
    EXPECT_EQ(empty.GetRowCount(), 0u);
    EXPECT_EQ(empty.HitTestRow(0), -1);
    EXPECT_EQ(empty.FirstRowBelow(100), 0u);
    EXPECT_EQ(empty.FirstRowFilling(1), -1);
    EXPECT_EQ(empty.CountTopsAbove(1000), 0u);
    EXPECT_EQ(empty.GetTotalHeight(), 0);

    // A data source answering 0 or less must not make the positions run backwards.
    const std::vector<int> answered{0, -5, 10};
    wxCellViewRowGeometry g;
    g.Rebuild(4, 3, [&](unsigned r) { return answered[r]; });
    EXPECT_EQ(g.GetRowHeight(0), 1);
    EXPECT_EQ(g.GetRowHeight(1), 1);
    EXPECT_EQ(g.GetTotalHeight(), 12);
    // Heights 0 and -5 are raised to 1, and a row of height 1 advances by nothing. Rows 0 and 1
    // therefore have empty hit areas, and row 2 takes y 4 up to 12.
    EXPECT_EQ(g.HitTestRow(4), 2);
    EXPECT_EQ(g.HitTestRow(13), -1);
}

TEST(CellViewRowGeometry, RebuildReadsEachHeightOnceAndReplacesTheOldRows) {
    std::vector<unsigned> reads;
    wxCellViewRowGeometry g;
    g.Rebuild(20, 4, [&](unsigned r) {
        reads.push_back(r);
        return 18;
    });
    EXPECT_EQ(reads, (std::vector<unsigned>{0, 1, 2, 3}));
    g.Rebuild(20, 1, [](unsigned) { return 40; });
    EXPECT_EQ(g.GetRowCount(), 1u);
    EXPECT_EQ(g.GetTotalHeight(), 40);
    EXPECT_EQ(g.HitTestRow(58), 0);
    // The new single row ends at 20 + 40 - 1 = 59; nothing of the four earlier rows is left.
    EXPECT_EQ(g.HitTestRow(59), -1);
}

TEST(CellViewRowGeometry, FiveThousandRowsAreFoundByPosition) {
    Walk w{22, {}};
    for (int r = 0; r < 5000; ++r) {
        w.heights.push_back(18 + (r % 7 == 0 ? 6 : 0));
    }
    const wxCellViewRowGeometry g = build(w);
    // The two ends, their neighbours and the middle: rows 0, 2499 and 4998 are multiples of 7 and
    // 24 high, rows 1 and 4999 are 18 high.
    for (unsigned r : {0u, 1u, 2499u, 4998u, 4999u}) {
        SCOPED_TRACE("row " + std::to_string(r));
        const std::int64_t top = g.GetRowTop(r);
        EXPECT_EQ(top, w.top(r));
        // The hit area starts on the shared line above the painted top and ends above the next.
        EXPECT_EQ(g.HitTestRow(top - 1), static_cast<int>(r));
        // The last hit line and the one after it. Row 1 has its top at 46 and height 18, so y 61
        // is still row 1 and y 62 is row 2.
        EXPECT_EQ(g.HitTestRow(top + g.GetRowHeight(r) - 3), static_cast<int>(r));
        EXPECT_EQ(g.HitTestRow(top + g.GetRowHeight(r) - 2), r == 4999 ? -1 : static_cast<int>(r) + 1);
        // The row before still reaches one line into this row's top.
        EXPECT_EQ(g.FirstRowBelow(top + 1), r);
        EXPECT_EQ(g.FirstRowBelow(top + 1), w.firstBelow(top + 1));
    }
}

} // namespace
