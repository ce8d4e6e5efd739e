#pragma once

#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxCellViewHeader.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <vector>

namespace test {

// One event the view sent: its type, integer, id and object.
struct SentEvent {
    wxEventType type;
    int value;
    int id;
    wxObject* object;
};

// A shown frame with a cell view over a default data source of three columns (text, address,
// numeric latency) and rows of different heights. Everything is driven by events sent to the
// real windows.
class CellViewFixture : public ::testing::Test {
protected:
    static constexpr int kViewId = 4711;

    void SetUp() override;
    void TearDown() override;

    void AddRows(int count);
    void Pump();

    wxPoint CellCentre(int row, int col) const;
    int RowTop(int row) const;
    int ColumnLeft(int col) const;

    bool SendMouse(wxWindow* target, wxEventType type, const wxPoint& pos, bool leftDown = false);
    bool SendKey(int keyCode);
    bool SendWheel(int rotation, int delta = 120);
    bool SendScroll(wxEventType type, int position = 0, int orient = wxVERTICAL);
    int ScrollY() const { return view_->GetViewStart().y; }
    int PixelsPerUnit(int orient) const {
        int x = 0;
        int y = 0;
        view_->GetScrollPixelsPerUnit(&x, &y);
        return orient == wxHORIZONTAL ? x : y;
    }
    int ScrollX() const { return view_->GetViewStart().x; }
    std::vector<SentEvent> Take(wxEventType type);

    wxFrame* frame_ = nullptr;
    wxCellView* view_ = nullptr;
    wxCellViewDefaultDataSource source_;
    std::vector<SentEvent> events_;
};

} // namespace test
