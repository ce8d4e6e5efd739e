#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

class wxCellView;
class wxWindow;

// Sort direction of a cell view table. Every value other than none and ascending sorts descending.
enum wxCellViewSortDirection { SortNone = 0, SortAscending = 1, SortDescending = 2 };

// What a cell view reads to show a table. Rows are indices into the source's current order.
class wxCellViewDataSource {
public:
    virtual ~wxCellViewDataSource() = default;

    virtual unsigned GetColumnCount() const = 0;
    virtual wxString GetColumnTitle(unsigned col) const = 0;
    virtual int GetColumnWidth(unsigned col) const = 0;
    virtual void SetColumnWidth(unsigned col, int width) = 0;
    // Same contract as SetColumnWidth; the view itself only calls SetColumnWidth.
    virtual void ResizeColumn(unsigned col, int width) = 0;
    virtual int GetTotalWidth() const = 0;
    virtual int GetColumnAlignment(unsigned col) const = 0;
    virtual bool IsColumnSortable(unsigned col) const = 0;

    virtual unsigned GetRowCount() const = 0;
    virtual int GetRowHeight(unsigned row) const = 0;
    virtual wxString GetRowId(unsigned row) const = 0;
    virtual wxString GetCellText(unsigned row, unsigned col) const = 0;
    virtual wxColour GetCellBackgroundColour(unsigned row, unsigned col) const = 0;
    virtual wxColour GetCellTextColour(unsigned row, unsigned col) const = 0;
    virtual wxFont GetCellFont(unsigned row, unsigned col) const = 0;
    virtual wxBitmap GetCellBitmap(unsigned row, unsigned col) const = 0;

    virtual void SortByColumn(unsigned col, int direction) = 0;
    virtual int GetSortColumn() const = 0;
    virtual int GetSortDirection() const = 0;
    virtual int FindRowById(const wxString& id) const = 0;

    virtual void SetView(wxCellView* view) = 0;
    virtual wxCellView* GetView() const = 0;
};

// Width of the text in the font plus 10 pixels of padding. Measures on a client device context
// of the window, or on a memory device context when no window is given.
int MeasureTextWidth(const wxString& text, const wxFont& font, wxWindow* window = nullptr);

// Height of the text's extent in the font; for an empty text the font's character height plus 4.
int MeasureTextHeight(const wxString& text, const wxFont& font, wxWindow* window = nullptr);

// MeasureTextWidth and MeasureTextHeight at once, with one measure of the text.
wxSize MeasureTextSize(const wxString& text, const wxFont& font, wxWindow* window = nullptr);
