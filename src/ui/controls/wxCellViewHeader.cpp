/*
 * Paints a cell view's column titles and turns mouse actions on them into hover feedback, sorting
 * and column resizing. Column positions are running sums of widths in content pixels: drawing
 * shifts the device origin by the owner's horizontal scroll and mouse handling adds the same
 * offset, so both share one coordinate system. Movement without a button records the edge under
 * the pointer and a press records a column; dragging and release then act on those records.
 * Dragged widths and sort orders go straight to the data source, and events queued on the owner
 * report them afterwards.
 */
#include "ui/controls/wxCellViewHeader.h"

#include "ui/controls/wxCellView.h"
#include "ui/themes/Theme.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdlib>

wxIMPLEMENT_DYNAMIC_CLASS(wxCellViewHeader, wxWindow);

// clang-format off
wxBEGIN_EVENT_TABLE(wxCellViewHeader, wxWindow)
    EVT_PAINT(wxCellViewHeader::OnPaint)
    EVT_MOUSE_EVENTS(wxCellViewHeader::OnMouse)
    EVT_ERASE_BACKGROUND(wxCellViewHeader::OnEraseBackground)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

constexpr int kEdgeGrip = 6;
constexpr int kMinColumnWidth = 10;
constexpr int kArrowWidth = 8;
constexpr int kArrowHeight = 7;
constexpr int kArrowGap = 4;

// The comparison is strict, so an edge at 100 is gripped from 95 to 105.
bool NearEdge(int x, int edge) {
    return std::abs(x - edge) < kEdgeGrip;
}

} // namespace

wxCellViewHeader::wxCellViewHeader(wxCellView* owner)
    : m_owner(owner), m_resizeCursor(wxCURSOR_SIZEWE), m_currentCursor(wxCURSOR_ARROW) {
    // wxAutoBufferedPaintDC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(owner, wxID_ANY, wxPoint(0, 0), wxSize(owner->GetClientSize().x, owner->GetHeaderHeight() + 1),
           wxBORDER_NONE, "wxcellviewheader");
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
}

void wxCellViewHeader::OnPaint(wxPaintEvent& WXUNUSED(event)) {
    m_needsRepaint = false;
    // The strip must sit at the owner's origin, because DrawContents applies the horizontal scroll
    // itself; a strip that had also been moved would show its titles shifted twice.
    if (GetPosition() != wxPoint(0, 0)) {
        Move(0, 0);
    }
    wxAutoBufferedPaintDC dc(this);
    DrawContents(dc);
}

