/*
 * Checks what the cell view and its header draw by painting them into bitmaps and comparing single
 * pixels with the expected colours. Each test brings the view into a state through input events or
 * the data source, renders it, and picks points that miss text and borders unless a border is what
 * it looks for. An image is a snapshot, so the tests render again after each change they want to
 * see. The expected positions repeat the view's layout rules, such as shared borders and the
 * placing of the sort arrow, and must change together with them.
 */
#include "CellViewFixture.h"

#include "ui/themes/ThemeManager.h"

#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/settings.h>

#include <cstdlib>
#include <string>

namespace {

using test::CellViewFixture;

wxColour Pixel(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Edges of filled polygons are smoothed; their colour is only close to the fill.
void ExpectNear(const wxImage& image, const wxPoint& at, const wxColour& expected, const char* what) {
    SCOPED_TRACE(what);
    // Reading a pixel outside the image is invalid, so this comes first. A failed ASSERT leaves
    // just this helper; the calling test goes on with its next check.
    ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < image.GetWidth() && at.y < image.GetHeight());
    const wxColour actual = Pixel(image, at.x, at.y);
    EXPECT_NEAR(actual.Red(), expected.Red(), 40) << "at " << at.x << "," << at.y;
    EXPECT_NEAR(actual.Green(), expected.Green(), 40) << "at " << at.x << "," << at.y;
    EXPECT_NEAR(actual.Blue(), expected.Blue(), 40) << "at " << at.x << "," << at.y;
}

void ExpectPixel(const wxImage& image, const wxPoint& at, const wxColour& expected, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < image.GetWidth() && at.y < image.GetHeight());
    const wxColour actual = Pixel(image, at.x, at.y);
    EXPECT_EQ(actual.GetAsString(wxC2S_HTML_SYNTAX), expected.GetAsString(wxC2S_HTML_SYNTAX))
        << "at " << at.x << "," << at.y;
}

// Paints the view and its header off-screen the way their paint handlers do.
class CellViewPaint : public CellViewFixture {
protected:
    // The inner block ends the memory DC's life before the bitmap is converted, because a bitmap
    // should not be read while it is still selected into a DC. PrepareDC moves the origin by the
    // scroll offset, so DrawContents can work in content coordinates and the image shows what the
    // window would show.
    wxImage RenderView() {
        wxBitmap bitmap(view_->GetClientSize(), 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            view_->PrepareDC(dc);
            view_->DrawContents(dc);
        }
        return bitmap.ConvertToImage();
    }
    wxImage RenderHeader() {
        wxBitmap bitmap(view_->GetHeader()->GetClientSize(), 24);
        {
            wxMemoryDC dc(bitmap);
            view_->GetHeader()->DrawContents(dc);
        }
        return bitmap.ConvertToImage();
    }
    // A point inside a cell, to the right of its (left-aligned, short) text.
    wxPoint Inside(int row, int col) const {
        // Four pixels short of the column's right edge and halfway down the row. The tests use it
        // for columns 0, 1 and 3; in the right-aligned latency column this spot could fall on the
        // text.
        const wxPoint content(ColumnLeft(col) + source_.GetColumnWidth(col) - 4,
                              RowTop(row) + source_.GetRowHeight(row) / 2);
        return view_->CalcScrolledPosition(content);
    }
    // Sends the focus event straight to the view, so the drawing does not depend on whether the
    // window system really gives the test window the focus.
    void Focus(bool on) {
        wxFocusEvent event(on ? wxEVT_SET_FOCUS : wxEVT_KILL_FOCUS, view_->GetId());
        event.SetEventObject(view_);
        view_->ProcessWindowEvent(event);
    }
    // Colours are stored per cell, not per row, and go by the present position: rows added or
    // sorted later do not get the stripes by themselves.
    void Stripe(const wxColour& even, const wxColour& odd) {
        for (unsigned r = 0; r < source_.GetRowCount(); ++r) {
            for (unsigned c = 0; c < source_.GetColumnCount(); ++c) {
                source_.SetCellBackgroundColour(r % 2 ? odd : even, r, c);
            }
        }
    }
};

