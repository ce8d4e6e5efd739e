/*
 * Draws a scrolling table of cells under a header and turns mouse, wheel and key input into
 * selection, hover, activation and scrolling. The view keeps no cell data: each paint asks the
 * data source for the text, colours, fonts and bitmaps of the cells in sight. Painting, hit tests
 * and scrolling share one cached row geometry, measured in content pixels from the top of the
 * unscrolled view with the header's height included. After rows change, AdjustScrollbars has to
 * run (SetDataSource calls it) to rebuild that cache and the scroll range. Selection and hover
 * changes are stored first, then a repaint is requested, then the command event goes out, so
 * listeners see the new state.
 */
#include "ui/controls/wxCellView.h"

#include "ui/controls/wxCellViewAccessible.h"
#include "ui/controls/wxCellViewHeader.h"
#include "ui/themes/Theme.h"

#include <wx/arrstr.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/utils.h> // wxGetMousePosition

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

// For the first three events GetInt() is a row index. In the selection event -1 means the
// selection was cleared, in the hover event that the mouse is over no row.
wxDEFINE_EVENT(wxEVT_CELLVIEW_SELECTION_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_CELLVIEW_ROW_ACTIVATED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_CELLVIEW_HOVER_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_CELLVIEW_COLUMN_CLICKED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_CELLVIEW_COLUMN_RESIZED, wxCommandEvent);

wxIMPLEMENT_DYNAMIC_CLASS(wxCellView, wxPanel);

// clang-format off
wxBEGIN_EVENT_TABLE(wxCellView, wxPanel)
    EVT_PAINT(wxCellView::OnPaint)
    EVT_MOUSE_EVENTS(wxCellView::OnMouse)
    EVT_KEY_DOWN(wxCellView::OnKeyDown)
    EVT_SIZE(wxCellView::OnSize)
    EVT_ERASE_BACKGROUND(wxCellView::OnEraseBackground)
    EVT_SET_FOCUS(wxCellView::OnSetFocus)
    EVT_KILL_FOCUS(wxCellView::OnKillFocus)
    EVT_SCROLLWIN(wxCellView::OnScrollWin)
    EVT_SYS_COLOUR_CHANGED(wxCellView::OnSysColourChanged)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// One notch of an ordinary wheel; OnWheel scrolls by one unit each time this much rotation has
// built up.
constexpr int kWheelStep = 120;
// Added to the measured text width in AutoSizeColumn, so it has to leave room for kTextInset on
// both sides.
constexpr int kCellPadding = 10;
// Space between a cell's bitmap and its text; a cell with a bitmap alone gets none.
constexpr int kBitmapGap = 4;
constexpr int kTextInset = 4;
constexpr int kSortArrowAllowance = 14;
constexpr int kMinColumnWidth = 10;
// How far a selected row's cells move towards the selection colour: their own colours (a status)
// stay readable under it, and a frame around the row shows the selection.
constexpr double kSelectionTint = 0.25;
// The same for the row under the mouse: a status colour stays a status colour under it.
constexpr double kHoverTint = 0.4;

// Wheel rotation not yet turned into a scroll step. One total for the process: a notch that
// starts over one cell view and ends over another still adds up.
int g_wheelRotation = 0;

} // namespace

wxCellView::wxCellView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxScrolled<wxPanel>(parent, id, pos, size, wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER | wxTAB_TRAVERSAL) {
    // The scroll helper pushes a handler of its own that would scroll a second time on every
    // scroll and wheel event; the view computes every position itself.
    DeleteEvtHandler();

    // OnPaint covers the whole client area itself, and wxAutoBufferedPaintDC requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    // Measured after SetFont, because the height follows the view's font. Every row position
    // includes it, so GetRowGeometry compares it with the cached value and rebuilds when the two
    // differ.
    m_headerHeight = MeasureTextHeight(wxString(), GetFont(), this);
    m_header = new wxCellViewHeader(this);
    // One pixel per unit in both directions until AdjustScrollbars works out a vertical unit from
    // the rows.
    SetScrollRate(1, 1);
    m_accessible = std::make_unique<wxCellViewAccessible>(this);
}

wxCellView::~wxCellView() {
    // The data source usually outlives the view; it must not notify a destroyed window.
    if (m_dataSource && m_dataSource->GetView() == this) {
        // Only a link that still points here is cut: the source may have been handed to another
        // view since.
        m_dataSource->SetView(nullptr);
    }
}

// Links the view and the source to each other; the view does not own the source, and null is
// accepted. Passing the current source again keeps the link and measures and repaints everything
// anew. The selected index is not touched here, so a caller whose rows have moved can use
// SelectRowById to find the row again.
void wxCellView::SetDataSource(wxCellViewDataSource* source) {
    if (m_dataSource && m_dataSource != source && m_dataSource->GetView() == this) {
        m_dataSource->SetView(nullptr);
    }
    m_dataSource = source;
    if (m_dataSource) {
        m_dataSource->SetView(this);
    }
    AdjustScrollbars();
    m_header->MarkForRepaint();
    m_header->Refresh();
    // The rows may have changed under a resting mouse (or one that left for a dialog without a
    // leave event): the hover row follows the pointer, not the old index.
    HoverAtPointer();
    Refresh();
}

