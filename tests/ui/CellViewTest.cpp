/*
 * Drives a cell view and its header with mouse, key, wheel and scroll events and checks selection,
 * scroll position, sorting, column widths and the events sent back. Most input goes straight to
 * the window's handlers, so state can be checked right after the call; events that are posted need
 * a Pump first. Tables of cases keep related inputs together: in some each case sets its own
 * start, in others each step builds on the one before, so their order matters. The expected
 * numbers rest on the fixture's column widths of 100, 80 and 60 and on its mix of row heights.
 */
#include "CellViewFixture.h"

#include <wx/settings.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <memory>
#include <string>

namespace {

using test::CellViewFixture;
using test::SentEvent;

class CellView : public CellViewFixture {};

// Walks down the rows by adding each height less the shared border line. With a first row 20 high,
// bottom becomes H + 19: the pixel above it still hits row 0, and H + 19 itself hits row 1. Hits
// thus begin one pixel above what RowTop returns, which is the line both rows share. HitTest takes
// null for a row or column the caller does not need.
TEST_F(CellView, HitTestFollowsRowsOfDifferentHeights) {
    AddRows(12);
    // Row 1 carries the doubled font, row 0 does not. With equal heights the test could not tell a
    // sum of real heights from a simple multiplication.
    ASSERT_NE(source_.GetRowHeight(1), source_.GetRowHeight(0))
        << "the fixture needs rows of different heights";
    const int H = view_->GetHeaderHeight();
    int bottom = H;
    for (int r = 0; r < 12; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        bottom += source_.GetRowHeight(r) - 1;
        int row = -1;
        int col = -1;
        ASSERT_TRUE(view_->HitTest(wxPoint(5, bottom - 1), &row, &col));
        EXPECT_EQ(row, r);
        EXPECT_EQ(col, 0);
        if (r < 11) {
            ASSERT_TRUE(view_->HitTest(wxPoint(5, bottom), &row, nullptr));
            EXPECT_EQ(row, r + 1) << "the shared border line belongs to the next row";
        } else {
            EXPECT_FALSE(view_->HitTest(wxPoint(5, bottom), &row, &col)) << "below the last row";
        }
    }
    struct Case {
        const char* name;
        int x;
        int column;
    } columns[] = {{"left edge", 0, 0},
                   {"last pixel of column 0", 99, 0},
                   {"first pixel of column 1", 100, 1},
                   {"last column", 239, 2},
                   {"beyond the last column", 240, -1}};
    // Column borders are not shared in hit testing: 100, 80 and 60 give the ranges 0 to 99, 100 to
    // 179 and 180 to 239. One column too far right makes the whole test a miss, although the
    // height is inside row 0.
    for (const auto& c : columns) {
        SCOPED_TRACE(c.name);
        int col = -1;
        const bool hit = view_->HitTest(wxPoint(c.x, H + 3), nullptr, &col);
        EXPECT_EQ(hit, c.column >= 0);
        if (hit) {
            EXPECT_EQ(col, c.column);
        }
    }
}

TEST_F(CellView, HitTestAddsTheScrollOffset) {
    AddRows(40);
    ASSERT_TRUE(SendScroll(wxEVT_SCROLLWIN_THUMBTRACK, 5));
    ASSERT_EQ(ScrollY(), 5);
    const int offset = view_->GetScrollOffset().y;
    EXPECT_EQ(offset, 5 * PixelsPerUnit(wxVERTICAL));
    // A unit is about one average row, so after five units these rows are in sight below the
    // header. CellCentre gives window positions, and HitTest has to add the offset to find the row
    // again; without it, it would report a row several places further up.
    for (int r : {6, 9, 12}) {
        SCOPED_TRACE(r);
        int row = -1;
        ASSERT_TRUE(view_->HitTest(CellCentre(r, 1), &row, nullptr));
        EXPECT_EQ(row, r);
        EXPECT_EQ(view_->CalcUnscrolledPosition(CellCentre(r, 1)).y - CellCentre(r, 1).y, offset);
    }
}

// Selection events carry the row, so moving within row 3 from column 2 to column 0 changes the
// selected column without an event. A double click on the row already selected reports an
// activation with that row.
TEST_F(CellView, LeftPressSelectsTheCellAndSendsTheRow) {
    AddRows(8);
    ASSERT_TRUE(SendMouse(view_, wxEVT_LEFT_DOWN, CellCentre(3, 2)));
    EXPECT_EQ(view_->GetSelectedRow(), 3);
    EXPECT_EQ(view_->GetSelectedColumn(), 2);
    EXPECT_EQ(view_->GetSelectedRowId(), source_.GetRowId(3));
    auto sent = Take(wxEVT_CELLVIEW_SELECTION_CHANGED);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value, 3);
    EXPECT_EQ(sent[0].id, kViewId);
    EXPECT_EQ(sent[0].object, view_);

    SendMouse(view_, wxEVT_LEFT_DOWN, CellCentre(3, 0));
    EXPECT_EQ(view_->GetSelectedColumn(), 0);
    EXPECT_TRUE(Take(wxEVT_CELLVIEW_SELECTION_CHANGED).empty()) << "a column-only change sends nothing";

