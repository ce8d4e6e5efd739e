/*
 * Holds a table's columns and rows in memory and answers the view's reads by index, with default
 * values for positions that do not exist. Changes go into the two vectors first and then, except
 * for a font change or the fit of a single column, through NotifyChanged, which brings the
 * attached view up to date. The total width is a running sum, so code that changes a column's
 * width or the set of columns corrects it in the same step. Texts are measured on the view's
 * window when one is attached and on the shared memory measurer otherwise. Sorting and reordering
 * move whole rows, so an index names a different row afterwards while an id still finds the same
 * one.
 */
#include "ui/controls/wxCellViewDefaultDataSource.h"

#include "ui/controls/wxCellView.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <numeric>

namespace {

constexpr int kMinColumnWidth = 10;
constexpr int kDefaultRowHeight = 16;
// Must equal the padding that MeasureTextWidth adds, because the windowless measures subtract this
// value to get back to the bare text width.
constexpr int kCellPadding = 10;
constexpr int kBitmapGap = 4;
// Scaled by FromDIP when there is a window, and taken as plain pixels without one.
constexpr int kSortArrowAllowance = 14;

// The leading decimal integer of a text, read as strtol reads it; 0 when there is none or when it
// does not fit in 32 bits.
long NumericKey(const wxString& text) {
    // The buffer must stay in a named variable: begin and end point into it until the checks below
    // are done.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const char* begin = utf8.data();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so a stale ERANGE would
    // turn a good number into 0.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    // "12 ms" gives 12, "ms" gives 0 since no digit was consumed, and "3000000000" gives 0 because
    // it is above INT_MAX. The limit also keeps the cast below exact where long has 32 bits.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return 0;
    }
    return static_cast<long>(value);
}

// A cell's width in a fitted column: its text with padding, and its bitmap with a gap.
int FittedCellWidth(int textWidth, const wxBitmap& bitmap) {
    // A text 50 wide gives 60, and with a bitmap 16 wide it gives 16 + 50 + 10 + 4 = 80.
    return bitmap.IsOk() ? bitmap.GetWidth() + textWidth + kCellPadding + kBitmapGap
                         : textWidth + kCellPadding;
}

// Measures for fitting columns: on a client context of the view's window, or without one on the
// shared memory measurer that remembers texts it has measured.
class ColumnMeasure {
public:
    // The context is created once and kept for the whole fit, and only for a window; without one
    // m_dc stays null and TextWidth returns before it would use it.
    explicit ColumnMeasure(wxWindow* window)
        : m_window(window),
          m_baseFont(window ? window->GetFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {
        if (window) {
            m_dc = std::make_unique<wxClientDC>(window);
        }
    }

    // Returns the bare text width. The windowless path removes the padding that MeasureTextWidth
    // has added, so both paths give FittedCellWidth and TitleWidth a value to which they add
    // padding once.
    int TextWidth(const wxString& text, const wxFont& font) {
        if (!m_window) {
            return std::max(MeasureTextWidth(text, font, nullptr) - kCellPadding, 0);
        }
        // Neighbouring cells often share a font, so the context's font is set only when it differs
        // from the last one. The first call finds m_selected invalid and sets it.
        if (!m_selected.IsOk() || !m_selected.IsSameAs(font)) {
            m_dc->SetFont(font);
            m_selected = font;
        }
        return std::max(m_dc->GetTextExtent(text).GetWidth(), 0);
    }

    // The title with room for the sort arrow when the column sorts, at least the minimum width.
    int TitleWidth(const wxColumn& column) {
        // A sortable title 40 wide needs 14 + 40 + 10 = 64 without a window, and 50 if the column
        // does not sort.
        const int sortAllowance = m_window ? m_window->FromDIP(kSortArrowAllowance) : kSortArrowAllowance;
        const int w = (column.IsSortable() ? sortAllowance : 0) + TextWidth(column.GetTitle(), m_baseFont) +
                      kCellPadding;
        return std::max(w, kMinColumnWidth);
    }

    int CellWidth(const wxRowItem& cell) {
        // A cell without a valid font is measured in the base font.
        const wxFont& font = cell.GetFont();
        return FittedCellWidth(TextWidth(cell.GetText(), font.IsOk() ? font : m_baseFont), cell.GetBitmap());
    }

private:
    wxWindow* m_window;
    wxFont m_baseFont;
    std::unique_ptr<wxDC> m_dc;
    wxFont m_selected;
};

} // namespace

wxCellViewDefaultDataSource::~wxCellViewDefaultDataSource() {
    // A window that keeps its data source as a member destroys it before its child windows, so
    // the view can outlive the source by a moment; it must not touch it afterwards.
    if (m_view && m_view->GetDataSource() == this) {
        // Reached only while the view still shows this source; a view that has moved on to another
        // source keeps that one.
        m_view->SetDataSource(nullptr);
    }
}