// An empty function makes ShowCellToolTip fall back to the cell's own text.
void wxCellView::SetCellToolTipSource(CellToolTipSource source) {
    m_toolTipSource = std::move(source);
    // Forgetting the last cell makes the next mouse move over it ask for its text again;
    // ShowCellToolTip would otherwise take it as already shown.
    m_toolTipCell = {-1, -1};
}

void wxCellView::SetCellToolTips(bool show) {
    m_cellToolTips = show;
    m_toolTipCell = {-1, -1};
    // Removed here because ShowCellToolTip returns at once when tips are off and would leave the
    // old one standing.
    UnsetToolTip();
}

// Runs on every mouse move, so it acts only when the cell differs from the last one. Off the cells
// it is called with -1, -1; the text then stays empty and the tip is removed, as it is for a cell
// with no text.
void wxCellView::ShowCellToolTip(int row, int col) {
    if (!m_cellToolTips || !m_dataSource || std::pair(row, col) == m_toolTipCell) {
        return;
    }
    m_toolTipCell = {row, col};
    wxString text;
    if (row >= 0 && col >= 0) {
        const auto r = static_cast<unsigned>(row);
        const auto c = static_cast<unsigned>(col);
        text = m_toolTipSource ? m_toolTipSource(r, c) : m_dataSource->GetCellText(r, c);
    }
    if (text.empty()) {
        UnsetToolTip();
    } else {
        SetToolTip(text);
    }
}

// Corrects an existing hover row and never starts one: with no hover row it returns, and the next
// mouse move sets it.
void wxCellView::HoverAtPointer() {
    if (m_hoverRow < 0) {
        return;
    }
    int row = -1;
    if (m_dataSource && IsShownOnScreen()) {
        const wxPoint client = ScreenToClient(wxGetMousePosition());
        // The client area is checked first because HitTest works from content positions and would
        // also find a row for a point beyond the window's edge.
        if (!GetClientRect().Contains(client) || !HitTest(client, &row, nullptr)) {
            row = -1;
        }
    }
    SetHoverRow(row);
}

// Values other than the two modes are ignored. The selected row and column are kept, so switching
// modes only changes how they are painted and how the keys move them.
void wxCellView::SetSelectionMode(int mode) {
    if (mode != CellSelection && mode != RowSelection) {
        return;
    }
    m_selectionMode = mode;
    Refresh();
}

// An empty id clears the selection and succeeds; an unknown id returns false and leaves the
// selection as it was. The event follows the row index, not the id: if a sort moves the selected
// row from index 3 to 7, selecting the same id again still sends it. The selected column is not
// changed.
bool wxCellView::SelectRowById(const wxString& id) {
    if (!m_dataSource) {
        return false;
    }
    const int previous = m_selectedRow;
    if (id.empty()) {
        m_selectedRow = -1;
        m_selectedRowId.clear();
        Refresh();
        if (previous != -1) {
            SendCommand(wxEVT_CELLVIEW_SELECTION_CHANGED, -1);
        }
        return true;
    }
    const int row = m_dataSource->FindRowById(id);
    if (row < 0) {
        return false;
    }
    m_selectedRow = row;
    m_selectedRowId = id;
    Refresh();
    if (row != previous) {
        SendCommand(wxEVT_CELLVIEW_SELECTION_CHANGED, row);
    }
    return true;
}

void wxCellView::SetEmptyText(const wxString& text) {
    if (text != m_emptyText) {
        m_emptyText = text;
        Refresh();
    }
}

// An invalid colour turns the hover tint off; the hover row is still tracked and its events are
// still sent.
void wxCellView::SetHoverColour(const wxColour& colour) {
    // Validity is compared before the values, since an invalid colour has no RGBA to read.
    const bool same = colour.IsOk() == m_hoverColour.IsOk() &&
                      (!colour.IsOk() || colour.GetRGBA() == m_hoverColour.GetRGBA());
    if (same) {
        return;
    }
    m_hoverColour = colour;
    RefreshRow(m_hoverRow);
}

// Repaints just the row that loses the tint and the row that gains it. Either may be -1 or past
// the end, which RefreshRow ignores.
void wxCellView::SetHoverRow(int row) {
    if (row == m_hoverRow) {
        return;
    }
    const int old = m_hoverRow;
    m_hoverRow = row;
    RefreshRow(old);
    RefreshRow(row);
    SendCommand(wxEVT_CELLVIEW_HOVER_CHANGED, row);
}

