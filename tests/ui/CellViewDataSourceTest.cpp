/*
 * Exercises the default data source of the cell view, together with the rows and columns it holds.
 * The fixture owns the source and a frame with a real view; Fill loads a small table, attaches the
 * view and clears its counter. Tests then change the source and read back texts, widths, heights,
 * ids and order, while the view counts refreshes. Expected sizes are worked out from the fonts at
 * run time, so they hold for whichever default font the system has. Several tables of cases run in
 * sequence on one source, so the order of their entries matters.
 */
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxColumn.h"
#include "ui/controls/wxRow.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/regex.h>
#include <wx/settings.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

wxFont DefaultFont() {
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

// The bare extent of the text, without the padding the measuring helpers add, so that the tests
// can spell that padding out.
wxSize Extent(const wxString& text, const wxFont& font) {
    wxMemoryDC dc;
    dc.SetFont(font);
    return dc.GetTextExtent(text);
}

wxArrayString Cells(std::initializer_list<const char*> texts) {
    wxArrayString cells;
    for (const char* t : texts) {
        cells.Add(wxString::FromUTF8(t));
    }
    return cells;
}

// Reads a column from top to bottom, so the row order after a sort can be compared as one list.
std::vector<std::string> ColumnTexts(const wxCellViewDefaultDataSource& source, unsigned col) {
    std::vector<std::string> texts;
    for (unsigned r = 0; r < source.GetRowCount(); ++r) {
        texts.push_back(source.GetCellText(r, col).utf8_string());
    }
    return texts;
}

// A real view that counts how often the data source asks it to refresh its scroll ranges,
// which is the first half of every notification.
class CountingView : public wxCellView {
public:
    explicit CountingView(wxWindow* parent) : wxCellView(parent) {}
    // Setting the scroll bars comes back here once more for the toolkit's own sizing; only the
    // outer call is a notification.
    void AdjustScrollbars() override {
        // The outer call finds depth 0 and counts; a nested one finds 1 or more and passes
        // through. The depth falls again after the base call, so the next outer call counts too.
        if (depth_++ == 0) {
            ++notifications;
        }
        wxCellView::AdjustScrollbars();
        --depth_;
    }
    int notifications = 0;

private:
    int depth_ = 0;
};

class CellViewDataSource : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "data source", wxDefaultPosition, wxSize(400, 300));
        view_ = new CountingView(frame_);
    }
    void TearDown() override {
        // The source is a fixture member and outlives the window, so it lets go of the view first.
        // Destroy() on a frame only schedules the deletion; the idle pass carries it out before
        // the next test.
        source_.SetView(nullptr);
        frame_->Destroy();
        wxTheApp->ProcessIdle();
    }
    // Three columns (the last one numeric) and four rows, attached to the counting view.
    void Fill() {
        source_.AddColumn(wxColumn("Host", 100, AlignLeft, true));
        source_.AddColumn(wxColumn("Address", 80, AlignLeft, false));
        wxColumn latency("Latency", 60, AlignRight, true);
        latency.SetSortType(SortNumeric);
        source_.AddColumn(latency);
        source_.AddRow(Cells({"gamma", "10.0.0.3", "10"}));
        source_.AddRow(Cells({"Alpha", "10.0.0.1", "9 ms"}));
        source_.AddRow(Cells({"beta", "10.0.0.2", "n/a"}));
        source_.AddRow(Cells({"delta", "10.0.0.4", "-3"}));
        view_->SetDataSource(&source_);
        // Attaching the view may refresh it, so counting starts from zero once the table is in
        // place.
        view_->notifications = 0;
    }

    wxFrame* frame_ = nullptr;
    CountingView* view_ = nullptr;
    wxCellViewDefaultDataSource source_;
};