void wxCellViewHeader::DrawContents(wxDC& dc) {
    const int scrollX = m_owner->GetScrollOffset().x;
    const wxColour face = systemColour(wxSYS_COLOUR_BTNFACE);
    const wxPen highlightPen(systemColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    const wxPen shadowPen(systemColour(wxSYS_COLOUR_BTNSHADOW));
    const int H = m_owner->GetHeaderHeight();
    const int W = m_owner->GetClientSize().x;

    dc.SetDeviceOrigin(-scrollX, 0);
    dc.SetBackground(wxBrush(face));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetBrush(wxBrush(face));

    const wxCellViewDataSource* source = m_owner->GetDataSource();
    const unsigned columns = m_owner->GetColumnCount();
    int d = 0;
    for (unsigned col = 0; col < columns; ++col) {
        const int w = m_owner->GetColumnWidth(col);
        const bool pressed = static_cast<int>(col) == m_pressedColumn;
        // A pressed column draws its title one pixel further right and down, so it looks pushed
        // in.
        const int p = pressed ? 1 : 0;
        const wxColour titleColour =
            static_cast<int>(col) == m_hoverColumn ? mutedText(face) : GetForegroundColour();

        dc.SetPen(*wxTRANSPARENT_PEN);
        if (pressed) {
            dc.DrawRectangle(d, 0, w - 1, H + 1);
            dc.SetPen(shadowPen);
            dc.DrawLine(d, 0, d + w - 1, 0);
            dc.DrawLine(d, 0, d, H + 1);
        } else {
            dc.DrawRectangle(d, 0, w - 1, H);
            dc.SetPen(highlightPen);
            dc.DrawLine(d, 0, d + w - 1, 0);
            dc.DrawLine(d, 0, d, H - 1);
            dc.SetPen(shadowPen);
            dc.DrawLine(d, H - 1, d + w - 1, H - 1);
            dc.DrawLine(d + w - 2, 0, d + w - 2, H);
        }

        const wxString title = m_owner->GetColumnTitle(col);
        wxCoord tw = 0;
        wxCoord th = 0;
        dc.GetTextExtent(title, &tw, &th);
        const int alignment = m_owner->GetColumnAlignment(col);
        int offset = 4 + p;
        if (alignment == AlignRight) {
            // Right-aligned titles end 6 pixels before the column's right side: width 100 and text
            // 40 give offset 54. A title wider than its column gets a negative offset and loses
            // its start to the clipper below.
            offset = w + p - tw - 6;
        } else if (alignment == AlignCentre) {
            offset = p + (w - 1 - tw) / 2 + 1;
        }
        const int titleY = (H - th) / 2 - 1 + p;

        // The clipper lives for one pass of the loop, so a long title or the arrow cannot spill
        // into the next column, whose own background is then drawn unclipped.
        wxDCClipper clip(dc, wxRect(d, 0, w - 1, H));
        dc.SetTextForeground(titleColour);
        dc.DrawText(title, d + offset, titleY);

        if (source && source->GetSortColumn() == static_cast<int>(col) &&
            source->GetSortDirection() != SortNone) {
            const int a = FromDIP(kArrowWidth);
            const int b = FromDIP(kArrowHeight);
            const int g = FromDIP(kArrowGap);
            // A right-aligned title leaves no room after it, so its arrow goes to the column's
            // left side; otherwise the arrow follows the text.
            const int x0 = alignment == AlignRight ? d + g : d + offset + tw + g;
            const int c = titleY + th / 2;
            wxPoint points[3];
            // Ascending puts the base below and the tip above. With a = 8 and b = 7 the base runs
            // from x0 to x0 + 8 at c + 3, and the tip is at x0 + 4, c - 3.
            if (source->GetSortDirection() == SortAscending) {
                points[0] = wxPoint(x0, c + b / 2);
                points[1] = wxPoint(x0 + a, c + b / 2);
                points[2] = wxPoint(x0 + a / 2, c - b / 2);
            } else {
                points[0] = wxPoint(x0, c - b / 2);
                points[1] = wxPoint(x0 + a, c - b / 2);
                points[2] = wxPoint(x0 + a / 2, c + b / 2);
            }
            dc.SetPen(wxPen(titleColour));
            dc.SetBrush(wxBrush(titleColour));
            dc.DrawPolygon(3, points, 0, 0, wxODDEVEN_RULE);
            // The next column's rectangle is filled with the current brush, so the face colour has
            // to be put back.
            dc.SetBrush(wxBrush(face));
        }
        d += w;
    }

    // Fills the strip to the right of the last column with a blank header face.
    if (d < W) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(d, 0, W - d - 1, H);
        dc.SetPen(highlightPen);
        dc.DrawLine(d, 0, W - 1, 0);
        dc.DrawLine(d, 0, d, H - 1);
        dc.SetPen(shadowPen);
        dc.DrawLine(d, H - 1, W - 1, H - 1);
    }
}

// DrawContents clears the whole background itself, so erasing first would only add flicker.
void wxCellViewHeader::OnEraseBackground(wxEraseEvent& WXUNUSED(event)) {}

int wxCellViewHeader::ContentX(const wxMouseEvent& event) const {
    return event.GetX() + m_owner->GetScrollOffset().x;
}

int wxCellViewHeader::ColumnLeft(int col) const {
    int left = 0;
    for (int c = 0; c < col; ++c) {
        left += m_owner->GetColumnWidth(static_cast<unsigned>(c));
    }
    return left;
}

void wxCellViewHeader::OnMouse(wxMouseEvent& event) {
    const int x = ContentX(event);
    // Moving() is true only while no button is down, so the edge found by TrackHover stays fixed
    // throughout a drag.
    if (event.Moving()) {
        TrackHover(x);
    } else if (event.LeftDown()) {
        PressAt(x);
    } else if (event.Dragging() && event.LeftIsDown()) {
        if (m_resizeColumn >= 0) {
            DragEdge(x);
        }
    } else if (event.LeftUp()) {
        // Reports a resize once, at the end of the drag, and only if the edge was actually
        // dragged.
        if (m_draggedEdge && m_resizeColumn >= 0) {
            PostResized(m_resizeColumn);
        }
        m_draggedEdge = false;
        ReleasePressed();
    } else if (event.Leaving()) {
        m_hoverColumn = -1;
        // Forgetting the pressed column means that a release after the pointer has left does not
        // sort.
        m_pressedColumn = -1;
        m_needsRepaint = true;
    } else if (event.LeftDClick()) {
        // On an edge a double click fits the column; elsewhere its second press is a click of
        // its own (a quick second click turns the sort round).
        if (!AutoSizeEdgeAt(x)) {
            PressAt(x);
        }
    }
    if (event.IsButton()) {
        m_owner->SetFocus();
        m_owner->Refresh();
    }
    if (m_needsRepaint) {
        Refresh();
    }
}