// Rebuilds the row geometry from the source's current heights, even if the row count is unchanged,
// and derives the scroll range from it.
void wxCellView::AdjustScrollbars() {
    // SetScrollbars below sets the virtual size, which comes back here: that inner call is the
    // base class's own work of sizing the scroll bars.
    if (m_adjustingScrollbars) {
        wxScrolled<wxPanel>::AdjustScrollbars();
        return;
    }
    // The accessible object is made last in the constructor, so a call that arrives before that
    // finds none.
    if (m_accessible) {
        m_accessible->Sync();
    }
    if (!m_dataSource) {
        return;
    }
    const unsigned rows = m_dataSource->GetRowCount();
    if (rows == 0) {
        m_geometry.Clear();
        return;
    }
    m_geometry.Rebuild(m_headerHeight, rows, [this](unsigned r) { return m_dataSource->GetRowHeight(r); });
    // The range ends where the painted rows end (the last row's bottom border), to within one
    // unit. Rows share their border lines, so full heights summed over n + 1 units overshoot by
    // about a pixel per row: at 5,000 rows the end of the range lay thousands of pixels below the
    // last row and the view showed nothing there.
    const std::int64_t contentHeight = m_geometry.GetRowTop(rows) + 1;
    // The unit is about one row's height, at least one pixel. With 100 rows and a content height
    // of 2,021 it is 2021 / 101 = 20 pixels.
    const std::int64_t pixelsPerUnit =
        std::max<std::int64_t>(contentHeight / (static_cast<std::int64_t>(rows) + 1), 1);
    // Rounded up so that the last row's end can be reached: (2021 + 19) / 20 = 102 units, or 2,040
    // pixels. The cap keeps units times pixels per unit within an int, as the toolkit multiplies
    // them.
    const std::int64_t units =
        std::min<std::int64_t>((contentHeight + pixelsPerUnit - 1) / pixelsPerUnit, INT_MAX / pixelsPerUnit);
    // SetScrollbars sets the position too, so the current one is passed back in; otherwise the
    // view would jump to the top left. Horizontally a unit is one pixel, so the total width serves
    // directly as the number of units.
    const wxPoint start = GetViewStart();
    m_adjustingScrollbars = true;
    SetScrollbars(1, static_cast<int>(pixelsPerUnit), m_dataSource->GetTotalWidth(), static_cast<int>(units),
                  start.x, start.y, true);
    m_adjustingScrollbars = false;
}

void wxCellView::RefreshRow(int row) {
    if (!m_dataSource || row < 0 || static_cast<unsigned>(row) >= m_dataSource->GetRowCount()) {
        return;
    }
    const wxCellViewRowGeometry& geometry = GetRowGeometry();
    const int top = static_cast<int>(geometry.GetRowTop(static_cast<unsigned>(row)));
    // The geometry counts from the top of the content, while RefreshRect wants client coordinates.
    const int y = CalcScrolledPosition(wxPoint(0, top)).y;
    const int width = GetClientSize().x;
    const int height = geometry.GetRowHeight(static_cast<unsigned>(row));
    if (width > 0 && height > 0) {
        RefreshRect(wxRect(0, y, width, height), false);
    }
}

// Scrolls straight to the row if it is not fully in sight, and does nothing if it is.
// KeepSelectionInSight, used for the keys, moves by a single unit instead.
void wxCellView::EnsureRowVisible(int row) {
    if (!m_dataSource || row < 0 || static_cast<unsigned>(row) >= m_dataSource->GetRowCount()) {
        return;
    }
    const wxCellViewRowGeometry& geometry = GetRowGeometry();
    const std::int64_t top = geometry.GetRowTop(static_cast<unsigned>(row));
    const std::int64_t bottom = top + geometry.GetRowHeight(static_cast<unsigned>(row));
    const std::int64_t offsetY = GetScrollOffset().y;
    const int clientHeight = GetClientSize().y;
    int unitY = 1;
    GetScrollPixelsPerUnit(nullptr, &unitY);
    unitY = std::max(unitY, 1);
    // The header covers the top of the client area.
    if (top - m_headerHeight < offsetY) {
        // Rounded down, so the row's top never ends up under the header. With a top of 415, a
        // header of 21 and units of 20, 394 / 20 = 19 gives an offset of 380.
        Scroll(-1, static_cast<int>(std::max<std::int64_t>(top - m_headerHeight, 0) / unitY));
    } else if (bottom > offsetY + clientHeight && clientHeight > m_headerHeight) {
        // Rounded up, so the row's last pixel comes into view. With a bottom of 1005, a client
        // height of 300 and units of 20, (705 + 19) / 20 = 36 gives an offset of 720, and the view
        // ends at 1020.
        Scroll(-1, static_cast<int>((bottom - clientHeight + unitY - 1) / unitY));
    } else {
        return;
    }
    Refresh();
}

// Returns -1 when there are no rows or none lies below the header's edge.
int wxCellView::GetFirstVisibleRow() const {
    const wxCellViewRowGeometry& geometry = GetRowGeometry();
    if (geometry.GetRowCount() == 0) {
        return -1;
    }
    // The row at the top edge counts when the greater part of it shows, else the next one.
    const std::int64_t y = GetScrollOffset().y + m_headerHeight;
    unsigned row = geometry.FirstRowBelow(y);
    // With the header's lower edge at 121, a row at 100 that is 21 high has its middle at 110,
    // above the edge, so the next row is taken. The last row is kept however little of it shows.
    if (row < geometry.GetRowCount() && geometry.GetRowTop(row) + geometry.GetRowHeight(row) / 2 < y &&
        row + 1 < geometry.GetRowCount()) {
        ++row;
    }
    return row < geometry.GetRowCount() ? static_cast<int>(row) : -1;
}