TEST_F(CellViewDataSource, ColumnWidthFittedToTitle) {
    // A width of 0 asks for a fit to the title: text width plus 10, or a fixed 64 when the title
    // is empty. Any other width given here is taken as it is.
    EXPECT_EQ(wxColumn("", 0).GetWidth(), 64);
    EXPECT_EQ(wxColumn("Host", 0).GetWidth(), Extent("Host", DefaultFont()).GetWidth() + 10);
    EXPECT_EQ(wxColumn("Host", 0).GetWidth(), MeasureTextWidth("Host", DefaultFont()));
    EXPECT_EQ(wxColumn("Host", 120).GetWidth(), 120);
    const wxColumn c("Port", 50, AlignCentre, true);
    EXPECT_EQ(c.GetAlignment(), AlignCentre);
    EXPECT_TRUE(c.IsSortable());
    EXPECT_EQ(c.GetSortType(), SortText);
}

TEST_F(CellViewDataSource, MeasuringEmptyTextGivesCharacterHeightPlusFour) {
    wxMemoryDC dc;
    dc.SetFont(DefaultFont());
    // Empty text has no extent of its own, so its height falls back to the font's character height
    // plus 4. Text that is not empty gets its bare height, without the 4. Widths add 10 in both
    // cases, which leaves just 10 for empty text.
    EXPECT_EQ(MeasureTextHeight("", DefaultFont()), dc.GetCharHeight() + 4);
    EXPECT_EQ(MeasureTextHeight("Host", DefaultFont()), Extent("Host", DefaultFont()).GetHeight());
    EXPECT_EQ(MeasureTextWidth("", DefaultFont()), 10);
    // On a window the measure is the same for the same font on this display.
    EXPECT_EQ(MeasureTextWidth("Host", DefaultFont(), view_), MeasureTextWidth("Host", DefaultFont()));
}

TEST_F(CellViewDataSource, SetColumnWidthClampsAndKeepsTotal) {
    Fill();
    struct Case {
        const char* name;
        unsigned col;
        int width;
        int stored;
        int total;
        int notifications;
    } cases[] = {
        {"narrower than the minimum stores 10", 0, 3, 10, 150, 1},
        {"exactly the minimum", 1, 10, 10, 80, 1},
        {"wider", 0, 130, 130, 200, 1},
        {"negative width", 2, -5, 10, 150, 1},
        {"out of range is ignored", 3, 50, 0, 150, 0},
    };
    // Each case starts from the widths the last one left. The total begins at 100 + 80 + 60 = 240
    // and goes to 150 when column 0 drops to 10, to 80 when column 1 does, to 200 when column 0
    // grows to 130, and to 150 when column 2 is cut to 10. The out-of-range call changes nothing
    // and sends no notification.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view_->notifications = 0;
        source_.SetColumnWidth(c.col, c.width);
        EXPECT_EQ(source_.GetColumnWidth(c.col), c.stored);
        EXPECT_EQ(source_.GetTotalWidth(), c.total);
        EXPECT_EQ(view_->notifications, c.notifications);
        int sum = 0;
        for (unsigned i = 0; i < source_.GetColumnCount(); ++i) {
            sum += source_.GetColumnWidth(i);
        }
        EXPECT_EQ(source_.GetTotalWidth(), sum);
    }
    // ResizeColumn keeps to the same minimum of 10 as SetColumnWidth.
    source_.ResizeColumn(1, 4);
    EXPECT_EQ(source_.GetColumnWidth(1), 10);
}

