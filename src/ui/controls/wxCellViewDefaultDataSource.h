#pragma once

#include "ui/controls/wxCellViewDataSource.h"
#include "ui/controls/wxColumn.h"
#include "ui/controls/wxRow.h"

#include <wx/arrstr.h>

#include <vector>

// The in-memory data source of a cell view. It owns copies of everything handed to it; it does
// not own the view it notifies, and the view does not own it.
class wxCellViewDefaultDataSource : public wxCellViewDataSource {
public:
    wxCellViewDefaultDataSource() = default;
    // Detaches the attached view, which would otherwise keep reading a destroyed source.
    ~wxCellViewDefaultDataSource() override;
    wxCellViewDefaultDataSource(const wxCellViewDefaultDataSource&) = delete;
    wxCellViewDefaultDataSource& operator=(const wxCellViewDefaultDataSource&) = delete;

    unsigned GetColumnCount() const override { return static_cast<unsigned>(m_columns.size()); }
    wxString GetColumnTitle(unsigned col) const override;
    int GetColumnWidth(unsigned col) const override;
    void SetColumnWidth(unsigned col, int width) override;
    void ResizeColumn(unsigned col, int width) override;
    int GetTotalWidth() const override { return m_totalWidth; }
    int GetColumnAlignment(unsigned col) const override;
    bool IsColumnSortable(unsigned col) const override;

    unsigned GetRowCount() const override { return static_cast<unsigned>(m_rows.size()); }
    int GetRowHeight(unsigned row) const override;
    wxString GetRowId(unsigned row) const override;
    wxString GetCellText(unsigned row, unsigned col) const override;
    wxColour GetCellBackgroundColour(unsigned row, unsigned col) const override;
    wxColour GetCellTextColour(unsigned row, unsigned col) const override;
    wxFont GetCellFont(unsigned row, unsigned col) const override;
    wxBitmap GetCellBitmap(unsigned row, unsigned col) const override;

    // Sorts by a sortable column; direction 0 only records the column.
    void SortByColumn(unsigned col, int direction) override;
    int GetSortColumn() const override { return m_sortColumn; }
    int GetSortDirection() const override { return m_sortDirection; }
    int FindRowById(const wxString& id) const override;

    void SetView(wxCellView* view) override { m_view = view; }
    wxCellView* GetView() const override { return m_view; }

    void AddColumn(const wxColumn& column);
    // Leaves the rows' items alone: owners rebuild the rows after changing the columns.
    void RemoveColumn(unsigned col);

    void AddRow(const wxArrayString& cells);
    void AddRow(const wxRow& row);
    // Adds a row without measuring it, for a caller that sets fonts and calls RecalcRowHeights
    // before the view reads the rows (a whole table at once).
    void AddRowUnmeasured(const wxArrayString& cells);
    void RemoveRow(unsigned row);
    void DeleteAllRows();
    // Moves the rows into a new order: row i becomes the row that was at order[i]. Rows keep
    // their ids, cells and heights. Does nothing unless `order` names every row exactly once.
    bool ReorderRows(const std::vector<unsigned>& order);
    // The row must exist.
    const wxRow& GetRow(unsigned row) const { return m_rows[row]; }
    void RecalcRowHeights();

    // Does not recompute the row height.
    void SetCellText(const wxString& text, unsigned row, unsigned col);
    void SetCellBackgroundColour(const wxColour& colour, unsigned row, unsigned col);
    void SetCellTextColour(const wxColour& colour, unsigned row, unsigned col);
    // Neither repaints nor remeasures: callers follow a change of fonts with RecalcRowHeights.
    void SetCellFont(const wxFont& font, unsigned row, unsigned col);

    void AutoSizeColumns();
    // Fits the column to its title and cells; does not notify by itself.
    void AutoSizeColumn(unsigned col);
    // RecalcRowHeights and AutoSizeColumns with one notice: the same heights and widths. Without
    // a view, one pass over the rows measures each text once for both.
    void RecalcRowHeightsAndColumnWidths();

    // Refreshes the attached view's scroll ranges and repaints it.
    void NotifyChanged();

private:
    void Sort();
    wxRow* RowAt(unsigned row) { return row < m_rows.size() ? &m_rows[row] : nullptr; }
    const wxRow* RowAt(unsigned row) const { return row < m_rows.size() ? &m_rows[row] : nullptr; }
    bool HasCell(unsigned row, unsigned col) const {
        return row < m_rows.size() && col < m_rows[row].GetItemCount();
    }
    wxWindow* ViewWindow() const;
    // Sets a fitted column's width (at least the minimum) and keeps the total.
    void SetFittedWidth(unsigned col, int width);

    int m_sortColumn = -1;
    int m_sortDirection = SortNone;
    std::vector<wxColumn> m_columns;
    std::vector<wxRow> m_rows;
    int m_totalWidth = 0;
    wxCellView* m_view = nullptr;
};