// Scroll positions are whole units, so the row can land up to half a unit off the header's edge.
// With a distance of 394 and units of 20, (394 + 10) / 20 = 20 gives 400, which hides 6 pixels of
// the row.
void wxCellView::ScrollRowToTop(int row) {
    if (!m_dataSource || row < 0 || static_cast<unsigned>(row) >= m_dataSource->GetRowCount()) {
        return;
    }
    const std::int64_t top = GetRowGeometry().GetRowTop(static_cast<unsigned>(row));
    int unitY = 1;
    GetScrollPixelsPerUnit(nullptr, &unitY);
    unitY = std::max(unitY, 1);
    // The unit nearest to the row's top: the row shows at least half a unit's worth whole.
    Scroll(-1, static_cast<int>((std::max<std::int64_t>(top - m_headerHeight, 0) + unitY / 2) / unitY));
    Refresh();
}

// Takes client coordinates. Returns false without a source, right of the last column or outside
// the rows, and then leaves `row` and `col` untouched; either pointer may be null.
bool wxCellView::HitTest(const wxPoint& point, int* row, int* col) const {
    if (!m_dataSource) {
        return false;
    }
    const wxPoint p = CalcUnscrolledPosition(point);
    int hitColumn = -1;
    int right = 0;
    for (unsigned c = 0; c < m_dataSource->GetColumnCount(); ++c) {
        right += m_dataSource->GetColumnWidth(c);
        // A column owns its left edge but not its right one: with widths 50 and 80, x = 49 is
        // column 0 and x = 50 is column 1.
        if (right > p.x) {
            hitColumn = static_cast<int>(c);
            break;
        }
    }
    if (hitColumn < 0) {
        return false;
    }
    const int hitRow = GetRowGeometry().HitTestRow(p.y);
    if (hitRow < 0) {
        return false;
    }
    if (row) {
        *row = hitRow;
    }
    if (col) {
        *col = hitColumn;
    }
    return true;
}

// Measures the title and the text of every row, not only those in sight, so the cost grows with
// the row count.
void wxCellView::AutoSizeColumn(unsigned col) {
    if (!m_dataSource || col >= m_dataSource->GetColumnCount()) {
        return;
    }
    wxClientDC dc(this);
    const auto textWidth = [&](const wxString& text, const wxFont& font) {
        dc.SetFont(font);
        return dc.GetTextExtent(text).GetWidth();
    };
    const int sortAllowance = m_dataSource->IsColumnSortable(col) ? FromDIP(kSortArrowAllowance) : 0;
    // A sortable title also reserves room for the arrow: at 100% scaling a title of 60 pixels
    // needs 14 + 60 + 10 = 84. A cell text of 95 then widens the column to 105.
    int w = sortAllowance + textWidth(m_dataSource->GetColumnTitle(col), GetFont()) + kCellPadding;
    w = std::max(std::max(w, 0), kMinColumnWidth);
    for (unsigned r = 0; r < m_dataSource->GetRowCount(); ++r) {
        const wxFont cellFont = m_dataSource->GetCellFont(r, col);
        w = std::max(w, textWidth(m_dataSource->GetCellText(r, col), cellFont.IsOk() ? cellFont : GetFont()) +
                            kCellPadding);
    }
    m_dataSource->SetColumnWidth(col, w);
}

// This getter and the ones down to GetRowHeight answer 0 or an empty string while no source is
// set. Column and row numbers are passed on unchecked.
unsigned wxCellView::GetColumnCount() const {
    return m_dataSource ? m_dataSource->GetColumnCount() : 0;
}

wxString wxCellView::GetColumnTitle(unsigned col) const {
    return m_dataSource ? m_dataSource->GetColumnTitle(col) : wxString();
}

int wxCellView::GetColumnWidth(unsigned col) const {
    return m_dataSource ? m_dataSource->GetColumnWidth(col) : 0;
}

int wxCellView::GetColumnAlignment(unsigned col) const {
    return m_dataSource ? m_dataSource->GetColumnAlignment(col) : 0;
}

int wxCellView::GetTotalWidth() const {
    return m_dataSource ? m_dataSource->GetTotalWidth() : 0;
}

int wxCellView::GetRowHeight(unsigned row) const {
    return m_dataSource ? m_dataSource->GetRowHeight(row) : 0;
}

// False means only that there is no source; the width goes to the source as given.
bool wxCellView::SetColumnWidth(unsigned col, int width) {
    if (!m_dataSource) {
        return false;
    }
    m_dataSource->SetColumnWidth(col, width);
    return true;
}

// Rebuilds the cache when the row count or header height no longer matches. A change of row
// heights alone is not noticed here and needs AdjustScrollbars. The reference is to the shared
// cache, so a later call may change what it holds. Without a source the count is 0, which leaves
// no row to ask a height for.
const wxCellViewRowGeometry& wxCellView::GetRowGeometry() const {
    const unsigned rows = m_dataSource ? m_dataSource->GetRowCount() : 0;
    if (m_geometry.GetRowCount() != rows || m_geometry.GetHeaderHeight() != m_headerHeight) {
        m_geometry.Rebuild(m_headerHeight, rows,
                           [this](unsigned r) { return m_dataSource->GetRowHeight(r); });
    }
    return m_geometry;
}

// The content position at the client area's top left corner: at vertical position 5 with units of
// 20, y is 100.
wxPoint wxCellView::GetScrollOffset() const {
    return CalcUnscrolledPosition(wxPoint(0, 0));
}