TEST_F(CellViewDataSource, RowFromStringsHasDefaultCellsAndMeasuredHeight) {
    const wxRow row(Cells({"first", "", "Third"}));
    ASSERT_EQ(row.GetItemCount(), 3u);
    for (unsigned col = 0; col < 3; ++col) {
        SCOPED_TRACE(col);
        EXPECT_EQ(row.GetItemBackgroundColour(col), wxColour(255, 255, 255));
        EXPECT_EQ(row.GetItemTextColour(col), wxColour(0, 0, 0));
        EXPECT_TRUE(row.GetItemFont(col).IsSameAs(DefaultFont()));
        EXPECT_FALSE(row.GetItemBitmap(col).IsOk());
    }
    // The tallest cell sets the height, and the empty one takes part with its character height
    // plus 4, which can make it the tallest. The row then adds 4 of its own.
    const int tallest =
        std::max({MeasureTextHeight("first", DefaultFont()), MeasureTextHeight("", DefaultFont()),
                  MeasureTextHeight("Third", DefaultFont())});
    EXPECT_EQ(row.GetHeight(), tallest + 4);
    EXPECT_EQ(wxRow().GetHeight(), 16);
    EXPECT_EQ(wxRow().GetItemCount(), 0u);

    // A row built from an empty list differs from a default row: it is measured, and with no cells
    // just the 4 pixels of padding remain, where the default row starts at 16.
    wxRow empty(wxArrayString{});
    EXPECT_EQ(empty.GetHeight(), 4);
}

TEST_F(CellViewDataSource, RowHeightCountsBitmapsAndFonts) {
    wxRow row(Cells({"a", "b"}));
    const int textHeight = row.GetHeight();
    // The 40-pixel bitmap is expected to outgrow the text, giving 40 + 4 = 44. The height is read
    // after UpdateHeight, which takes in what the setters changed.
    row.SetItemBitmap(1, wxBitmap(16, 40));
    row.UpdateHeight();
    EXPECT_EQ(row.GetHeight(), 44);
    // An invalid bitmap takes the old one out of the measure, so the doubled font of cell 0 now
    // decides the height.
    row.SetItemBitmap(1, wxBitmap());
    row.SetItemFont(0, DefaultFont().Scaled(2.0f));
    row.UpdateHeight();
    EXPECT_GT(row.GetHeight(), textHeight);
    EXPECT_EQ(row.GetHeight(), MeasureTextHeight("a", DefaultFont().Scaled(2.0f)) + 4);
}

TEST_F(CellViewDataSource, RowIdsAreFreshPerRowAndKeptByCopies) {
    // An id is "row_", the creation time in seconds and a counter, both in lower-case hexadecimal.
    // Both numbers are therefore parsed with base 16 below.
    const wxRegEx pattern("^row_([0-9a-f]+)_([0-9a-f]+)$");
    ASSERT_TRUE(pattern.IsValid());
    const wxRow first;
    const wxRow second(Cells({"x"}));
    ASSERT_TRUE(pattern.Matches(first.GetId()));
    unsigned long firstCounter = 0;
    ASSERT_TRUE(pattern.GetMatch(first.GetId(), 2).ToULong(&firstCounter, 16));
    ASSERT_TRUE(pattern.Matches(second.GetId()));
    unsigned long secondCounter = 0;
    ASSERT_TRUE(pattern.GetMatch(second.GetId(), 2).ToULong(&secondCounter, 16));
    // Holds as long as no other row is created between the two: each new row takes the next
    // counter value.
    EXPECT_EQ(secondCounter, firstCounter + 1);
    unsigned long long seconds = 0;
    ASSERT_TRUE(pattern.GetMatch(second.GetId(), 1).ToULongLong(&seconds, 16));
    // The allowance of 5 seconds covers the clock moving on between creating the row and reading
    // the time here.
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(time(nullptr)), 5.0);

    const wxRow copy(second);
    EXPECT_EQ(copy.GetId(), second.GetId());
    EXPECT_EQ(copy.GetItemText(0), "x");

    // Places the shared id at rows 1 and 2, so the lookup has a duplicate to deal with and must
    // return the first, 1. Row 0 has an id of its own.
    source_.AddRow(Cells({"before"}));
    source_.AddRow(second);
    source_.AddRow(copy);
    EXPECT_EQ(source_.GetRowId(1), second.GetId());
    EXPECT_EQ(source_.FindRowById(second.GetId()), 1);
    // The lookup is case-sensitive: upper-casing turns the prefix into "ROW_", which matches no
    // row.
    EXPECT_EQ(source_.FindRowById(second.GetId().Upper()), -1);
    EXPECT_EQ(source_.FindRowById("row_0_0"), -1);
    EXPECT_EQ(source_.FindRowById(""), -1);
    EXPECT_NE(source_.GetRowId(0), source_.GetRowId(1));
}

