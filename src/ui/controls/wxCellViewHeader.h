#pragma once

#include <wx/cursor.h>
#include <wx/window.h>

class wxCellView;

// The header strip of a cell view: column titles, sort arrow, hover and pressed feedback,
// resizing by dragging a column edge and fitting a column by double-clicking its edge.
class wxCellViewHeader : public wxWindow {
public:
    explicit wxCellViewHeader(wxCellView* owner);

    int GetHoverColumn() const { return m_hoverColumn; }
    int GetPressedColumn() const { return m_pressedColumn; }
    int GetResizeColumn() const { return m_resizeColumn; }

    void MarkForRepaint() { m_needsRepaint = true; }
    // Draws the header into a device context (used by painting and by off-screen rendering).
    void DrawContents(wxDC& dc);

    // Clicks on the header must not pull the keyboard focus away from the view.
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnEraseBackground(wxEraseEvent& event);

    int ContentX(const wxMouseEvent& event) const;
    void TrackHover(int x);
    void PressAt(int x);
    void DragEdge(int x);
    void ReleasePressed();
    // Fits the column whose right edge is at x; false when x is on no edge.
    bool AutoSizeEdgeAt(int x);
    // Tells the view's owner that the user gave the column a new width.
    void PostResized(int col);
    int ColumnLeft(int col) const;

    wxCellView* m_owner = nullptr;
    bool m_needsRepaint = false;
    int m_hoverColumn = -1;
    int m_pressedColumn = -1;
    int m_resizeColumn = -1;
    wxCursor m_resizeCursor;
    wxCursor m_currentCursor;
    bool m_overflow = false;
    bool m_draggedEdge = false; // an edge moved since the button went down

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(wxCellViewHeader);
    wxDECLARE_EVENT_TABLE();

public:
    wxCellViewHeader() = default; // for the run-time class information only
};