// Repaints the whole view instead of moving the pixels already drawn. A vertical scroll leaves the
// header as it is.
void wxCellView::ScrollWindow(int dx, int WXUNUSED(dy), const wxRect* WXUNUSED(rect)) {
    if (dx != 0) {
        // The header follows the horizontal offset.
        m_header->MarkForRepaint();
        m_header->Refresh();
    }
    Refresh();
}

void wxCellView::OnPaint(wxPaintEvent& WXUNUSED(event)) {
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll offset, so that DrawContents can draw in content
    // coordinates.
    DoPrepareDC(dc);
    DrawContents(dc);
    // Every change of the rows or the selection asks for a repaint.
    if (m_accessible) {
        m_accessible->Sync();
    }
}

void wxCellView::DrawContents(wxDC& dc) {
    if (!m_dataSource) {
        return;
    }
    const wxPoint offset = GetScrollOffset();
    const wxSize client = GetClientSize();
    const wxPen gridPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE), 1, wxPENSTYLE_SOLID);

    dc.SetPen(wxPen(GetBackgroundColour()));
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    // Unscrolled, the fill starts below the header; once the offset exceeds the header's height it
    // starts at the offset.
    dc.DrawRectangle(offset.x, std::max(offset.y, m_headerHeight), client.x, client.y);

    const unsigned rows = m_dataSource->GetRowCount();
    if (rows == 0) {
        DrawEmptyText(dc, offset, client);
        return;
    }
    const unsigned columns = m_dataSource->GetColumnCount();
    const wxCellViewRowGeometry& geometry = GetRowGeometry();
    // Starts at the first row in reach instead of row 0, so a paint costs the same at the end of a
    // long table as at its start.
    unsigned row = geometry.FirstRowBelow(offset.y);
    int top = static_cast<int>(geometry.GetRowTop(row));

    const wxColour selectedBrush =
        wxSystemSettings::GetColour(m_hasFocus ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_GRAYTEXT);
    const wxColour selectedText(255, 255, 255);
    const int selectedRow = m_selectedRow;
    const int visibleRight = offset.x + client.x;
    wxRect focusRect;
    bool focusRecorded = false;
    wxFont currentFont;
    dc.SetPen(gridPen);

    // Ends at the first row that starts below the client area: with an offset of 100 and a height
    // of 300, the last row painted starts at 399 or above.
    for (; row < rows && top <= offset.y + client.y - 1; ++row) {
        const int height = geometry.GetRowHeight(row);
        const bool isSelectedRow = static_cast<int>(row) == selectedRow;
        const bool isHoverRow = m_hoverColour.IsOk() && static_cast<int>(row) == m_hoverRow;
        int x = 0;
        for (unsigned col = 0; col < columns; ++col) {
            const int width = m_dataSource->GetColumnWidth(col);
            // Cells wholly outside the visible columns would paint nothing that shows.
            if (x - 1 > visibleRight || x + width < offset.x) {
                x += width;
                continue;
            }
            const bool selected = isSelectedRow && (m_selectionMode == RowSelection ||
                                                    static_cast<int>(col) == m_selectedColumn);
            wxColour brush;
            wxColour text;
            const auto ownBackground = [&] {
                const wxColour own = m_dataSource->GetCellBackgroundColour(row, col);
                return isHoverRow ? mix(own, m_hoverColour, kHoverTint) : own;
            };
            if (selected && m_selectionMode == RowSelection) {
                // The hover tint goes on first and the selection tint over it, so a selected row
                // under the mouse shows both.
                brush = mix(ownBackground(), selectedBrush, kSelectionTint);
                text = m_dataSource->GetCellTextColour(row, col);
                if (!focusRecorded) {
                    // Taken from the first selected cell painted, yet it spans all columns, so the
                    // frame is right when the first columns are scrolled out of sight.
                    focusRect = wxRect(0, top, m_dataSource->GetTotalWidth(), height);
                    focusRecorded = true;
                }
            } else if (selected) {
                brush = selectedBrush;
                text = selectedText;
                if (!focusRecorded) {
                    focusRect = m_selectionMode == RowSelection
                                    ? wxRect(0, top, m_dataSource->GetTotalWidth(), height)
                                    : wxRect(x, top, width, height);
                    focusRecorded = true;
                }
            } else if (isHoverRow) {
                brush = ownBackground();
                text = m_dataSource->GetCellTextColour(row, col);
            } else {
                brush = m_dataSource->GetCellBackgroundColour(row, col);
                text = m_dataSource->GetCellTextColour(row, col);
            }
            dc.SetBrush(wxBrush(brush));
            // One pixel further left, so that the cell's left border falls on its neighbour's
            // right border: a cell at 50 with width 80 covers 49 to 129, and the next one starts
            // at 129.
            dc.DrawRectangle(x - 1, top, width + 1, height);

            const wxFont font = m_dataSource->GetCellFont(row, col);
            if (!currentFont.IsSameAs(font)) {
                dc.SetFont(font);
                currentFont = font;
            }
            const wxString label = m_dataSource->GetCellText(row, col);
            wxCoord tw = 0;
            wxCoord th = 0;
            dc.GetTextExtent(label, &tw, &th);
            const wxBitmap bitmap = m_dataSource->GetCellBitmap(row, col);
            // The bitmap and its gap count as part of the label, so both alignments below move
            // picture and text together.
            const int bw = bitmap.IsOk() ? bitmap.GetWidth() + (label.empty() ? 0 : kBitmapGap) : 0;
            int textOffset = kTextInset;
            switch (m_dataSource->GetColumnAlignment(col)) {
            case AlignRight:
                // With width 100, bitmap part 20 and text 40 this is 100 - 20 - 40 - 4 = 36: the
                // text starts at 56 and ends at 96, 4 pixels from the edge. A label too long for
                // the cell gets a negative offset and loses its start to the clip below.
                textOffset = width - bw - tw - kTextInset;
                break;
            case AlignCentre:
                textOffset = (width - bw - tw) / 2 + 1;
                break;
            default:
                break;
            }
            {
                // Keeps long text out of the neighbouring cells. The clip has to end with this
                // block, because the next cell's rectangle lies outside it.
                wxDCClipper clip(dc, wxRect(x, top, width, height));
                if (bitmap.IsOk()) {
                    dc.DrawBitmap(bitmap, x + textOffset, top + (height - bitmap.GetHeight()) / 2, true);
                }
                dc.SetTextForeground(text);
                dc.DrawText(label, x + textOffset + bw, top + (height - th) / 2 - 1);
            }
            x += width;
        }
        // Rows share a border line, so a row of height 21 at 100 puts the next one at 120. This
        // step has to agree with the row tops in the geometry, or hit tests would miss the painted
        // rows.
        top += height - 1;
    }

    // Drawn after all the rows, because the row below paints over the shared border line and would
    // cut off the frame's lower edge. If the selected row is out of sight nothing was recorded and
    // no frame is drawn.
    if (m_selectionMode == RowSelection && focusRecorded && focusRect.width > 0 && focusRect.height > 0) {
        // A two-pixel frame in the selection colour around the whole row.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(selectedBrush, 1));
        dc.DrawRectangle(focusRect);
        dc.DrawRectangle(focusRect.Deflate(1));
    } else if (m_hasFocus && focusRecorded && focusRect.width > 0 && focusRect.height > 0) {
        DrawFocusRectangle(dc, focusRect, gridPen.GetColour(), selectedBrush);
    }
}