TEST_F(CellViewDataSource, OutOfRangeReadsGiveDefaults) {
    Fill();
    source_.AddRow(Cells({"short"})); // one item only: column 1 of row 4 is out of range
    // With the short row added there are five rows, 0 to 4, so this count is itself the first
    // index out of range.
    const unsigned rows = source_.GetRowCount();
    struct Case {
        const char* name;
        unsigned row, col;
    } cases[] = {{"row past the end", rows, 0},
                 {"column past the row's items", 4, 1},
                 {"huge indices", 0xFFFFFFFFu, 0xFFFFFFFFu}};
    // In each case the text is empty, the colours are black on white, the font is the default and
    // the bitmap is invalid, the same values an untouched cell has apart from its text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(source_.GetCellText(c.row, c.col), "");
        EXPECT_EQ(source_.GetCellBackgroundColour(c.row, c.col), wxColour(255, 255, 255));
        EXPECT_EQ(source_.GetCellTextColour(c.row, c.col), wxColour(0, 0, 0));
        EXPECT_TRUE(source_.GetCellFont(c.row, c.col).IsSameAs(DefaultFont()));
        EXPECT_FALSE(source_.GetCellBitmap(c.row, c.col).IsOk());
    }
    // The height for a missing row equals that of a default wxRow, while a missing column has
    // width 0.
    EXPECT_EQ(source_.GetRowHeight(rows), 16);
    EXPECT_EQ(source_.GetRowId(rows), "");
    EXPECT_EQ(source_.GetColumnTitle(3), "");
    EXPECT_EQ(source_.GetColumnWidth(3), 0);
    EXPECT_EQ(source_.GetColumnAlignment(3), 0);
    EXPECT_FALSE(source_.IsColumnSortable(3));
    EXPECT_EQ(source_.GetColumnTitle(1), "Address");
    EXPECT_EQ(source_.GetColumnAlignment(2), AlignRight);
}