wxString wxCellViewDefaultDataSource::GetColumnTitle(unsigned col) const {
    return col < m_columns.size() ? m_columns[col].GetTitle() : wxString();
}

int wxCellViewDefaultDataSource::GetColumnWidth(unsigned col) const {
    return col < m_columns.size() ? m_columns[col].GetWidth() : 0;
}

// Widths below the minimum are raised to it, and the total moves by the difference. A column 80
// wide set to 5 is stored as 10 and takes 70 off the total. The difference has to be taken before
// the new width overwrites the old one.
void wxCellViewDefaultDataSource::SetColumnWidth(unsigned col, int width) {
    if (col >= m_columns.size()) {
        return;
    }
    const int stored = std::max(width, kMinColumnWidth);
    m_totalWidth += stored - m_columns[col].GetWidth();
    m_columns[col].SetWidth(stored);
    NotifyChanged();
}

void wxCellViewDefaultDataSource::ResizeColumn(unsigned col, int width) {
    SetColumnWidth(col, width);
}

// A column that does not exist reads as left aligned, with an empty title, no width and no
// sorting, so callers need no range check of their own.
int wxCellViewDefaultDataSource::GetColumnAlignment(unsigned col) const {
    return col < m_columns.size() ? m_columns[col].GetAlignment() : AlignLeft;
}

bool wxCellViewDefaultDataSource::IsColumnSortable(unsigned col) const {
    return col < m_columns.size() && m_columns[col].IsSortable();
}

// Goes through RowAt, which returns null past the last row; the default height then stands in.
int wxCellViewDefaultDataSource::GetRowHeight(unsigned row) const {
    const wxRow* r = RowAt(row);
    return r ? r->GetHeight() : kDefaultRowHeight;
}

wxString wxCellViewDefaultDataSource::GetRowId(unsigned row) const {
    const wxRow* r = RowAt(row);
    return r ? r->GetId() : wxString();
}

// Out-of-range cells read as the defaults of a new cell, which is what wxRow answers.
wxString wxCellViewDefaultDataSource::GetCellText(unsigned row, unsigned col) const {
    const wxRow* r = RowAt(row);
    return r ? r->GetItemText(col) : wxString();
}

wxColour wxCellViewDefaultDataSource::GetCellBackgroundColour(unsigned row, unsigned col) const {
    const wxRow* r = RowAt(row);
    return r ? r->GetItemBackgroundColour(col) : wxColour(255, 255, 255);
}

wxColour wxCellViewDefaultDataSource::GetCellTextColour(unsigned row, unsigned col) const {
    const wxRow* r = RowAt(row);
    return r ? r->GetItemTextColour(col) : wxColour(0, 0, 0);
}

wxFont wxCellViewDefaultDataSource::GetCellFont(unsigned row, unsigned col) const {
    const wxRow* r = RowAt(row);
    return r ? r->GetItemFont(col) : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

wxBitmap wxCellViewDefaultDataSource::GetCellBitmap(unsigned row, unsigned col) const {
    const wxRow* r = RowAt(row);
    return r ? r->GetItemBitmap(col) : wxBitmap();
}

void wxCellViewDefaultDataSource::SortByColumn(unsigned col, int direction) {
    if (col >= m_columns.size() || !m_columns[col].IsSortable()) {
        return;
    }
    // Sort reads the column and direction from these members, so they are set before the call.
    // With SortNone the rows stay in their present order; an earlier order is not brought back.
    m_sortColumn = static_cast<int>(col);
    m_sortDirection = direction;
    if (direction != SortNone) {
        Sort();
    }
    NotifyChanged();
}

// A linear search over the rows: the first match wins if ids repeat, and -1 means there is none.
int wxCellViewDefaultDataSource::FindRowById(const wxString& id) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].GetId() == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void wxCellViewDefaultDataSource::AddColumn(const wxColumn& column) {
    m_columns.push_back(column);
    m_totalWidth += column.GetWidth();
    NotifyChanged();
}

void wxCellViewDefaultDataSource::RemoveColumn(unsigned col) {
    if (col >= m_columns.size()) {
        return;
    }
    // The width has to be read before the erase, after which this index names the next column or
    // none.
    m_totalWidth -= m_columns[col].GetWidth();
    m_columns.erase(m_columns.begin() + col);
    NotifyChanged();
}

void wxCellViewDefaultDataSource::AddRow(const wxArrayString& cells) {
    // The new row has measured itself without a window; only a view's window measures anew.
    m_rows.emplace_back(cells);
    if (wxWindow* window = ViewWindow()) {
        m_rows.back().UpdateHeight(window);
    }
    NotifyChanged();
}