TEST_F(CellViewPaint, RowsSelectionHoverAndGrid) {
    AddRows(8);
    const wxColour even(193, 216, 248);
    const wxColour odd(225, 236, 247);
    Stripe(even, odd);
    view_->SetSelectionMode(RowSelection);
    // The press lands in column 1, yet the checks below look at columns 0 and 1, as row selection
    // has to mark the whole row. Row 2 is even, hence the even colour as the base of the tint.
    SendMouse(view_, wxEVT_LEFT_DOWN, CellCentre(2, 1));
    Focus(true);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);

    wxImage image = RenderView();
    ExpectPixel(image, Inside(0, 0), even, "even row");
    ExpectPixel(image, Inside(1, 0), odd, "alternate row");
    // The selected row keeps its own colours under a tint, framed in the selection colour.
    ExpectPixel(image, Inside(2, 0), mix(even, highlight, 0.25), "selected row, first column");
    ExpectPixel(image, Inside(2, 1), mix(even, highlight, 0.25), "selected row spans every column");
    // The frame lies one pixel inside the row's rectangle: its top line is at RowTop + 1 and its
    // bottom line at RowTop + height - 2. At x = 40 the point is well away from the corners and
    // the grid lines.
    ExpectPixel(image, view_->CalcScrolledPosition(wxPoint(40, RowTop(2) + 1)), highlight, "frame, top edge");
    ExpectPixel(image, view_->CalcScrolledPosition(wxPoint(40, RowTop(2) + source_.GetRowHeight(2) - 2)),
                highlight, "frame, bottom edge");
    ExpectPixel(image, view_->CalcScrolledPosition(wxPoint(20, RowTop(3) + 3)), odd,
                "row below the selection");
    // Neighbouring cells share their border: column 1's rectangle starts one pixel left of it.
    ExpectPixel(image, view_->CalcScrolledPosition(wxPoint(99, RowTop(0) + 3)),
                wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE), "grid line between columns");
    // The three columns end at 100 + 80 + 60 = 240, so x = 300 belongs to no cell.
    ExpectPixel(image, view_->CalcScrolledPosition(wxPoint(300, RowTop(1) + 3)), view_->GetBackgroundColour(),
                "background beyond the columns");

    // Hover shows only once a hover colour is given.
    SendMouse(view_, wxEVT_MOTION, CellCentre(4, 0));
    image = RenderView();
    ExpectPixel(image, Inside(4, 0), even, "no hover colour yet");
    const wxColour hover(164, 183, 210);
    view_->SetHoverColour(hover);
    image = RenderView();
    ExpectPixel(image, Inside(4, 0), mix(even, hover, 0.4), "hover row tints its own colour");
    // A status colour stays readable under the mouse.
    const wxColour failing(255, 170, 170);
    // The colour changes while the mouse rests on row 4, so the tint must be worked out from the
    // cell's present colour at paint time.
    source_.SetCellBackgroundColour(failing, 4, 1);
    image = RenderView();
    ExpectPixel(image, Inside(4, 1), mix(failing, hover, 0.4), "hover over a status colour");

    // One event has two effects here: the selection in row 2 changes its tint from the highlight
    // colour to the grey text colour, and the hover on row 4 goes away.
    Focus(false);
    image = RenderView();
    ExpectPixel(image, Inside(2, 0), mix(even, wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT), 0.25),
                "selection without focus");
    // Losing the focus (a dialog opened over the list) ends the hover: no stale tinted row.
    EXPECT_EQ(view_->GetHoverRow(), -1);
    ExpectPixel(image, Inside(4, 1), failing, "no hover once the focus left");
}

// Without SetSelectionMode the view selects single cells. The selected cell is filled with the
// plain highlight colour, not a tint as in row selection, and its neighbour in the same row stays
// white.
TEST_F(CellViewPaint, CellSelectionHighlightsOneCell) {
    AddRows(4);
    SendMouse(view_, wxEVT_LEFT_DOWN, CellCentre(1, 1));
    Focus(true);
    const wxImage image = RenderView();
    ExpectPixel(image, Inside(1, 0), wxColour(255, 255, 255), "neighbour cell");
    ExpectPixel(image, Inside(1, 1), wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), "selected cell");
}

TEST_F(CellViewPaint, RowsAboveTheScrolledAreaAreSkipped) {
    AddRows(60);
    Stripe(wxColour(10, 200, 10), wxColour(200, 10, 10));
    SendScroll(wxEVT_SCROLLWIN_THUMBTRACK, 20);
    const wxImage image = RenderView();
    int firstVisible = 0;
    // Finds the row at the top edge just below the header: it moves on while the next row starts
    // at or above that edge. With no scrolling the edge is RowTop(0), so the loop stops at once
    // with row 0. Two rows further down, the checked row is clear of the header, which covers the
    // top of the view.
    while (RowTop(firstVisible + 1) <= view_->GetScrollOffset().y + view_->GetHeaderHeight() + 1) {
        ++firstVisible;
    }
    const int row = firstVisible + 2;
    ExpectPixel(image, Inside(row, 0), row % 2 ? wxColour(200, 10, 10) : wxColour(10, 200, 10),
                "scrolled row");
}