// Which changes refresh the view, and which leave it alone.
TEST_F(CellViewDataSource, NotifiesExactlyAsDocumented) {
    Fill();
    // The changes run in this order on one source, and their indices rely on it. Column 3 exists
    // only between AddColumn and RemoveColumn, so the later colour change at column 3 is out of
    // range. The two added rows make six, which is why RemoveRow(5) hits the last of them.
    struct Case {
        const char* name;
        std::function<void(wxCellViewDefaultDataSource&)> change;
        int notifications;
    } cases[] = {
        {"AddColumn", [](auto& s) { s.AddColumn(wxColumn("Extra", 40)); }, 1},
        {"RemoveColumn in range", [](auto& s) { s.RemoveColumn(3); }, 1},
        {"RemoveColumn out of range", [](auto& s) { s.RemoveColumn(5); }, 0},
        {"AddRow from strings",
         [](auto& s) {
             s.AddRow(Cells({"e", "f", "1"}));
         },
         1},
        {"AddRow from a row",
         [](auto& s) {
             s.AddRow(wxRow(Cells({"g", "h", "2"})));
         },
         1},
        {"RemoveRow in range", [](auto& s) { s.RemoveRow(5); }, 1},
        {"RemoveRow out of range", [](auto& s) { s.RemoveRow(50); }, 0},
        {"SetCellText", [](auto& s) { s.SetCellText("new", 0, 0); }, 1},
        {"SetCellText out of range", [](auto& s) { s.SetCellText("new", 0, 9); }, 0},
        {"SetCellBackgroundColour", [](auto& s) { s.SetCellBackgroundColour(*wxRED, 0, 0); }, 1},
        {"SetCellBackgroundColour out of range", [](auto& s) { s.SetCellBackgroundColour(*wxRED, 99, 0); },
         0},
        {"SetCellTextColour", [](auto& s) { s.SetCellTextColour(*wxBLUE, 1, 1); }, 1},
        {"SetCellTextColour out of range", [](auto& s) { s.SetCellTextColour(*wxBLUE, 1, 3); }, 0},
        {"SetCellFont never notifies", [](auto& s) { s.SetCellFont(DefaultFont().Bold(), 0, 0); }, 0},
        {"RecalcRowHeights", [](auto& s) { s.RecalcRowHeights(); }, 1},
        {"AutoSizeColumn alone does not notify", [](auto& s) { s.AutoSizeColumn(0); }, 0},
        {"AutoSizeColumns notifies once", [](auto& s) { s.AutoSizeColumns(); }, 1},
        {"RecalcRowHeightsAndColumnWidths notifies once",
         [](auto& s) { s.RecalcRowHeightsAndColumnWidths(); }, 1},
        {"SortByColumn on an unsortable column", [](auto& s) { s.SortByColumn(1, SortAscending); }, 0},
        {"SortByColumn out of range", [](auto& s) { s.SortByColumn(7, SortAscending); }, 0},
        {"SortByColumn", [](auto& s) { s.SortByColumn(0, SortAscending); }, 1},
        {"SetView stores only", [&](auto& s) { s.SetView(view_); }, 0},
        {"DeleteAllRows", [](auto& s) { s.DeleteAllRows(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so the count belongs to that one change.
        view_->notifications = 0;
        c.change(source_);
        EXPECT_EQ(view_->notifications, c.notifications);
    }
    // The sort state left here comes from the accepted sort on column 0.
    EXPECT_EQ(source_.GetRowCount(), 0u);
    EXPECT_EQ(source_.GetSortColumn(), 0) << "deleting the rows keeps the sort column";
    EXPECT_EQ(source_.GetSortDirection(), SortAscending);
}

TEST_F(CellViewDataSource, WritesChangeCellsButNotHeights) {
    Fill();
    const int height = source_.GetRowHeight(0);
    // Neither the longer text nor the larger font moves the stored height; both wait for the
    // recalculation below.
    source_.SetCellText("a much longer text", 0, 0);
    EXPECT_EQ(source_.GetCellText(0, 0), "a much longer text");
    source_.SetCellFont(DefaultFont().Scaled(2.5f), 0, 0);
    EXPECT_EQ(source_.GetRowHeight(0), height) << "a font change waits for RecalcRowHeights";
    source_.RecalcRowHeights();
    // Once recalculated, the enlarged cell is the tallest in its row. The view is passed in
    // because an attached source measures on its view.
    EXPECT_EQ(source_.GetRowHeight(0),
              MeasureTextHeight("a much longer text", DefaultFont().Scaled(2.5f), view_) + 4);
    source_.SetCellBackgroundColour(wxColour(1, 2, 3), 2, 1);
    EXPECT_EQ(source_.GetCellBackgroundColour(2, 1), wxColour(1, 2, 3));
    source_.SetCellTextColour(wxColour(4, 5, 6), 2, 1);
    EXPECT_EQ(source_.GetCellTextColour(2, 1), wxColour(4, 5, 6));
}

TEST_F(CellViewDataSource, RemoveColumnLeavesRowItems) {
    Fill();
    source_.RemoveColumn(0);
    EXPECT_EQ(source_.GetColumnCount(), 2u);
    EXPECT_EQ(source_.GetColumnTitle(0), "Address");
    // Removing the 100-pixel column takes its width off the total: 240 - 100 = 140.
    EXPECT_EQ(source_.GetTotalWidth(), 140);
    EXPECT_EQ(source_.GetRow(0).GetItemCount(), 3u);
    // The rows keep all three items and their positions, so column 0 now has the title "Address"
    // but still shows the host names. A caller who wants the cells to follow must move them as
    // well.
    EXPECT_EQ(source_.GetCellText(0, 0), "gamma");
}

TEST_F(CellViewDataSource, SortsNumericAndTextColumns) {
    Fill();
    struct Case {
        const char* name;
        unsigned col;
        int direction;
        std::vector<std::string> expected;
    } cases[] = {
        {"numeric ascending", 2, SortAscending, {"-3", "n/a", "9 ms", "10"}},
        {"numeric descending", 2, SortDescending, {"10", "9 ms", "n/a", "-3"}},
        {"any other direction is descending", 2, 7, {"10", "9 ms", "n/a", "-3"}},
        {"text ascending ignores case", 0, SortAscending, {"Alpha", "beta", "delta", "gamma"}},
        {"text descending", 0, SortDescending, {"gamma", "delta", "beta", "Alpha"}},
    };
    // Each case sorts the order the last one left, so the expected lists must not depend on the
    // starting order. In the numeric column "9 ms" counts as 9 and "n/a" as 0, which puts "n/a"
    // between -3 and 9. The direction is stored as given, even the 7 that sorts as descending.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source_.SortByColumn(c.col, c.direction);
        EXPECT_EQ(ColumnTexts(source_, c.col), c.expected);
        EXPECT_EQ(source_.GetSortColumn(), static_cast<int>(c.col));
        EXPECT_EQ(source_.GetSortDirection(), c.direction);
    }
}

TEST_F(CellViewDataSource, NumericKeysReadLikeStrtolWithin32Bits) {
    wxColumn number("n", 40, AlignRight, true);
    number.SetSortType(SortNumeric);
    source_.AddColumn(number);
    // Each key with the integer it counts as; sorting ascending must order by that integer.
    const std::vector<std::pair<const char*, int>> keys = {
        {"  +7", 7},
        {"-12abc", -12},
        {"", 0},
        {"99999999999", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"x5", 0},
        {"\t3", 3},
        {"2147483648", 0},
    };
    // Leading white space and a sign are accepted, and reading stops at the first character that
    // is no digit, so "-12abc" counts as -12. Values beyond 32 bits count as 0 rather than being
    // held at the limit, where 2147483647 itself still counts in full.
    for (const auto& k : keys) {
        source_.AddRow(Cells({k.first}));
    }
    source_.SortByColumn(0, SortAscending);
    // Starting at INT_MIN lets the smallest key pass as the first row. Keys that count as 0, such
    // as "" and "x5", are ties, so the loop asks for an order that does not fall and leaves theirs
    // open.
    int previous = INT_MIN;
    for (unsigned r = 0; r < source_.GetRowCount(); ++r) {
        const wxString text = source_.GetCellText(r, 0);
        // Finds the integer for the text now in this row; the key texts are all different, so the
        // match is unique.
        const auto it =
            std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return text == k.first; });
        ASSERT_NE(it, keys.end());
        SCOPED_TRACE(it->first);
        EXPECT_GE(it->second, previous);
        previous = it->second;
    }
    EXPECT_EQ(source_.GetCellText(0, 0), "-2147483648");
    EXPECT_EQ(source_.GetCellText(source_.GetRowCount() - 1, 0), "2147483647");
}

