#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <gtk/gtk.h>

#include <map>
#include <utility>

class wxCellView;

// What a screen reader is told of a cell view: a table (ATK's table and selection interfaces,
// exported over AT-SPI) of the data source's rows and columns, with the column titles as its
// column headers, each cell named by its text, and the view's selection as its selection.
//
// The toolkit draws the view itself, so GTK alone would expose it as an empty panel. The table
// takes the place of the accessible object of the view's client widget, and is made only when
// an assistive technology first asks for it; until then the view pays nothing for it.
class wxCellViewAccessible {
public:
    explicit wxCellViewAccessible(wxCellView* view);
    ~wxCellViewAccessible();
    wxCellViewAccessible(const wxCellViewAccessible&) = delete;
    wxCellViewAccessible& operator=(const wxCellViewAccessible&) = delete;

    // The table object (made now when nobody has asked for it yet), or nullptr without a widget.
    AtkObject* GetTable();
    // The table's own name (what the list is: "Hosts"), kept for when the table is made.
    void SetName(const wxString& name);
    // Brings what the screen reader has been told up to date with the view: the number of rows
    // and columns, the texts of the cells it holds, the selection and the focused cell. Cheap
    // while nobody has asked for the table; the view calls it after each change.
    void Sync();

    // What the table's interfaces read (they are called by the toolkit's accessibility bridge).
    int RowCount() const;
    int ColumnCount() const;
    wxString CellText(int row, int col) const;
    wxString ColumnTitle(int col) const;
    bool IsSelected(int row, int col) const;
    // The cell the keyboard is on (the selected cell or the selected row's first), or -1s.
    std::pair<int, int> ActiveCell() const;
    bool HasFocus() const;
    // The cell's rectangle in the view's client area (a header cell for row -1).
    wxRect CellRect(int row, int col) const;
    // The client area's origin on the screen, and the window's client origin on the screen.
    wxPoint ClientOrigin() const;
    wxPoint WindowOrigin() const;
    bool IsRowShowing(int row) const;
    // Selects the row, as a click on it would; false when there is no such row.
    bool SelectRow(int row);
    void ClearSelection();
    // The shared object of the cell (row -1: the column's header), made on first use.
    AtkObject* Cell(int row, int col);
    // The object's view is gone: every later question is answered with nothing.
    void Detach();

private:
    void ReleaseCellsOutside(int rows, int columns);
    void NotifyFocus(const std::pair<int, int>& previous, const std::pair<int, int>& now);

    wxCellView* m_view;
    GtkWidget* m_widget = nullptr;
    AtkObject* m_table = nullptr;
    // The cells a screen reader has asked for, by (row, column); each holds one reference.
    std::map<std::pair<int, int>, AtkObject*> m_cells;
    int m_rows = 0;
    int m_columns = 0;
    int m_selectedRow = -1;
    int m_selectedColumn = -1;
    std::pair<int, int> m_active{-1, -1}; // the focused cell as last told
    wxString m_name;
};