void wxCellViewDefaultDataSource::AddRow(const wxRow& row) {
    m_rows.push_back(row);
    // The copy is measured here against the attached view's window, or without one, so the height
    // that the caller's row carried does not decide the result.
    m_rows.back().UpdateHeight(ViewWindow());
    NotifyChanged();
}

void wxCellViewDefaultDataSource::RemoveRow(unsigned row) {
    if (row >= m_rows.size()) {
        return;
    }
    m_rows.erase(m_rows.begin() + row);
    NotifyChanged();
}

void wxCellViewDefaultDataSource::AddRowUnmeasured(const wxArrayString& cells) {
    // The false skips the measurement in the row's constructor. The notice still goes out, so a
    // view attached during a bulk load adjusts itself once per row.
    m_rows.emplace_back(cells, false);
    NotifyChanged();
}

// The whole order is checked before a row moves, so a false return leaves the table untouched.
// Equal size, indices in range and no repeats together make it a permutation: for rows A, B, C the
// order 2, 0, 1 gives C, A, B, while 0, 0, 1 is refused at the second 0. The recorded sort column
// and direction do not change.
bool wxCellViewDefaultDataSource::ReorderRows(const std::vector<unsigned>& order) {
    if (order.size() != m_rows.size()) {
        return false;
    }
    std::vector<bool> seen(m_rows.size(), false);
    for (unsigned row : order) {
        if (row >= m_rows.size() || seen[row]) {
            return false;
        }
        seen[row] = true;
    }
    std::vector<wxRow> reordered;
    reordered.reserve(m_rows.size());
    for (unsigned row : order) {
        // Each row is moved from exactly once, which the check for repeats guarantees; a repeated
        // index would pick up a row already emptied.
        reordered.push_back(std::move(m_rows[row]));
    }
    m_rows = std::move(reordered);
    NotifyChanged();
    return true;
}

void wxCellViewDefaultDataSource::DeleteAllRows() {
    m_rows.clear();
    NotifyChanged();
}

void wxCellViewDefaultDataSource::RecalcRowHeights() {
    wxWindow* window = ViewWindow();
    for (wxRow& row : m_rows) {
        row.UpdateHeight(window);
    }
    NotifyChanged();
}

void wxCellViewDefaultDataSource::SetCellText(const wxString& text, unsigned row, unsigned col) {
    // Tests the row's own item count rather than the number of columns, since a row may hold fewer
    // items than the table has columns. A write to a missing cell is dropped without a notice.
    if (!HasCell(row, col)) {
        return;
    }
    m_rows[row].SetItemText(col, text, false);
    NotifyChanged();
}

void wxCellViewDefaultDataSource::SetCellBackgroundColour(const wxColour& colour, unsigned row,
                                                          unsigned col) {
    if (!HasCell(row, col)) {
        return;
    }
    m_rows[row].SetItemBackgroundColour(col, colour);
    NotifyChanged();
}

void wxCellViewDefaultDataSource::SetCellTextColour(const wxColour& colour, unsigned row, unsigned col) {
    if (!HasCell(row, col)) {
        return;
    }
    m_rows[row].SetItemTextColour(col, colour);
    NotifyChanged();
}

void wxCellViewDefaultDataSource::SetCellFont(const wxFont& font, unsigned row, unsigned col) {
    if (HasCell(row, col)) {
        m_rows[row].SetItemFont(col, font);
    }
}

void wxCellViewDefaultDataSource::AutoSizeColumns() {
    // AutoSizeColumn sends no notice, so the view adjusts once for the whole loop.
    for (unsigned col = 0; col < m_columns.size(); ++col) {
        AutoSizeColumn(col);
    }
    NotifyChanged();
}

void wxCellViewDefaultDataSource::AutoSizeColumn(unsigned col) {
    if (col >= m_columns.size()) {
        return;
    }
    ColumnMeasure measure(ViewWindow());
    // The title sets the lower bound, so a table without rows fits its columns to their titles.
    // The result replaces the old width and may be narrower.
    int w = measure.TitleWidth(m_columns[col]);
    const wxRowItem missing; // what a row without this cell reads as
    for (const wxRow& row : m_rows) {
        // The cell is read in place: copies of texts and fonts cost more than the cached measure.
        const wxRowItem* item = row.GetItem(col);
        w = std::max(w, measure.CellWidth(item ? *item : missing));
    }
    SetFittedWidth(col, w);
}