TEST_F(CellViewDataSource, TextSortTreatsCaseAsEqual) {
    source_.AddColumn(wxColumn("t", 40, AlignLeft, true));
    for (const char* t : {"b", "abc", "ABC", "a"}) {
        source_.AddRow(Cells({t}));
    }
    source_.SortByColumn(0, SortAscending);
    // "abc" and "ABC" compare as equal and may come out either way round, so the middle two are
    // checked without regard to case.
    const auto texts = ColumnTexts(source_, 0);
    EXPECT_EQ(texts.front(), "a");
    EXPECT_EQ(texts.back(), "b");
    EXPECT_EQ(wxString(texts[1]).CmpNoCase(wxString(texts[2])), 0);
}

TEST_F(CellViewDataSource, SortMovesWholeRowsAndKeepsLaterRowsAppended) {
    Fill();
    source_.SetCellFont(DefaultFont().Scaled(2.0f), 3, 1); // "delta" becomes the tallest row
    source_.RecalcRowHeights();
    // The id and height are noted before the sort, to show that the row moves with everything it
    // holds. In the order Alpha, beta, delta, gamma it goes from index 3 to 2.
    const wxString deltaId = source_.GetRowId(3);
    const int deltaHeight = source_.GetRowHeight(3);
    source_.SortByColumn(0, SortAscending);
    EXPECT_EQ(source_.FindRowById(deltaId), 2);
    EXPECT_EQ(source_.GetCellText(2, 0), "delta");
    EXPECT_EQ(source_.GetCellText(2, 1), "10.0.0.4");
    EXPECT_EQ(source_.GetRowHeight(2), deltaHeight);

    // Sorted by host this row would come first; it stays at index 4, where it was appended.
    source_.AddRow(Cells({"aardvark", "10.0.0.9", "1"}));
    EXPECT_EQ(source_.GetCellText(4, 0), "aardvark") << "nothing re-sorts by itself";

    const auto before = ColumnTexts(source_, 0);
    view_->notifications = 0;
    // SortNone leaves the rows where they are but still records the column and direction, and
    // notifies once.
    source_.SortByColumn(2, SortNone);
    EXPECT_EQ(ColumnTexts(source_, 0), before);
    EXPECT_EQ(source_.GetSortColumn(), 2);
    EXPECT_EQ(source_.GetSortDirection(), SortNone);
    EXPECT_EQ(view_->notifications, 1);

    // Column 1 was added as not sortable, so the column recorded by the call before stays.
    source_.SortByColumn(1, SortDescending);
    EXPECT_EQ(source_.GetSortColumn(), 2) << "an unsortable column is not even recorded";
}

