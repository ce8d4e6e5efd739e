#pragma once

#include "ui/controls/wxCellViewDataSource.h"
#include "ui/controls/wxCellViewRowGeometry.h"
#include "ui/controls/wxColumn.h"

#include <wx/event.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <functional>
#include <memory>
#include <utility>

class wxCellViewAccessible;
class wxCellViewHeader;

// What a selection covers: one cell, or the whole row.
enum wxCellViewSelectionMode { CellSelection = 0, RowSelection = 1 };

// Command events of the cell view; each carries the view's id, the view as object and an integer.
wxDECLARE_EVENT(wxEVT_CELLVIEW_SELECTION_CHANGED, wxCommandEvent); // new selected row, or -1
wxDECLARE_EVENT(wxEVT_CELLVIEW_ROW_ACTIVATED, wxCommandEvent);     // the double-clicked row
wxDECLARE_EVENT(wxEVT_CELLVIEW_HOVER_CHANGED, wxCommandEvent);     // new hover row, or -1
wxDECLARE_EVENT(wxEVT_CELLVIEW_COLUMN_CLICKED, wxCommandEvent);    // the clicked column (posted)
wxDECLARE_EVENT(wxEVT_CELLVIEW_COLUMN_RESIZED, wxCommandEvent);    // the column the user resized (posted)

// A scrolled table that draws the rows of a data source as cells under a header strip.
// The view neither owns the data source nor is owned by it.
class wxCellView : public wxScrolled<wxPanel> {
public:
    wxCellView(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~wxCellView() override;

    void SetDataSource(wxCellViewDataSource* source);
    wxCellViewDataSource* GetDataSource() const { return m_dataSource; }

    void SetSelectionMode(int mode);
    int GetSelectionMode() const { return m_selectionMode; }
    int GetSelectedRow() const { return m_selectedRow; }
    int GetSelectedColumn() const { return m_selectedColumn; }
    wxString GetSelectedRowId() const { return m_selectedRowId; }
    // Selects the row with the id, or clears the selection for an empty id.
    bool SelectRowById(const wxString& id);

    // A hint drawn in the middle of the view while it has no rows (nothing when empty).
    void SetEmptyText(const wxString& text);
    const wxString& GetEmptyText() const { return m_emptyText; }

    // No hover highlight is drawn while the colour is invalid.
    void SetHoverColour(const wxColour& colour);
    const wxColour& GetHoverColour() const { return m_hoverColour; }
    void SetHoverRow(int row);
    int GetHoverRow() const { return m_hoverRow; }
    // Whether the cell under the mouse shows its whole text as a tool tip (a cut one, a failure's
    // reason); off at first.
    void SetCellToolTips(bool show);
    // What the tool tip of a cell says, when more than its text (empty function: the text).
    using CellToolTipSource = std::function<wxString(unsigned row, unsigned col)>;
    void SetCellToolTipSource(CellToolTipSource source);

    // Scroll ranges from the data source: one unit per pixel across, about one row per unit down,
    // the vertical range ending within one unit below the last row.
    void AdjustScrollbars() override;
    void RefreshRow(int row);
    // Scrolls as little as needed for the whole row to show below the header.
    void EnsureRowVisible(int row);
    // The first row showing below the header (wholly or in part), -1 without rows.
    int GetFirstVisibleRow() const;
    // Scrolls the row to the top of the view, as far as the scroll range allows.
    void ScrollRowToTop(int row);
    bool HitTest(const wxPoint& point, int* row, int* col) const;
    void AutoSizeColumn(unsigned col);

    unsigned GetColumnCount() const;
    wxString GetColumnTitle(unsigned col) const;
    int GetColumnWidth(unsigned col) const;
    int GetColumnAlignment(unsigned col) const;
    int GetTotalWidth() const;
    int GetRowHeight(unsigned row) const;
    bool SetColumnWidth(unsigned col, int width);
    int GetHeaderHeight() const { return m_headerHeight; }
    wxCellViewHeader* GetHeader() const { return m_header; }
    bool HasFocusFlag() const { return m_hasFocus; }
    // What screen readers are told of the view (a table of its cells).
    wxCellViewAccessible* GetAccessible() const { return m_accessible.get(); }

    // Draws the rows into a device context whose origin is already set for the scroll offset.
    void DrawContents(wxDC& dc);
    // Scroll offset in pixels.
    wxPoint GetScrollOffset() const;
    // Row positions as of the data source's last change notice.
    const wxCellViewRowGeometry& GetRowGeometry() const;

    // Scrolling repaints the whole client area from the buffer: nothing is blitted, so the
    // header child stays where it is.
    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;

private:
    void ShowCellToolTip(int row, int col);
    // The hover row becomes the row under the pointer when the pointer is over this view, else none.
    void HoverAtPointer();

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnScrollWin(wxScrollWinEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);

    // Selects the cell under the point; true when a cell was hit.
    bool SelectAt(const wxPoint& point);
    void SendCommand(const wxEventType& type, int value);
    void ScrollOneUnit(int direction);
    void KeepSelectionInSight(bool movedUp);
    void DrawEmptyText(wxDC& dc, const wxPoint& offset, const wxSize& client);
    static void DrawFocusRectangle(wxDC& dc, const wxRect& rect, const wxColour& grid,
                                   const wxColour& selection);

    wxCellViewDataSource* m_dataSource = nullptr;
    int m_selectedRow = -1;
    int m_selectedColumn = -1;
    wxString m_selectedRowId;
    bool m_hasFocus = false;
    wxCellViewHeader* m_header = nullptr;
    int m_headerHeight = 0;
    int m_selectionMode = CellSelection;
    int m_hoverRow = -1;
    bool m_cellToolTips = false;
    CellToolTipSource m_toolTipSource;
    std::pair<int, int> m_toolTipCell{-1, -1}; // the cell whose text the tool tip shows
    wxColour m_hoverColour;
    wxString m_emptyText;
    bool m_adjustingScrollbars = false;
    // Rebuilt on every change notice of the data source (which adjusts the scroll bars) and
    // whenever its row count no longer matches, so lookups never read past the rows.
    mutable wxCellViewRowGeometry m_geometry;
    std::unique_ptr<wxCellViewAccessible> m_accessible;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(wxCellView);
    wxDECLARE_EVENT_TABLE();

public:
    wxCellView() = default; // for the run-time class information only
};