void wxCellViewHeader::TrackHover(int x) {
    int resize = -1;
    int hover = -1;
    int right = 0;
    for (unsigned col = 0; col < m_owner->GetColumnCount(); ++col) {
        right += m_owner->GetColumnWidth(col);
        // With widths 100 and 80, x = 103 hovers column 1 but grips the edge of column 0. Where
        // two edges are in reach, the later one wins.
        if (NearEdge(x, right)) {
            resize = static_cast<int>(col);
        }
        if (x < right) {
            hover = static_cast<int>(col);
            break;
        }
    }
    m_resizeColumn = resize;
    const wxCursor& wanted = resize >= 0 ? m_resizeCursor : *wxSTANDARD_CURSOR;
    if (!m_currentCursor.IsSameAs(wanted)) {
        m_currentCursor = wanted;
        SetCursor(m_currentCursor);
    }
    if (hover != m_hoverColumn) {
        m_hoverColumn = hover;
        m_needsRepaint = true;
    }
}

void wxCellViewHeader::PressAt(int x) {
    int right = 0;
    bool nearEdge = false;
    for (unsigned col = 0; col < m_owner->GetColumnCount(); ++col) {
        right += m_owner->GetColumnWidth(col);
        // The flag carries over from earlier columns, so a press just right of an edge, such as x
        // = 103 with the edge at 100, does not press the next column either.
        nearEdge = nearEdge || NearEdge(x, right);
        if (x < right) {
            if (!nearEdge && m_pressedColumn != static_cast<int>(col)) {
                m_pressedColumn = static_cast<int>(col);
                m_needsRepaint = true;
            }
            return;
        }
    }
    if (m_pressedColumn != -1) {
        m_pressedColumn = -1;
        m_needsRepaint = true;
    }
}

void wxCellViewHeader::DragEdge(int x) {
    wxCellViewDataSource* source = m_owner->GetDataSource();
    if (!source) {
        return;
    }
    // With the column's left side at 100, x = 150 gives width 50, while x = 105 is held at the
    // minimum of 10.
    const int width = std::max(x - ColumnLeft(m_resizeColumn), kMinColumnWidth);
    source->SetColumnWidth(static_cast<unsigned>(m_resizeColumn), width);
    m_draggedEdge = true;
    if (source->GetTotalWidth() > m_owner->GetClientSize().x) {
        m_owner->AdjustScrollbars();
        // Remembers that the columns were too wide, so the scroll bars are adjusted once more when
        // they fit again and then left alone.
        m_overflow = true;
    } else if (m_overflow) {
        m_owner->AdjustScrollbars();
        m_overflow = false;
    }
    m_owner->Refresh();
    m_needsRepaint = true;
}

void wxCellViewHeader::ReleasePressed() {
    wxCellViewDataSource* source = m_owner->GetDataSource();
    const int col = m_pressedColumn;
    if (col >= 0 && m_resizeColumn < 0 && source && source->IsColumnSortable(static_cast<unsigned>(col))) {
        // Sorting changes row indices, so the selection is remembered by row id and restored after
        // the sort.
        const wxString selectedId = m_owner->GetSelectedRowId();
        // Only a column already sorted ascending turns to descending; a different or descending
        // column starts at ascending.
        const int direction = source->GetSortColumn() == col && source->GetSortDirection() == SortAscending
                                  ? SortDescending
                                  : SortAscending;
        source->SortByColumn(static_cast<unsigned>(col), direction);
        if (!selectedId.empty()) {
            m_owner->SelectRowById(selectedId);
        }
        auto* clicked = new wxCommandEvent(wxEVT_CELLVIEW_COLUMN_CLICKED, m_owner->GetId());
        clicked->SetEventObject(m_owner);
        clicked->SetInt(col);
        // wxQueueEvent takes ownership of the heap-allocated event and delivers it later, when the
        // source is already sorted.
        wxQueueEvent(m_owner, clicked);
        m_owner->Refresh();
    }
    m_pressedColumn = -1;
    m_needsRepaint = true;
}

void wxCellViewHeader::PostResized(int col) {
    auto* resized = new wxCommandEvent(wxEVT_CELLVIEW_COLUMN_RESIZED, m_owner->GetId());
    resized->SetEventObject(m_owner);
    resized->SetInt(col);
    wxQueueEvent(m_owner, resized);
}

bool wxCellViewHeader::AutoSizeEdgeAt(int x) {
    int right = 0;
    for (unsigned col = 0; col < m_owner->GetColumnCount(); ++col) {
        right += m_owner->GetColumnWidth(col);
        if (NearEdge(x, right)) {
            m_owner->AutoSizeColumn(col);
            PostResized(static_cast<int>(col));
            // Without this, moving before the button is released would drag the edge that was just
            // fitted.
            m_resizeColumn = -1;
            m_needsRepaint = true;
            m_owner->AdjustScrollbars();
            m_owner->Refresh();
            return true;
        }
    }
    return false;
}