TEST_F(CellViewDataSource, AutoSizeColumnFitsTitleCellsAndBitmaps) {
    Fill();
    // Room for the sort arrow, 14 pixels scaled to the view's display. It goes to the titles of
    // sortable columns alone, so column 1 is expected without it.
    const int sortAllowance = view_->FromDIP(14);
    source_.AutoSizeColumn(1); // not sortable: title "Address" or the widest address
    // The title is measured in the view's font and the cells in their own, here the default one.
    // Each candidate gets 10 pixels of padding and the widest wins.
    int expected = Extent("Address", view_->GetFont()).GetWidth() + 10;
    for (unsigned r = 0; r < source_.GetRowCount(); ++r) {
        expected = std::max(expected, Extent(source_.GetCellText(r, 1), DefaultFont()).GetWidth() + 10);
    }
    EXPECT_EQ(source_.GetColumnWidth(1), expected);

    source_.SetCellText("x", 0, 2);
    wxRow withBitmap(Cells({"z", "y", "wide latency text"}));
    withBitmap.SetItemBitmap(2, wxBitmap(20, 12));
    source_.AddRow(withBitmap);
    source_.AutoSizeColumn(2);
    const int title = sortAllowance + Extent("Latency", view_->GetFont()).GetWidth() + 10;
    // A cell with a bitmap adds the bitmap's 20 pixels and 14 of padding, 4 more than the 10 of a
    // cell with text alone.
    const int cell = 20 + Extent("wide latency text", DefaultFont()).GetWidth() + 14;
    EXPECT_EQ(source_.GetColumnWidth(2), std::max(title, cell));

    int sum = 0;
    for (unsigned i = 0; i < source_.GetColumnCount(); ++i) {
        sum += source_.GetColumnWidth(i);
    }
    // Fitting a column must also carry its change of width into the stored total.
    EXPECT_EQ(source_.GetTotalWidth(), sum);

    // Without a view the measures use the default GUI font and 14 pixels for the arrow.
    wxCellViewDefaultDataSource detached;
    detached.AddColumn(wxColumn("", 100, AlignLeft, true));
    detached.AutoSizeColumn(0);
    // An empty title measures 0, so 14 for the arrow and 10 of padding give 24. Fitting can make a
    // column narrower than it was, here from 100.
    EXPECT_EQ(detached.GetColumnWidth(0), 24);
}