    SendMouse(view_, wxEVT_LEFT_DCLICK, CellCentre(3, 0));
    sent = Take(wxEVT_CELLVIEW_ROW_ACTIVATED);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value, 3);
}

TEST_F(CellView, ClickBelowTheLastRowChangesNothingButTakesFocus) {
    AddRows(3);
    SendMouse(view_, wxEVT_LEFT_DOWN, CellCentre(1, 1));
    events_.clear();
    // The focus is sent to the frame first, so the last check is about the press itself and not
    // about focus left from the earlier click.
    frame_->SetFocus();
    Pump();
    // RowTop(3) is where a fourth row would start, so 30 pixels further down there is no cell to
    // hit.
    SendMouse(view_, wxEVT_LEFT_DOWN, wxPoint(20, RowTop(3) + 30));
    Pump();
    EXPECT_EQ(view_->GetSelectedRow(), 1);
    EXPECT_EQ(view_->GetSelectedColumn(), 1);
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(wxWindow::FindFocus(), view_);
}

TEST_F(CellView, RightReleaseSelectsAndAsksForAContextMenu) {
    AddRows(5);
    SendMouse(view_, wxEVT_RIGHT_UP, CellCentre(2, 1));
    EXPECT_EQ(view_->GetSelectedRow(), 2);
    EXPECT_EQ(Take(wxEVT_CELLVIEW_SELECTION_CHANGED).size(), 1u);
    EXPECT_EQ(Take(wxEVT_CONTEXT_MENU).size(), 1u);
    // x = 300 lies past the last column's end at 240, so the selection stays on row 2. Take
    // emptied the record of the first menu, so the size below counts this one alone.
    SendMouse(view_, wxEVT_RIGHT_UP, wxPoint(300, 40)); // beyond the columns
    EXPECT_EQ(view_->GetSelectedRow(), 2);
    const auto menus = Take(wxEVT_CONTEXT_MENU);
    ASSERT_EQ(menus.size(), 1u) << "the menu is asked for even when no cell is hit";
    EXPECT_EQ(menus[0].id, kViewId);
}

TEST_F(CellView, ContextMenuCarriesTheScreenPosition) {
    AddRows(5);
    wxPoint position;
    view_->Bind(wxEVT_CONTEXT_MENU, [&](wxContextMenuEvent& e) {
        position = e.GetPosition();
        // Handlers bound later run first, so this one sees the event before the fixture's
        // recorder. Skip passes it on to the recorder.
        e.Skip();
    });
    SendMouse(view_, wxEVT_RIGHT_UP, wxPoint(30, 40));
    EXPECT_EQ(position, view_->ClientToScreen(wxPoint(30, 40)));
}