TEST_F(CellViewPaint, HeaderShowsTheSortArrowOnTheSortColumn) {
    AddRows(4);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    wxCellViewHeader* header = view_->GetHeader();
    wxMemoryDC measure;
    // The arrow stands behind the title, so its place depends on the title's width; measuring with
    // another font would put the checks beside the arrow.
    measure.SetFont(header->GetFont());
    wxCoord tw = 0;
    wxCoord th = 0;
    measure.GetTextExtent("Host", &tw, &th);
    const int H = view_->GetHeaderHeight();
    const int titleY = (H - th) / 2 - 1;
    // The title starts at x = 4, followed by a gap of 4 and an arrow 8 wide. Without display
    // scaling the arrow's centre is therefore at 4 + tw + 4 + 4 = tw + 12.
    const wxPoint arrowCentre(4 + tw + header->FromDIP(4) + header->FromDIP(8) / 2, titleY + th / 2);

    ExpectPixel(RenderHeader(), arrowCentre, face, "no arrow before sorting");
    source_.SortByColumn(0, SortAscending);
    const wxImage sorted = RenderHeader();
    const wxColour arrow = header->GetForegroundColour();
    ExpectPixel(sorted, arrowCentre, arrow, "arrow on the sorted column");
    // Pointing up: the bottom row of the triangle is wide, the top is a point.
    const int half = header->FromDIP(7) / 2;
    // Without scaling, half is 7 / 2 = 3, so the two points lie 3 left of the centre and 2 below
    // or above it. An upward triangle covers the lower one and leaves the upper one in the face
    // colour; sorting downwards swaps them. The covered point is near a slanted edge, hence the
    // looser comparison.
    ExpectNear(sorted, arrowCentre + wxPoint(-header->FromDIP(8) / 2 + 1, half - 1), arrow,
               "wide base below");
    ExpectPixel(sorted, arrowCentre + wxPoint(-header->FromDIP(8) / 2 + 1, -half + 1), face,
                "narrow tip above");
    source_.SortByColumn(0, SortDescending);
    const wxImage down = RenderHeader();
    ExpectNear(down, arrowCentre + wxPoint(-header->FromDIP(8) / 2 + 1, -half + 1), arrow, "wide base above");
    ExpectPixel(sorted, wxPoint(150, 0), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT),
                "top highlight line");
}

// The view as the host list shows it, in each of the six themes. The screenshots are written
// when VORNELSTEAD_SCREENSHOT_DIR names a folder.
TEST_F(CellViewPaint, LooksRightInEveryTheme) {
    ThemeManager themes;
    // An unset variable gives a null pointer, which becomes an empty string; the loop below then
    // skips the screenshots.
    const wxString folder = wxGetenv("VORNELSTEAD_SCREENSHOT_DIR");
    // Handlers are registered for the whole process, so PNG support is added just once. wxImage
    // takes ownership of the handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    // Indexed by theme number, so it needs an entry for each index below kThemeCount, in the same
    // order as the themes.
    const char* names[] = {"system", "blue", "green", "lavender", "amber", "slate"};
    view_->SetSelectionMode(RowSelection);
    // Wide enough for the four columns of 150 + 130 + 90 + 90 = 460 pixels, so the points checked
    // in column 3 are in view without scrolling.
    frame_->SetClientSize(560, 300);
    view_->SetSize(frame_->GetClientSize());
    source_.SetColumnWidth(0, 150);
    source_.SetColumnWidth(1, 130);
    source_.SetColumnWidth(2, 90);
    source_.AddColumn(wxColumn("Uptime", 90, AlignCentre, true));
    const wxString hosts[] = {"gateway", "nas.local",     "printer",     "mail.example.org",
                              "web-01",  "web-02",        "db-primary",  "backup",
                              "vpn",     "camera-garage", "switch-core", "ntp"};
    for (int i = 0; i < 12; ++i) {
        wxArrayString cells;
        cells.Add(hosts[i]);
        cells.Add(wxString::Format("192.168.1.%d", 10 + i * 3));
        cells.Add(i == 3 || i == 9 ? wxString("timeout") : wxString::Format("%d ms", (i * 17) % 40 + 1));
        cells.Add(wxString::Format("%d.%d %%", 90 + i % 10, (i * 7) % 10));
        source_.AddRow(cells);
    }
    source_.SortByColumn(0, SortAscending);
    // The id is taken after sorting, so the selection sits at position 2, where the loop expects
    // it. The hover on row 5 is also set after the sort and after the focus, and both last through
    // the themes.
    view_->SelectRowById(source_.GetRowId(2));
    Focus(true);
    SendMouse(view_, wxEVT_MOTION, CellCentre(5, 0));

    for (int index = 0; index < ThemeManager::kThemeCount; ++index) {
        SCOPED_TRACE(names[index]);
        themes.selectTheme(index);
        const Theme& theme = *themes.current();
        for (unsigned r = 0; r < source_.GetRowCount(); ++r) {
            for (unsigned c = 0; c < source_.GetColumnCount(); ++c) {
                // The cells keep the colours of the theme before, so each theme has to write them
                // anew. Going by position after the sort keeps the stripes alternating on screen.
                source_.SetCellBackgroundColour(r % 2 ? theme.altRowColour() : theme.rowColour(), r, c);
                const bool down = source_.GetCellText(r, c) == "timeout";
                source_.SetCellTextColour(down ? wxColour(200, 30, 30) : theme.textColour(), r, c);
            }
        }
        view_->SetHoverColour(theme.rowHoverColour());
        const wxImage rows = RenderView();
        // Rows 0 and 1 are neither selected nor hovered and show the two plain colours. Row 5 is
        // odd and so mixes from the alternate colour; row 2 is even and mixes from the row colour.
        ExpectPixel(rows, Inside(0, 3), theme.rowColour(), "row colour");
        ExpectPixel(rows, Inside(1, 3), theme.altRowColour(), "alternate row colour");
        ExpectPixel(rows, Inside(5, 3), mix(theme.altRowColour(), theme.rowHoverColour(), 0.4), "hover tint");
        ExpectPixel(rows, Inside(2, 3),
                    mix(theme.rowColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), 0.25),
                    "selection tints the row's own colour");

        if (!folder.empty()) {
            // The header lies over the top of the view: paint the rows first, then the header.
            const wxImage head = RenderHeader();
            wxImage shot = rows.Copy();
            shot.Paste(head, 0, 0);
            const wxString file =
                wxFileName(folder, wxString::Format("cellview-%s.png", names[index])).GetFullPath();
            EXPECT_TRUE(shot.SaveFile(file, wxBITMAP_TYPE_PNG));
        }
    }
}

} // namespace