// With a window, heights and widths are measured in separate passes; without one, a single pass
// serves both. Either way one notice goes out, after the last width is stored.
void wxCellViewDefaultDataSource::RecalcRowHeightsAndColumnWidths() {
    wxWindow* window = ViewWindow();
    if (window) {
        // Each measure takes a context of the window: nothing is shared between the two.
        for (wxRow& row : m_rows) {
            row.UpdateHeight(window);
        }
        for (unsigned col = 0; col < m_columns.size(); ++col) {
            AutoSizeColumn(col);
        }
        NotifyChanged();
        return;
    }
    // One pass over the rows, each text measured once for its row's height and its column's
    // width: a large table costs its reads of scattered cells more than the measures.
    ColumnMeasure measure(nullptr);
    std::vector<int> widths;
    widths.reserve(m_columns.size());
    for (const wxColumn& column : m_columns) {
        widths.push_back(measure.TitleWidth(column));
    }
    // The width of a missing cell is the same in each row, so it is measured once before the loop.
    const int missingWidth = measure.CellWidth(wxRowItem());
    std::vector<int> textWidths;
    for (wxRow& row : m_rows) {
        // Sets the row's height and leaves its padded text widths in the vector, which is reused
        // from row to row to save allocations. It must run before the inner loop reads them.
        row.UpdateHeight(textWidths);
        for (unsigned col = 0; col < widths.size(); ++col) {
            const wxRowItem* item = row.GetItem(col);
            int w = missingWidth;
            if (item && item->GetFont().IsOk()) {
                // The padding comes off because FittedCellWidth adds it again: a stored 60 becomes
                // 50 and then 60 without a bitmap.
                w = FittedCellWidth(std::max(textWidths[col] - kCellPadding, 0), item->GetBitmap());
            } else if (item) {
                // Without a valid font of its own, the cell is measured again in the base font, as
                // AutoSizeColumn does, so both ways of fitting agree.
                w = measure.CellWidth(*item);
            }
            widths[col] = std::max(widths[col], w);
        }
    }
    for (unsigned col = 0; col < widths.size(); ++col) {
        SetFittedWidth(col, widths[col]);
    }
    NotifyChanged();
}

// Has no range check and sends no notice: callers pass columns they know to exist.
void wxCellViewDefaultDataSource::SetFittedWidth(unsigned col, int width) {
    const int w = std::max(width, kMinColumnWidth);
    m_totalWidth += w - m_columns[col].GetWidth();
    m_columns[col].SetWidth(w);
}

void wxCellViewDefaultDataSource::NotifyChanged() {
    if (m_view) {
        // The scroll bars come first because adjusting them rebuilds the view's row positions,
        // which the repaint then relies on. The data must be in its final state before this call.
        m_view->AdjustScrollbars();
        m_view->Refresh();
    }
}

// Sorts a list of indices by keys prepared beforehand, then moves the rows into that order, so
// each row moves once however many comparisons are made.
void wxCellViewDefaultDataSource::Sort() {
    if (m_sortColumn < 0 || static_cast<std::size_t>(m_sortColumn) >= m_columns.size()) {
        return;
    }
    const unsigned col = static_cast<unsigned>(m_sortColumn);
    const bool numeric = m_columns[col].GetSortType() == SortNumeric;
    const bool ascending = m_sortDirection == SortAscending;

    // The keys are worked out once per row rather than once per comparison.
    std::vector<long> numbers;
    std::vector<wxString> texts;
    if (numeric) {
        numbers.reserve(m_rows.size());
        for (const wxRow& row : m_rows) {
            numbers.push_back(NumericKey(row.GetItemText(col)));
        }
    } else {
        texts.reserve(m_rows.size());
        for (const wxRow& row : m_rows) {
            // Lower case makes the order ignore case, so "apple" comes before "Zeta".
            texts.push_back(row.GetItemText(col).Lower());
        }
    }
    const auto compare = [&](std::size_t a, std::size_t b) -> int {
        if (numeric) {
            // Compares rather than subtracts, as the difference of two large keys of opposite sign
            // could overflow a 32-bit long.
            return numbers[a] < numbers[b] ? -1 : (numbers[a] > numbers[b] ? 1 : 0);
        }
        return texts[a].compare(texts[b]);
    };

    std::vector<std::size_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Both directions use a strict comparison, so equal keys give false as std::sort requires;
    // negating the ascending test would break that. Rows with equal keys may end up in either
    // order. Keys 30, 10, 20 give the order 1, 2, 0 ascending and 0, 2, 1 descending.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return ascending ? compare(a, b) < 0 : compare(a, b) > 0;
    });

    std::vector<wxRow> sorted;
    sorted.reserve(m_rows.size());
    for (std::size_t i : order) {
        sorted.push_back(std::move(m_rows[i]));
    }
    m_rows = std::move(sorted);
}

wxWindow* wxCellViewDefaultDataSource::ViewWindow() const {
    // The conversion to the base class needs the full definition of wxCellView, which the data
    // source headers only declare.
    return m_view;
}