// The offset is added to each position, which cancels the shifted origin and keeps the text
// centred while the view is scrolled.
void wxCellView::DrawEmptyText(wxDC& dc, const wxPoint& offset, const wxSize& client) {
    if (m_emptyText.empty()) {
        return;
    }
    // Each line centred across the view, the block in the middle of the space below the header.
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    // The null escape character turns escaping off, so a backslash in the text stays as it is.
    const wxArrayString lines = wxSplit(m_emptyText, '\n', '\0');
    const int lineHeight = dc.GetCharHeight() + FromDIP(4);
    const int blockHeight = lineHeight * static_cast<int>(lines.size());
    // With a height of 400, a header of 20 and a block of 40 the text starts 20 + 170 = 190 below
    // the top. If the block does not fit, the small minimum keeps its first line below the header.
    int y = offset.y + m_headerHeight + std::max((client.y - m_headerHeight - blockHeight) / 2, FromDIP(8));
    for (const wxString& line : lines) {
        const int width = dc.GetTextExtent(line).GetWidth();
        dc.DrawText(line, offset.x + std::max((client.x - width) / 2, FromDIP(8)), y);
        y += lineHeight;
    }
}

namespace {

wxColour Inverted(const wxColour& c) {
    return wxColour(255 - c.Red(), 255 - c.Green(), 255 - c.Blue());
}

} // namespace

// A dotted rectangle in the inverse of what lies under it. The cairo contexts of the GTK port
// cannot invert (a device context with wxINVERT draws nothing there), so the inversion is worked
// out here: the top, bottom and right edges lie on grid lines, the left edge inside the selection.
void wxCellView::DrawFocusRectangle(wxDC& dc, const wxRect& rect, const wxColour& grid,
                                    const wxColour& selection) {
    const auto dotted = [](const wxColour& colour) {
        wxPen pen(colour, 1, wxPENSTYLE_DOT);
        // Butt caps keep each dot one pixel long; other caps would grow into the gaps.
        pen.SetCap(wxCAP_BUTT);
        return pen;
    };
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(dotted(Inverted(grid)));
    // DrawLine leaves out its end point, hence the + 1 to reach the corner.
    dc.DrawLine(rect.GetLeft(), rect.GetTop(), rect.GetRight() + 1, rect.GetTop());
    dc.DrawLine(rect.GetLeft(), rect.GetBottom(), rect.GetRight() + 1, rect.GetBottom());
    dc.DrawLine(rect.GetRight(), rect.GetTop(), rect.GetRight(), rect.GetBottom() + 1);
    dc.SetPen(dotted(Inverted(selection)));
    // Starts one pixel down and stops before the bottom, as both corners already belong to the
    // horizontal lines.
    dc.DrawLine(rect.GetLeft(), rect.GetTop() + 1, rect.GetLeft(), rect.GetBottom());
}

