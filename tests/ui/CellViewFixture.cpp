/*
 * Builds a real frame with a cell view over a three-column data source, fills it with predictable
 * rows and plays input to it, so that tests can judge the view by its state and by the events it
 * sends. SetUp hooks those events into events_, the Send functions deliver input at once, and Take
 * pulls out the recorded events of one type. Events that the view posts need a Pump before they
 * appear there. CellCentre combines RowTop and ColumnLeft into a window position at the present
 * scroll offset.
 */
#include "CellViewFixture.h"

#include <wx/settings.h>

namespace test {

void CellViewFixture::SetUp() {
    frame_ = new wxFrame(nullptr, wxID_ANY, "cell view", wxPoint(10, 10), wxSize(420, 320));
    view_ = new wxCellView(frame_, kViewId);
    source_.AddColumn(wxColumn("Host", 100, AlignLeft, true));
    source_.AddColumn(wxColumn("Address", 80, AlignLeft, false));
    wxColumn latency("Latency", 60, AlignRight, true);
    latency.SetSortType(SortNumeric);
    source_.AddColumn(latency);
    view_->SetDataSource(&source_);
    const auto record = [this](wxCommandEvent& e) {
        events_.push_back({e.GetEventType(), e.GetInt(), e.GetId(), e.GetEventObject()});
    };
    view_->Bind(wxEVT_CELLVIEW_SELECTION_CHANGED, record);
    view_->Bind(wxEVT_CELLVIEW_ROW_ACTIVATED, record);
    view_->Bind(wxEVT_CELLVIEW_HOVER_CHANGED, record);
    view_->Bind(wxEVT_CELLVIEW_COLUMN_CLICKED, record);
    view_->Bind(wxEVT_CELLVIEW_COLUMN_RESIZED, record);
    view_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
        events_.push_back({e.GetEventType(), 0, e.GetId(), e.GetEventObject()});
    });
    frame_->Show();
    view_->SetSize(frame_->GetClientSize());
    Pump();
}

void CellViewFixture::TearDown() {
    // The view points to source_, a member of the fixture, so the window has to go here, before
    // the members do. Destroy just queues a top-level window for deletion; Pump carries it out.
    frame_->Destroy();
    Pump();
}

// Host names out of order, latencies with a few texts, and every fifth row twice as tall.
void CellViewFixture::AddRows(int count) {
    const wxFont big = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Scaled(2.0f);
    for (int i = 0; i < count; ++i) {
        wxArrayString cells;
        // Stepping by 7 gives each row its own host as long as count is no multiple of 7: ten rows
        // start with 00, 07, 04, 01.
        cells.Add(wxString::Format("host-%02d", (i * 7) % count));
        cells.Add(wxString::Format("10.0.0.%d", i));
        cells.Add(i % 6 == 5 ? wxString("n/a") : wxString::Format("%d ms", (i * 13) % 50));
        wxRow row(cells);
        if (i % 5 == 1) {
            row.SetItemFont(1, big);
        }
        source_.AddRow(row);
    }
    Pump();
}

void CellViewFixture::Pump() {
    // Several rounds, because handling one event can post another.
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

// Neighbouring rows share a border line, so each row moves the next one down by its height less
// one: heights 20 and 30 put row 2 at header + 1 + 19 + 29. Passing the row count gives the start
// of the space below the last row.
int CellViewFixture::RowTop(int row) const {
    int top = view_->GetHeaderHeight() + 1;
    for (int r = 0; r < row; ++r) {
        top += source_.GetRowHeight(r) - 1;
    }
    return top;
}

int CellViewFixture::ColumnLeft(int col) const {
    int left = 0;
    for (int c = 0; c < col; ++c) {
        left += source_.GetColumnWidth(c);
    }
    return left;
}

wxPoint CellViewFixture::CellCentre(int row, int col) const {
    const wxPoint content(ColumnLeft(col) + source_.GetColumnWidth(col) / 2,
                          RowTop(row) + source_.GetRowHeight(row) / 2);
    return view_->CalcScrolledPosition(content);
}

bool CellViewFixture::SendMouse(wxWindow* target, wxEventType type, const wxPoint& pos, bool leftDown) {
    wxMouseEvent event(type);
    event.SetPosition(pos);
    event.SetEventObject(target);
    event.SetId(target->GetId());
    // A press or double click implies a held button; for a drag the caller passes leftDown along
    // with the motion.
    event.m_leftDown = leftDown || type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK;
    return target->ProcessWindowEvent(event);
}

bool CellViewFixture::SendKey(int keyCode) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = keyCode;
    event.SetEventObject(view_);
    return view_->ProcessWindowEvent(event);
}

bool CellViewFixture::SendWheel(int rotation, int delta) {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = delta;
    event.m_linesPerAction = 3;
    event.SetPosition(wxPoint(20, 60));
    event.SetEventObject(view_);
    return view_->ProcessWindowEvent(event);
}

bool CellViewFixture::SendScroll(wxEventType type, int position, int orient) {
    wxScrollWinEvent event(type, position, orient);
    event.SetEventObject(view_);
    return view_->ProcessWindowEvent(event);
}

std::vector<SentEvent> CellViewFixture::Take(wxEventType type) {
    std::vector<SentEvent> taken;
    std::vector<SentEvent> rest;
    for (const SentEvent& e : events_) {
        (e.type == type ? taken : rest).push_back(e);
    }
    events_ = rest;
    return taken;
}

} // namespace test