// Left and right run through the cells like reading order, wrapping at the row ends and stopping
// at the first and last cell. An event is due when the row changes: left from (2, 0) goes to (1,
// 2) and sends row 1, while left from (2, 1) stays in row 2 and sends nothing. Keys that cannot
// move are still consumed.
TEST_F(CellView, KeyboardInCellSelectionMode) {
    AddRows(5);
    const int lastColumn = 2;
    struct Case {
        const char* name;
        int startRow, startCol, key;
        int row, col;
        bool event;
    } cases[] = {
        {"Up moves one row", 2, 1, WXK_UP, 1, 1, true},
        {"Up on the first row does nothing", 0, 1, WXK_UP, 0, 1, false},
        {"Down moves one row", 2, 1, WXK_DOWN, 3, 1, true},
        {"Down on the last row does nothing", 4, 1, WXK_DOWN, 4, 1, false},
        {"Left moves one column", 2, 1, WXK_LEFT, 2, 0, false},
        {"Left from column 0 wraps to the previous row", 2, 0, WXK_LEFT, 1, lastColumn, true},
        {"Left at the first cell does nothing", 0, 0, WXK_LEFT, 0, 0, false},
        {"Right moves one column", 2, 0, WXK_RIGHT, 2, 1, false},
        {"Right on the last column of row 2 goes to row 3", 2, lastColumn, WXK_RIGHT, 3, 0, true},
        {"Right at the last cell does nothing", 4, lastColumn, WXK_RIGHT, 4, lastColumn, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendMouse(view_, wxEVT_LEFT_DOWN, CellCentre(c.startRow, c.startCol));
        // Putting the selection at the start cell can send a selection change of its own, which
        // must not be counted with the key's.
        events_.clear();
        EXPECT_TRUE(SendKey(c.key)) << "arrow keys are consumed";
        EXPECT_EQ(view_->GetSelectedRow(), c.row);
        EXPECT_EQ(view_->GetSelectedColumn(), c.col);
        EXPECT_EQ(view_->GetSelectedRowId(), source_.GetRowId(c.row));
        const auto sent = Take(wxEVT_CELLVIEW_SELECTION_CHANGED);
        ASSERT_EQ(sent.size(), c.event ? 1u : 0u);
        if (c.event) {
            EXPECT_EQ(sent[0].value, c.row);
        }
    }
    EXPECT_FALSE(SendKey('A')) << "other keys are passed on";
    EXPECT_FALSE(SendKey(WXK_PAGEDOWN));
}

TEST_F(CellView, KeyboardInRowSelectionMode) {
    AddRows(4);
    view_->SetSelectionMode(RowSelection);
    SendMouse(view_, wxEVT_LEFT_DOWN, CellCentre(1, 1));
    events_.clear();
    // In this mode left and right keep even the stored column as it was, so the column pressed
    // first survives.
    for (int key : {WXK_LEFT, WXK_RIGHT}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(SendKey(key)) << "consumed, not passed on";
        EXPECT_EQ(view_->GetSelectedRow(), 1);
        EXPECT_EQ(view_->GetSelectedColumn(), 1);
    }
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(SendKey(WXK_DOWN));
    EXPECT_EQ(view_->GetSelectedRow(), 2);
    EXPECT_TRUE(SendKey(WXK_UP));
    EXPECT_TRUE(SendKey(WXK_UP));
    EXPECT_EQ(view_->GetSelectedRow(), 0);
    const auto sent = Take(wxEVT_CELLVIEW_SELECTION_CHANGED);
    // Down and then up twice takes the row from 1 to 2, 1 and 0: one event for each step.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].value, 2);
    EXPECT_EQ(sent[2].value, 0);
}

TEST_F(CellView, DownWithoutSelectionDoesNothing) {
    AddRows(4);
    // Taking the focus can select row 0, as FocusSelectsTheFirstRowQuietly shows, so the starting
    // state is checked before the keys are sent.
    ASSERT_EQ(view_->GetSelectedRow(), -1);
    EXPECT_TRUE(SendKey(WXK_DOWN));
    EXPECT_TRUE(SendKey(WXK_UP));
    EXPECT_EQ(view_->GetSelectedRow(), -1);
    EXPECT_TRUE(events_.empty());
}

TEST_F(CellView, KeyboardKeepsTheSelectionInSightOneUnitAtATime) {
    AddRows(60);
    view_->SetSelectionMode(RowSelection);
    SendMouse(view_, wxEVT_LEFT_DOWN, CellCentre(0, 0));
    int previous = ScrollY();
    ASSERT_EQ(previous, 0);
    for (int i = 0; i < 30; ++i) {
        SendKey(WXK_DOWN);
        // Rows differ in height while the scroll unit is fixed, so a key press need not scroll,
        // but it may not jump by more than one unit or go the wrong way. The loop upwards checks
        // the same with the signs turned.
        EXPECT_LE(ScrollY() - previous, 1);
        EXPECT_GE(ScrollY(), previous);
        previous = ScrollY();
    }
    EXPECT_EQ(view_->GetSelectedRow(), 30);
    EXPECT_GT(ScrollY(), 5) << "moving down past the bottom scrolls";
    // The selected row is still at least partly in the visible area.
    const int top = RowTop(30) - view_->GetScrollOffset().y;
    EXPECT_LT(top, view_->GetClientSize().y);
    for (int i = 0; i < 30; ++i) {
        SendKey(WXK_UP);
        EXPECT_LE(previous - ScrollY(), 1);
        EXPECT_GE(previous, ScrollY());
        previous = ScrollY();
    }
    EXPECT_EQ(view_->GetSelectedRow(), 0);
    EXPECT_LT(ScrollY(), 25) << "moving up above the top scrolls back";
}

// Rotation adds up until it reaches a notch of 120, and then the view moves one unit, whatever the
// size of the event or its lines per action. The steps build on each other: -60 and -60 make one
// move, and -360 also makes one. The last step shows that no part of the -360 is kept, since a
// single notch up moves back from 3 to 2 at once.
TEST_F(CellView, WheelAccumulatesNotchesAndStepsOneUnit) {
    AddRows(60);
    struct Step {
        const char* name;
        int rotation, delta, position;
    } steps[] = {
        {"a notch down scrolls one unit", -120, 120, 1},
        {"half a notch does nothing yet", -60, 120, 1},
        {"the second half scrolls one unit", -60, 120, 2},
        {"three notches in one event still scroll one unit", -360, 120, 3},
        {"a delta below 120 is ignored", -120, 60, 3},
        {"a notch up scrolls up one unit", 120, 120, 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(SendWheel(s.rotation, s.delta)) << "wheel events are never passed on";
        EXPECT_EQ(ScrollY(), s.position);
        EXPECT_EQ(view_->GetScrollPos(wxVERTICAL), s.position) << "the thumb moves with the view";
    }
}

TEST_F(CellView, WheelAtTheEndsDoesNothingAndClearsTheTotal) {
    AddRows(60);
    SendWheel(120);
    EXPECT_EQ(ScrollY(), 0) << "at the top";
    // The highest position the view can take: the range counts units in the whole content, the
    // thumb those visible at one time.
    const int last = view_->GetScrollRange(wxVERTICAL) - view_->GetScrollThumb(wxVERTICAL);
    SendScroll(wxEVT_SCROLLWIN_BOTTOM);
    ASSERT_EQ(ScrollY(), last);
    SendWheel(-120);
    EXPECT_EQ(ScrollY(), last) << "at the bottom";
    SendScroll(wxEVT_SCROLLWIN_LINEUP);
    ASSERT_EQ(ScrollY(), last - 1);
    // Shows that the notch at the bottom was dropped. Had its -120 been kept, this half notch
    // would make -180 and scroll; instead a second half is needed to complete -120.
    SendWheel(-60);
    EXPECT_EQ(ScrollY(), last - 1) << "the notch at the bottom left nothing behind";
    SendWheel(-60);
    EXPECT_EQ(ScrollY(), last);
}

// Each case starts from a position set by Scroll, so the order does not matter. "Exactly once"
// guards against the scrolled window base class moving the view a second time: a line down from 10
// would then end at 12 instead of 11.
TEST_F(CellView, ScrollEventsMoveTheViewExactlyOnce) {
    AddRows(60);
    const int L = view_->GetScrollRange(wxVERTICAL);
    const int P = view_->GetScrollThumb(wxVERTICAL);
    ASSERT_EQ(L, 61);
    // The page cases also need 20 - P not to fall below 0 and 10 + P not to pass L - P. With L at
    // 61, this holds for a P of up to 20, so a much taller window or smaller rows would call for
    // other start positions.
    ASSERT_GT(P, 2);
    struct Case {
        const char* name;
        wxEventType type;
        int eventPosition;
        int start;
        int expected;
    } cases[] = {
        {"line down", wxEVT_SCROLLWIN_LINEDOWN, 0, 10, 11},
        {"line up", wxEVT_SCROLLWIN_LINEUP, 0, 10, 9},
        {"page down", wxEVT_SCROLLWIN_PAGEDOWN, 0, 10, 10 + P},
        {"page up", wxEVT_SCROLLWIN_PAGEUP, 0, 20, 20 - P},
        {"page up clamps at 0", wxEVT_SCROLLWIN_PAGEUP, 0, 1, 0},
        {"top", wxEVT_SCROLLWIN_TOP, 0, 10, 0},
        {"bottom stops at L - P", wxEVT_SCROLLWIN_BOTTOM, 0, 10, L - P},
        {"thumb track", wxEVT_SCROLLWIN_THUMBTRACK, 7, 10, 7},
        {"thumb release", wxEVT_SCROLLWIN_THUMBRELEASE, 12, 10, 12},
        {"thumb drag beyond L - P", wxEVT_SCROLLWIN_THUMBTRACK, L + 40, 10, L - P},
        {"line down at the bottom", wxEVT_SCROLLWIN_LINEDOWN, 0, L - P, L - P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view_->Scroll(-1, c.start);
        ASSERT_EQ(ScrollY(), c.start);
        const bool handled = SendScroll(c.type, c.eventPosition);
        EXPECT_EQ(ScrollY(), c.expected);
        EXPECT_EQ(view_->GetScrollPos(wxVERTICAL), c.expected);
        // The last case starts at L - P and cannot go further down, so its event counts as not
        // handled; the other cases move the view and must consume theirs.
        EXPECT_EQ(handled, c.expected != c.start) << "an event that moves nothing is passed on";
    }
}

// Only the view's own handlers move it: the scrolled panel's keyboard scrolling stays out.
TEST_F(CellView, CharactersDoNotScrollTheView) {
    AddRows(60);
    view_->Scroll(-1, 10);
    for (int key : {WXK_PAGEDOWN, WXK_PAGEUP, WXK_END, WXK_HOME, WXK_DOWN}) {
        SCOPED_TRACE(key);
        // SendKey sends wxEVT_KEY_DOWN; the scrolled window's own keyboard scrolling listens to
        // wxEVT_CHAR, so that event is built by hand here.
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = key;
        event.SetEventObject(view_);
        view_->ProcessWindowEvent(event);
        EXPECT_EQ(ScrollY(), 10);
    }
}

TEST_F(CellView, HorizontalScrollingMovesTheHeaderOffset) {
    AddRows(5);
    source_.SetColumnWidth(2, 600);
    Pump();
    // 100 + 80 + 600 = 780 pixels, and horizontally a unit is one pixel, so the range equals the
    // total width. For the same reason the pixel offset can be compared with ScrollX directly
    // further down.
    ASSERT_EQ(view_->GetScrollRange(wxHORIZONTAL), 780);
    SendScroll(wxEVT_SCROLLWIN_LINEDOWN, 0, wxHORIZONTAL);
    EXPECT_EQ(ScrollX(), 1);
    SendScroll(wxEVT_SCROLLWIN_THUMBTRACK, 2000, wxHORIZONTAL);
    EXPECT_EQ(ScrollX(), 780 - view_->GetScrollThumb(wxHORIZONTAL));
    EXPECT_EQ(view_->GetScrollOffset().x, ScrollX());
    Pump();
    EXPECT_EQ(view_->GetHeader()->GetPosition(), wxPoint(0, 0)) << "the header stays at the top left";
}

TEST_F(CellView, AdjustScrollbarsUsesRowsAndColumns) {
    const int rangeBefore = view_->GetScrollRange(wxVERTICAL);
    const int posBefore = view_->GetScrollPos(wxVERTICAL);
    view_->AdjustScrollbars();
    EXPECT_EQ(view_->GetScrollRange(wxVERTICAL), rangeBefore) << "an empty table leaves the bars alone";
    EXPECT_EQ(view_->GetScrollPos(wxVERTICAL), posBefore);

    // The range ends within one unit below the last row's bottom border (rows share their
    // borders), with about one row per unit.
    const auto expectRangeEndsAtTheLastRow = [this](int rows) {
        SCOPED_TRACE(rows);
        // The line just past the last row's shared border, which is the height the range has to
        // cover.
        const int bottom = RowTop(rows) + 1;
        const int unit = PixelsPerUnit(wxVERTICAL);
        // The unit is the whole-number quotient of that height and the rows plus one. If 50 rows
        // reached down to 1300, the unit would be 1300 / 51 = 25 and the range 52, since 52 * 25
        // just covers 1300 and 51 * 25 = 1275 does not.
        EXPECT_EQ(unit, bottom / (rows + 1));
        const int range = view_->GetScrollRange(wxVERTICAL);
        EXPECT_GE(range * unit, bottom);
        EXPECT_LT((range - 1) * unit, bottom);
        EXPECT_EQ(view_->GetVirtualSize().y, range * unit);
    };
    AddRows(50);
    EXPECT_EQ(PixelsPerUnit(wxHORIZONTAL), 1);
    expectRangeEndsAtTheLastRow(50);
    view_->Scroll(-1, 7);
    wxArrayString late;
    // One cell for three columns is enough here. Adding the row has to update the scrollbars
    // without a call to AdjustScrollbars or a Pump, and must not reset the position.
    late.Add("late");
    source_.AddRow(late);
    EXPECT_EQ(ScrollY(), 7) << "the position stays";
    expectRangeEndsAtTheLastRow(51);
}

// Moving within row 2 to another column sends nothing, so five motions and one leave give four
// events. Leaving the cells and leaving the window both report -1.
TEST_F(CellView, HoverFollowsTheMouse) {
    AddRows(5);
    SendMouse(view_, wxEVT_MOTION, CellCentre(2, 0));
    EXPECT_EQ(view_->GetHoverRow(), 2);
    SendMouse(view_, wxEVT_MOTION, CellCentre(2, 1));
    SendMouse(view_, wxEVT_MOTION, wxPoint(300, 40));
    EXPECT_EQ(view_->GetHoverRow(), -1);
    SendMouse(view_, wxEVT_MOTION, CellCentre(4, 0));
    SendMouse(view_, wxEVT_LEAVE_WINDOW, wxPoint(-1, -1));
    EXPECT_EQ(view_->GetHoverRow(), -1);
    const auto sent = Take(wxEVT_CELLVIEW_HOVER_CHANGED);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].value, 2);
    EXPECT_EQ(sent[1].value, -1);
    EXPECT_EQ(sent[2].value, 4);
    EXPECT_EQ(sent[3].value, -1);
}

TEST_F(CellView, CellToolTipsShowTheWholeTextOfTheCellUnderTheMouse) {
    AddRows(3);
    SendMouse(view_, wxEVT_MOTION, CellCentre(1, 1));
    EXPECT_EQ(view_->GetToolTipText(), "") << "off until asked for";
    view_->SetCellToolTips(true);
    source_.SetCellText("Error [certificate expired on 2020-06-30]", 1, 1);
    // The pointer is already in cell (1, 1) when its text changes. Moving out and back in makes
    // the view take the tip from the new text.
    SendMouse(view_, wxEVT_MOTION, CellCentre(1, 0));
    SendMouse(view_, wxEVT_MOTION, CellCentre(1, 1));
    EXPECT_EQ(view_->GetToolTipText(), "Error [certificate expired on 2020-06-30]");
    SendMouse(view_, wxEVT_MOTION, CellCentre(2, 0));
    EXPECT_EQ(view_->GetToolTipText(), source_.GetCellText(2, 0));
    SendMouse(view_, wxEVT_MOTION, wxPoint(300, 40));
    EXPECT_EQ(view_->GetToolTipText(), "") << "nothing beyond the cells";
}

TEST_F(CellView, ACellToolTipSourceSaysMoreThanTheText) {
    AddRows(3);
    view_->SetCellToolTips(true);
    // The function receives the row and column under the mouse and supplies the whole tip. It is
    // used while tool tips are switched on; setting an empty function brings back the plain cell
    // text.
    view_->SetCellToolTipSource([this](unsigned row, unsigned col) {
        return source_.GetCellText(row, col) + wxString::Format("\nrow %u, column %u", row, col);
    });
    SendMouse(view_, wxEVT_MOTION, CellCentre(1, 1));
    EXPECT_EQ(view_->GetToolTipText(), source_.GetCellText(1, 1) + "\nrow 1, column 1");
    view_->SetCellToolTipSource({});
    SendMouse(view_, wxEVT_MOTION, CellCentre(2, 0));
    EXPECT_EQ(view_->GetToolTipText(), source_.GetCellText(2, 0)) << "without one, the text";
}

// An id that is not found returns false and leaves row 3 selected. Choosing the row already
// selected succeeds without an event, so the five calls give just two: 3 and then -1.
TEST_F(CellView, SelectRowByIdFindsTheRowOrClears) {
    AddRows(5);
    const wxString id = source_.GetRowId(3);
    EXPECT_TRUE(view_->SelectRowById(id));
    EXPECT_EQ(view_->GetSelectedRow(), 3);
    EXPECT_EQ(view_->GetSelectedRowId(), id);
    EXPECT_TRUE(view_->SelectRowById(id));
    EXPECT_FALSE(view_->SelectRowById("row_0_0"));
    EXPECT_EQ(view_->GetSelectedRow(), 3);
    EXPECT_TRUE(view_->SelectRowById(""));
    EXPECT_EQ(view_->GetSelectedRow(), -1);
    EXPECT_EQ(view_->GetSelectedRowId(), "");
    EXPECT_TRUE(view_->SelectRowById(""));
    const auto sent = Take(wxEVT_CELLVIEW_SELECTION_CHANGED);
    ASSERT_EQ(sent.size(), 2u) << "only changes of the row index are sent";
    EXPECT_EQ(sent[0].value, 3);
    EXPECT_EQ(sent[1].value, -1);

    // A view that never got a data source must answer with neutral values instead of reading
    // through a null pointer. Living on the stack, it leaves the frame's children at the end of
    // the test, before TearDown destroys the frame.
    wxCellView bare(frame_);
    EXPECT_FALSE(bare.SelectRowById(id));
    EXPECT_EQ(bare.GetColumnCount(), 0u);
    EXPECT_EQ(bare.GetColumnTitle(0), "");
    EXPECT_FALSE(bare.SetColumnWidth(0, 50));
}

// With nothing selected, the focus puts the selection on row 0 so that the arrow keys have a place
// to start. It sends no event and stores no id, so listeners do not take it for a choice by the
// user.
TEST_F(CellView, FocusSelectsTheFirstRowQuietly) {
    AddRows(3);
    wxFocusEvent focus(wxEVT_SET_FOCUS, view_->GetId());
    focus.SetEventObject(view_);
    view_->ProcessWindowEvent(focus);
    EXPECT_TRUE(view_->HasFocusFlag());
    EXPECT_EQ(view_->GetSelectedRow(), 0);
    EXPECT_EQ(view_->GetSelectedRowId(), "") << "the id is not taken";
    EXPECT_TRUE(events_.empty());
    wxFocusEvent kill(wxEVT_KILL_FOCUS, view_->GetId());
    view_->ProcessWindowEvent(kill);
    EXPECT_FALSE(view_->HasFocusFlag());
}

TEST_F(CellView, DestroyedViewIsDetachedFromItsDataSource) {
    auto* other = new wxCellView(frame_);
    wxCellViewDefaultDataSource source;
    other->SetDataSource(&source);
    ASSERT_EQ(source.GetView(), other);
    // A child window is deleted at once by Destroy, unlike a frame, so the link must be gone right
    // after this call.
    other->Destroy();
    EXPECT_EQ(source.GetView(), nullptr);
    source.AddColumn(wxColumn("after", 40)); // would reach a destroyed window otherwise
    EXPECT_EQ(source.GetColumnCount(), 1u);
}

// A window that keeps its data source as a member: the member dies before the window's children.
class ListPanel : public wxPanel {
public:
    explicit ListPanel(wxWindow* parent) : wxPanel(parent) {
        view = new wxCellView(this);
        source.AddColumn(wxColumn("Host", 80));
        view->SetDataSource(&source);
        wxArrayString cells;
        cells.Add("gateway");
        source.AddRow(cells);
    }
    wxCellViewDefaultDataSource source;
    wxCellView* view = nullptr;
};

TEST_F(CellView, DestroyedDataSourceIsDetachedFromItsView) {
    auto* other = new wxCellView(frame_);
    auto source = std::make_unique<wxCellViewDefaultDataSource>();
    source->AddColumn(wxColumn("Host", 80));
    other->SetDataSource(source.get());
    // The opposite order to the test above: the source goes first and has to clear the view's
    // pointer. HitTest must then report a miss, not use the old pointer.
    source.reset();
    EXPECT_EQ(other->GetDataSource(), nullptr);
    int row = -1;
    EXPECT_FALSE(other->HitTest(wxPoint(5, 40), &row, nullptr));
    other->Destroy();

    // Destroying the owner must not make the view read its freed source (AddressSanitizer
    // reports the read without the detaching).
    auto* panel = new ListPanel(frame_);
    wxCellView* view = panel->view;
    ASSERT_EQ(view->GetDataSource(), &panel->source);
    // Deleting the panel first frees its members, source among them, and after that the wxPanel
    // part deletes the child view. The view's destructor therefore runs when the source no longer
    // exists. Pump then lets any event still waiting for these windows come up.
    panel->Destroy();
    Pump();
}

// Real pointer and key events through the X server: the toolkit's own scrolled-window handling
// must not add a second step to what the view does.
TEST_F(CellView, RealClickAndArrowKeyThroughTheDisplay) {
    AddRows(40);
    view_->SetSelectionMode(RowSelection);
    frame_->Raise();
    Pump();
    wxUIActionSimulator sim;
    // Later tests show windows at the same place: a pointer left over them would hand them focus.
    struct PointerAway {
        // Runs on each way out of the test, also when an ASSERT returns early.
        ~PointerAway() { wxUIActionSimulator().MouseMove(1900, 1060); }
    } away;
    sim.MouseMove(view_->ClientToScreen(CellCentre(3, 0)));
    Pump();
    sim.MouseClick();
    // Simulated input takes a trip through the window system and arrives at some later time. The
    // loop polls for at most 50 rounds with 10 ms of sleep each and stops as soon as the row is
    // selected.
    for (int i = 0; i < 50 && view_->GetSelectedRow() != 3; ++i) {
        Pump();
        wxMilliSleep(10);
    }
    ASSERT_EQ(view_->GetSelectedRow(), 3);
    ASSERT_EQ(wxWindow::FindFocus(), view_);
    events_.clear();
    const int scrollBefore = ScrollY();
    sim.Char(WXK_DOWN);
    for (int i = 0; i < 50 && view_->GetSelectedRow() == 3; ++i) {
        Pump();
        wxMilliSleep(10);
    }
    // One more round after the selection has moved, so that a second step or scroll caused by the
    // same key would arrive before the checks.
    Pump();
    EXPECT_EQ(view_->GetSelectedRow(), 4);
    EXPECT_EQ(ScrollY(), scrollBefore) << "row 4 is in sight: nothing scrolls";
    EXPECT_EQ(Take(wxEVT_CELLVIEW_SELECTION_CHANGED).size(), 1u);
}

// ---- header ----

class CellViewHeader : public CellViewFixture {
protected:
    wxCellViewHeader* Header() const { return view_->GetHeader(); }
    wxPoint HeaderPoint(int x) const { return wxPoint(x, view_->GetHeaderHeight() / 2); }
    // Plays a whole click. The motion comes first, as with a real mouse, because motion is what
    // updates the header's hover and resize columns; without it, state from an earlier position
    // could still be in force.
    void Click(int x) {
        SendMouse(Header(), wxEVT_MOTION, HeaderPoint(x));
        SendMouse(Header(), wxEVT_LEFT_DOWN, HeaderPoint(x));
        SendMouse(Header(), wxEVT_LEFT_UP, HeaderPoint(x));
    }
};

// The steps build on each other. x = 50 lies in column 0, 140 in the address column, which is not
// sortable, 200 in column 2 and 300 past the end. A step that does nothing has to keep the sort of
// the step before. The sort itself is done when Click returns, while its event arrives with the
// next Pump.
TEST_F(CellViewHeader, ClickSortsAndFlipsTheDirection) {
    AddRows(10);
    struct Step {
        const char* name;
        int x;
        int sortColumn;
        int direction;
        bool posted;
    } steps[] = {
        {"first click sorts ascending", 50, 0, SortAscending, true},
        {"second click flips to descending", 50, 0, SortDescending, true},
        {"third click flips back", 50, 0, SortAscending, true},
        {"an unsortable column does nothing", 140, 0, SortAscending, false},
        {"another sortable column starts ascending", 200, 2, SortAscending, true},
        {"beyond the columns does nothing", 300, 2, SortAscending, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        events_.clear();
        Click(s.x);
        EXPECT_EQ(source_.GetSortColumn(), s.sortColumn);
        EXPECT_EQ(source_.GetSortDirection(), s.direction);
        EXPECT_TRUE(Take(wxEVT_CELLVIEW_COLUMN_CLICKED).empty()) << "the click is posted, not sent at once";
        Pump();
        const auto posted = Take(wxEVT_CELLVIEW_COLUMN_CLICKED);
        ASSERT_EQ(posted.size(), s.posted ? 1u : 0u);
        if (s.posted) {
            EXPECT_EQ(posted[0].value, s.sortColumn);
            EXPECT_EQ(posted[0].id, kViewId);
            EXPECT_EQ(posted[0].object, view_);
        }
        EXPECT_EQ(Header()->GetPressedColumn(), -1);
    }
    std::vector<std::string> texts;
    for (unsigned r = 0; r < source_.GetRowCount(); ++r) {
        texts.push_back(source_.GetCellText(r, 2).utf8_string());
    }
    // Ten rows give latencies from 0 to 41 ms and one n/a. In numeric order n/a ties with 0 ms, so
    // either may come first; sorted as text, n/a would end up last.
    EXPECT_TRUE(texts.front() == "n/a" || texts.front() == "0 ms") << "n/a counts as 0";
    EXPECT_EQ(texts.back(), "41 ms");
}

TEST_F(CellViewHeader, SortKeepsTheSelectedRowById) {
    AddRows(10);
    SendMouse(view_, wxEVT_LEFT_DOWN, CellCentre(1, 0));
    const wxString id = view_->GetSelectedRowId();
    const wxString host = source_.GetCellText(1, 0);
    events_.clear();
    Click(50);
    // Row 1 holds host-07, and ten rows hold the hosts 00 to 09 once each, so ascending order
    // moves it to position 7. The selection has to follow the id there and report the new row,
    // although the user chose no other host.
    const int now = source_.FindRowById(id);
    ASSERT_NE(now, 1) << "the fixture's first host must move when sorted";
    EXPECT_EQ(view_->GetSelectedRow(), now);
    EXPECT_EQ(source_.GetCellText(now, 0), host);
    const auto sent = Take(wxEVT_CELLVIEW_SELECTION_CHANGED);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value, now);
}

TEST_F(CellViewHeader, DraggingAnEdgeNeverGoesBelowTenPixels) {
    AddRows(3);
    // Column 0 ends at 100, so x = 102 is close enough to grab its edge although the pointer is
    // already over column 1. Resize column and hover column therefore differ.
    SendMouse(Header(), wxEVT_MOTION, HeaderPoint(102));
    EXPECT_EQ(Header()->GetResizeColumn(), 0) << "near the right edge of column 0";
    EXPECT_EQ(Header()->GetHoverColumn(), 1);
    SendMouse(Header(), wxEVT_LEFT_DOWN, HeaderPoint(102));
    EXPECT_EQ(Header()->GetPressedColumn(), -1) << "a press on an edge presses no column";
    struct Step {
        int x;
        int width;
    } steps[] = {{150, 150}, {40, 40}, {12, 12}, {3, 10}, {-50, 10}, {80, 80}};
    // The new width is the pointer's x less the column's left edge, here 0, and at least 10: 150
    // gives 150, while 3 and -50 both give 10. The two pixels between grab point and edge are not
    // carried along. The other columns keep their 80 + 60 = 140. Going back to 80 shows that
    // reaching the minimum does not end the drag.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.x);
        SendMouse(Header(), wxEVT_MOTION, HeaderPoint(s.x), true);
        EXPECT_EQ(source_.GetColumnWidth(0), s.width);
        EXPECT_EQ(source_.GetTotalWidth(), s.width + 140);
    }
    SendMouse(Header(), wxEVT_LEFT_UP, HeaderPoint(80));
    EXPECT_EQ(source_.GetSortColumn(), -1) << "releasing a drag does not sort";
    Pump();
    EXPECT_TRUE(Take(wxEVT_CELLVIEW_COLUMN_CLICKED).empty());
    // The end of the drag says which column the user resized, once.
    const auto resized = Take(wxEVT_CELLVIEW_COLUMN_RESIZED);
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].value, 0);

    SendMouse(Header(), wxEVT_MOTION, HeaderPoint(40));
    EXPECT_EQ(Header()->GetResizeColumn(), -1);
    EXPECT_EQ(Header()->GetHoverColumn(), 0);
    SendMouse(Header(), wxEVT_MOTION, HeaderPoint(400));
    EXPECT_EQ(Header()->GetHoverColumn(), -1);
}