// Returns false and keeps the old selection when the point is on no cell. Moving to another cell
// in the same row repaints but sends no event, since the event reports rows.
bool wxCellView::SelectAt(const wxPoint& point) {
    int row = -1;
    int col = -1;
    if (!HitTest(point, &row, &col)) {
        return false;
    }
    const int previous = m_selectedRow;
    m_selectedRow = row;
    m_selectedColumn = col;
    m_selectedRowId = m_dataSource->GetRowId(static_cast<unsigned>(row));
    Refresh();
    if (row != previous) {
        SendCommand(wxEVT_CELLVIEW_SELECTION_CHANGED, row);
    }
    return true;
}

// The accessible object is brought up to date before the handlers run. They run inside this call,
// so callers finish their own state changes first.
void wxCellView::SendCommand(const wxEventType& type, int value) {
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetInt(value);
    if (m_accessible) {
        m_accessible->Sync();
    }
    ProcessWindowEvent(event);
}

void wxCellView::OnMouse(wxMouseEvent& event) {
    if (!m_dataSource) {
        return;
    }
    if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
        OnWheel(event);
    } else if (event.LeftDClick()) {
        // The left press before the double click has already selected the row under the mouse.
        if (m_selectedRow >= 0) {
            SendCommand(wxEVT_CELLVIEW_ROW_ACTIVATED, m_selectedRow);
        }
    } else if (event.Moving() || event.Dragging()) {
        int row = -1;
        int col = -1;
        const bool hit = HitTest(event.GetPosition(), &row, &col);
        SetHoverRow(hit ? row : -1);
        ShowCellToolTip(hit ? row : -1, hit ? col : -1);
    } else if (event.Leaving()) {
        SetHoverRow(-1);
    } else if (event.LeftDown()) {
        SelectAt(event.GetPosition());
        SetFocus();
    } else if (event.RightUp()) {
        // Selecting first lets the menu's handler act on the row under the mouse. Off the cells
        // the menu event is still sent, with the earlier selection in place.
        SelectAt(event.GetPosition());
        // A context menu event carries screen coordinates, while the mouse event has client ones.
        wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, GetId(), ClientToScreen(event.GetPosition()));
        menu.SetEventObject(this);
        ProcessWindowEvent(menu);
    }
}

void wxCellView::OnWheel(wxMouseEvent& event) {
    // Never skipped: the toolkit would otherwise scroll the window natively as well.
    if (event.GetWheelDelta() < kWheelStep) {
        return;
    }
    // Small turns add up: three of -40 reach -120 and scroll down one unit. A single turn of 240
    // also scrolls just one unit, as the total is then reset.
    g_wheelRotation += event.GetWheelRotation();
    if (std::abs(g_wheelRotation) < kWheelStep) {
        return;
    }
    const int offsetY = GetScrollOffset().y;
    if (g_wheelRotation < 0) {
        if (offsetY + GetClientSize().y < GetVirtualSize().y) {
            ScrollOneUnit(+1);
            Refresh();
        }
    } else if (offsetY > 0) {
        ScrollOneUnit(-1);
        Refresh();
    }
    // Reset even when the view is already at its end, so that turning back responds after one
    // notch.
    g_wheelRotation = 0;
}

void wxCellView::ScrollOneUnit(int direction) {
    // -1 leaves the horizontal position unchanged.
    Scroll(-1, GetViewStart().y + direction);
}

// Moves the selection and swallows the keys handled here; others are skipped so that the toolkit
// or a parent can use them. With no row selected the arrows do not select one.
void wxCellView::OnKeyDown(wxKeyEvent& event) {
    if (!m_dataSource) {
        event.Skip();
        return;
    }
    const int rows = static_cast<int>(m_dataSource->GetRowCount());
    const int columns = static_cast<int>(m_dataSource->GetColumnCount());
    const int previous = m_selectedRow;
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // Enter acts on the selected row as a double click does.
        if (m_selectedRow >= 0 && m_selectedRow < rows) {
            SendCommand(wxEVT_CELLVIEW_ROW_ACTIVATED, m_selectedRow);
            return;
        }
        event.Skip();
        return;
    case WXK_UP:
        if (m_selectedRow > 0) {
            --m_selectedRow;
        }
        break;
    case WXK_DOWN:
        if (m_selectedRow >= 0 && m_selectedRow < rows - 1) {
            ++m_selectedRow;
        }
        break;
    case WXK_LEFT:
        if (m_selectionMode == RowSelection) {
            break;
        }
        if (m_selectedColumn > 0) {
            --m_selectedColumn;
        } else if (m_selectedRow > 0) {
            // Left from the first column goes to the last column of the row above: with three
            // columns, row 2, column 0 becomes row 1, column 2. Right does the reverse at a row's
            // end.
            --m_selectedRow;
            m_selectedColumn = columns - 1;
        }
        break;
    case WXK_RIGHT:
        if (m_selectionMode == RowSelection) {
            break;
        }
        if (m_selectedColumn >= 0 && m_selectedColumn < columns - 1) {
            ++m_selectedColumn;
        } else if (m_selectedRow >= 0 && m_selectedRow < rows - 1) {
            m_selectedColumn = 0;
            ++m_selectedRow;
        }
        break;
    default:
        event.Skip();
        return;
    }

    if (m_selectedRow >= 0 && m_selectedRow < rows) {
        // The id is stored along with the index, before the event below, so a handler that looks
        // at both finds them in agreement.
        m_selectedRowId = m_dataSource->GetRowId(static_cast<unsigned>(m_selectedRow));
    }
    if (m_selectedRow != previous) {
        KeepSelectionInSight(m_selectedRow < previous);
    }
    Refresh();
    if (m_selectedRow != previous) {
        SendCommand(wxEVT_CELLVIEW_SELECTION_CHANGED, m_selectedRow);
    }
}