// The one-pass measure gives what the two separate ones give, with and without a view: cells in
// other fonts, with bitmaps, empty, missing and beyond the last column.
TEST_F(CellViewDataSource, OnePassMeasureEqualsHeightsThenColumns) {
    // Row 2 has one item for three columns, and row 3 has five, so two of them lie beyond the last
    // column. Row 3 also holds a doubled font at index 3, which counts for the row's height though
    // no column shows it.
    const auto fill = [](wxCellViewDefaultDataSource& s) {
        s.AddColumn(wxColumn("Host", 100, AlignLeft, true));
        s.AddColumn(wxColumn("", 80, AlignLeft, false));
        s.AddColumn(wxColumn("Latency", 60, AlignRight, true));
        s.AddRowUnmeasured(Cells({"gamma", "10.0.0.3", "10 ms"}));
        s.AddRowUnmeasured(Cells({"a much longer host name", "", "n/a"}));
        s.AddRowUnmeasured(Cells({"short"}));
        s.AddRowUnmeasured(Cells({"x", "y", "z", "beyond the last column, taller", "w"}));
        s.AddRowUnmeasured(Cells({"", "", ""}));
        s.SetCellFont(DefaultFont().Bold(), 0, 0);
        s.SetCellFont(DefaultFont().Scaled(1.5f), 1, 2);
        s.SetCellFont(DefaultFont().Scaled(2.0f), 3, 3);
    };
    for (const bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "with a view" : "without a view");
        // Two sources with the same content, one measured in two steps and one in a single pass,
        // so neither result can come from the other's work.
        wxCellViewDefaultDataSource separate;
        wxCellViewDefaultDataSource together;
        fill(separate);
        fill(together);
        wxRow withBitmap(Cells({"b", "bitmap cell", "c"}));
        withBitmap.SetItemBitmap(1, wxBitmap(24, 40));
        separate.AddRow(withBitmap);
        together.AddRow(withBitmap);
        if (attached) {
            // Both borrow the fixture's view for measuring, while the view itself is not given
            // either source.
            separate.SetView(view_);
            together.SetView(view_);
        }
        // Heights first and then columns, as the reference for the single pass on the other
        // source.
        separate.RecalcRowHeights();
        separate.AutoSizeColumns();
        together.RecalcRowHeightsAndColumnWidths();
        // Both let go of the view before the results are compared; heights and widths are stored,
        // so reading them back needs no view.
        separate.SetView(nullptr);
        together.SetView(nullptr);
        for (unsigned r = 0; r < separate.GetRowCount(); ++r) {
            EXPECT_EQ(together.GetRowHeight(r), separate.GetRowHeight(r)) << "row " << r;
        }
        for (unsigned c = 0; c < separate.GetColumnCount(); ++c) {
            EXPECT_EQ(together.GetColumnWidth(c), separate.GetColumnWidth(c)) << "column " << c;
        }
        EXPECT_EQ(together.GetTotalWidth(), separate.GetTotalWidth());
        // The bitmap row was added after the five rows from fill, so it has index 5; its 40-pixel
        // bitmap plus 4 gives 44.
        EXPECT_EQ(together.GetRowHeight(5), 44) << "the bitmap decides the row";
        EXPECT_GT(together.GetRowHeight(3), together.GetRowHeight(2)) << "a cell beyond the columns counts";
    }
}

} // namespace