namespace {

// Turns a wxWidgets assertion into a test failure reported at the toolkit's own file and line.
// ADD_FAILURE_AT does not stop the test, so one run can report several assertions.
void FailOnToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assert in " << func << ": " << cond << " " << msg;
}

} // namespace

// A long list scrolled to its end: the last row lies inside the window, is hit where it is drawn
// and is painted there, with no toolkit assertion on the way.
TEST_F(CellViewPaint, FiveThousandRowsScrollToTheEndAndHitTheLastRow) {
    // Installed before the rows are added, so that an assertion raised while the scroll range
    // grows to 5000 rows counts as well.
    const wxAssertHandler_t previous = wxSetAssertHandler(FailOnToolkitAssert);
    AddRows(5000);
    const unsigned last = 4999;
    const wxColour marked(10, 200, 30);
    for (unsigned c = 0; c < source_.GetColumnCount(); ++c) {
        source_.SetCellBackgroundColour(marked, last, c);
    }
    for (const wxEventType type : {wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_THUMBRELEASE}) {
        SCOPED_TRACE(type == wxEVT_SCROLLWIN_BOTTOM ? "bottom" : "thumb dragged to the end");
        // Back to the top, so that the second event type has to make the whole move itself; -1
        // leaves the horizontal position alone.
        view_->Scroll(-1, 0);
        // The position passed is the full range, one thumb length more than the view can reach.
        // The view must stop at range - thumb, as the check after Pump expects.
        SendScroll(type, view_->GetScrollRange(wxVERTICAL));
        Pump();
        EXPECT_EQ(ScrollY(), view_->GetScrollRange(wxVERTICAL) - view_->GetScrollThumb(wxVERTICAL));

        const wxPoint centre = CellCentre(static_cast<int>(last), 0);
        // The header covers the top of the view, so being in sight means lying below its height as
        // well as above the lower edge of the window.
        EXPECT_GT(centre.y, view_->GetHeaderHeight());
        EXPECT_LT(centre.y, view_->GetClientSize().y) << "the last row is in sight";
        int row = -1;
        int col = -1;
        ASSERT_TRUE(view_->HitTest(centre, &row, &col));
        EXPECT_EQ(row, static_cast<int>(last));
        EXPECT_EQ(col, 0);
        ExpectPixel(RenderView(), Inside(static_cast<int>(last), 0), marked, "the last row where it is hit");
    }
    wxSetAssertHandler(previous);
}