// Scrolls at most one unit, about one row, to match a key press that moves the selection by one
// row. The caller makes sure that there is a data source.
void wxCellView::KeepSelectionInSight(bool movedUp) {
    const unsigned rows = m_dataSource->GetRowCount();
    if (rows == 0) {
        return;
    }
    const int offsetY = GetScrollOffset().y;
    if (movedUp) {
        if (offsetY <= 0) {
            return;
        }
        const int firstVisible = GetRowGeometry().FirstRowFilling(offsetY);
        if (m_selectedRow <= firstVisible) {
            ScrollOneUnit(-1);
        }
        return;
    }
    const int bottom = offsetY + GetClientSize().y;
    const int topsAboveBottom = static_cast<int>(GetRowGeometry().CountTopsAbove(bottom));
    // With 10 row tops above the bottom edge the view moves on once the selection reaches row 9,
    // the last of them, which may be cut off. At the end of the range it stays put.
    if (bottom < GetVirtualSize().y && topsAboveBottom >= 2 && m_selectedRow >= topsAboveBottom - 1) {
        ScrollOneUnit(+1);
    }
}

void wxCellView::OnSize(wxSizeEvent& WXUNUSED(event)) {
    // Goes first because scroll bars may appear or vanish here, which changes the client width
    // that the header is given next.
    AdjustScrollbars();
    m_header->SetSize(GetClientSize().x + 1, m_headerHeight + 1);
    m_header->MarkForRepaint();
    m_header->Refresh();
    Refresh();
}

// Deliberately empty and not skipped: an erase before each paint would only flicker, as OnPaint
// fills the background.
void wxCellView::OnEraseBackground(wxEraseEvent& WXUNUSED(event)) {}

void wxCellView::OnSetFocus(wxFocusEvent& event) {
    m_hasFocus = true;
    // Gives the arrow keys a row to start from, since OnKeyDown does not move from -1. A selection
    // cleared by SelectRowById after a click keeps its column, so it stays cleared.
    if (m_selectedRow == -1 && m_selectedColumn == -1) {
        m_selectedRow = 0;
    }
    // The selection changes from the unfocused grey to the highlight colour.
    Refresh();
    if (m_accessible) {
        m_accessible->Sync();
    }
    // Focus events have to be skipped so that the toolkit can do its own focus handling.
    event.Skip();
}

void wxCellView::OnKillFocus(wxFocusEvent& event) {
    m_hasFocus = false;
    // A dialog opened over the view takes the focus; the mouse may never send the view a leave
    // event, and a hover row kept then would stay tinted through every later pass.
    SetHoverRow(-1);
    Refresh();
    if (m_accessible) {
        m_accessible->Sync();
    }
    event.Skip();
}

// Turns each scroll bar action into a unit position and applies it here, since the constructor
// removed the handler that would have done so.
void wxCellView::OnScrollWin(wxScrollWinEvent& event) {
    const int orient = event.GetOrientation();
    const wxPoint start = GetViewStart();
    const int current = orient == wxHORIZONTAL ? start.x : start.y;
    const int units = GetScrollRange(orient);
    const int page = GetScrollThumb(orient);
    const wxEventType type = event.GetEventType();
    int position = current;
    if (type == wxEVT_SCROLLWIN_TOP) {
        position = 0;
    } else if (type == wxEVT_SCROLLWIN_BOTTOM) {
        position = units;
    } else if (type == wxEVT_SCROLLWIN_LINEUP) {
        position = current - 1;
    } else if (type == wxEVT_SCROLLWIN_LINEDOWN) {
        position = current + 1;
    } else if (type == wxEVT_SCROLLWIN_PAGEUP) {
        position = current - page;
    } else if (type == wxEVT_SCROLLWIN_PAGEDOWN) {
        position = current + page;
    } else if (type == wxEVT_SCROLLWIN_THUMBTRACK || type == wxEVT_SCROLLWIN_THUMBRELEASE) {
        position = event.GetPosition();
    }
    // The last position leaves a full page in view: with 102 units and a page of 15, a jump to the
    // bottom asks for 102 and gets 87. When the content fits in the page the result is 0.
    position = std::max(0, std::min(position, units - page));
    if (position == current) {
        event.Skip();
        return;
    }
    if (orient == wxHORIZONTAL) {
        Scroll(position, -1);
    } else {
        Scroll(-1, position);
    }
    Refresh();
}

void wxCellView::OnSysColourChanged(wxSysColourChangedEvent& event) {
    // The background is the one system colour stored in the window; DrawContents reads the others
    // afresh on each paint.
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    Refresh();
    event.Skip();
}