TEST_F(CellViewHeader, DraggingPastTheClientWidthAddsAScrollRange) {
    AddRows(3);
    SendMouse(Header(), wxEVT_MOTION, HeaderPoint(238));
    ASSERT_EQ(Header()->GetResizeColumn(), 2);
    SendMouse(Header(), wxEVT_LEFT_DOWN, HeaderPoint(238));
    // Column 2 starts at 180, so dragging its edge to 700 makes it 700 - 180 = 520 wide. The total
    // of 700 is more than the window can show, and the horizontal range must follow while the
    // button is still down.
    SendMouse(Header(), wxEVT_MOTION, HeaderPoint(700), true);
    EXPECT_EQ(source_.GetColumnWidth(2), 520);
    EXPECT_EQ(view_->GetScrollRange(wxHORIZONTAL), 700);
    SendMouse(Header(), wxEVT_LEFT_UP, HeaderPoint(700));
}

TEST_F(CellViewHeader, DoubleClickOnAnEdgeFitsTheColumn) {
    AddRows(6);
    source_.SetCellText("a rather long host name for this column", 2, 0);
    // Fits the column once directly to learn the width that text and font give on this system,
    // then puts it back to 80. The double click has to reach the same width.
    view_->AutoSizeColumn(1);
    const int fittedAddress = source_.GetColumnWidth(1);
    source_.SetColumnWidth(1, 80);
    SendMouse(Header(), wxEVT_LEFT_DCLICK, HeaderPoint(103));
    EXPECT_GT(source_.GetColumnWidth(0), 200);
    EXPECT_EQ(source_.GetColumnWidth(1), 80) << "only the first edge near the pointer";
    // Column 1 now ends at the new width of column 0 plus 80, so + 78 is close to its right edge.
    // The later + 40 falls in the middle of a column, away from both edges.
    SendMouse(Header(), wxEVT_LEFT_DCLICK, HeaderPoint(source_.GetColumnWidth(0) + 78));
    EXPECT_EQ(source_.GetColumnWidth(1), fittedAddress);
    SendMouse(Header(), wxEVT_LEFT_DCLICK, HeaderPoint(source_.GetColumnWidth(0) + 40));
    EXPECT_EQ(source_.GetColumnWidth(1), fittedAddress) << "not near an edge";
    Pump();
    const auto resized = Take(wxEVT_CELLVIEW_COLUMN_RESIZED);
    // AutoSizeColumn and SetColumnWidth were also called directly above; the count of two shows
    // that those calls send no resize event, as no user action stood behind them.
    ASSERT_EQ(resized.size(), 2u) << "each fitted column, and nothing for the click beside the edges";
    EXPECT_EQ(resized[0].value, 0);
    EXPECT_EQ(resized[1].value, 1);
}

} // namespace
