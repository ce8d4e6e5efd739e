/*
 * Provides the layout steps that dialogs share, from headings and button bars to table columns and
 * window sizes. Nothing is kept between calls except the show handler that fitToContent binds to
 * its window. The column and stripe helpers work on the rows present at the call, so they have to
 * run again when rows change.
 */
#include "ui/windows/DialogLayout.h"

#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/themes/Theme.h"

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <memory>

namespace dialog_layout {

wxStaticText* sectionTitle(wxWindow* parent, const wxString& label) {
    auto* title = new wxStaticText(parent, wxID_ANY, label);
    title->SetFont(title->GetFont().Bold());
    return title;
}

wxBeveledPanel* buttonBar(wxWindow* parent) {
    return new wxBeveledPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxBeveledPanel::BEVEL_SUNKEN, wxBeveledPanel::BEVEL_RAISED);
}

void centreButtons(wxBeveledPanel* bar, std::initializer_list<wxWindow*> buttons, int border) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Equal stretch on both sides keeps the buttons in the middle at any bar width.
    row->AddStretchSpacer();
    for (wxWindow* button : buttons) {
        row->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, border);
    }
    row->AddStretchSpacer();
    bar->SetSizer(row);
}

void stripeRows(wxCellViewDefaultDataSource& rows, const Theme& theme) {
    for (unsigned row = 0; row < rows.GetRowCount(); ++row) {
        const wxColour background = row % 2 == 0 ? theme.rowColour() : theme.altRowColour();
        const wxColour text = contrastText(background);
        for (unsigned col = 0; col < rows.GetColumnCount(); ++col) {
            rows.SetCellBackgroundColour(background, row, col);
            rows.SetCellTextColour(text, row, col);
        }
    }
}

void fitColumns(wxCellViewDefaultDataSource& rows, std::initializer_list<int> dipWidths, wxWindow* window) {
    rows.AutoSizeColumns();
    unsigned col = 0;
    for (int width : dipWidths) {
        // Extra widths in the list are ignored, and columns beyond the list keep their automatic
        // width.
        if (col < rows.GetColumnCount() && rows.GetColumnWidth(col) < window->FromDIP(width)) {
            rows.SetColumnWidth(col, window->FromDIP(width));
        }
        ++col;
    }
}

void endDialog(wxDialog* dialog, int code) {
    // EndModal may be called only while a modal loop runs, so a dialog opened with Show takes the
    // other path.
    if (dialog->IsModal()) {
        dialog->EndModal(code);
    } else {
        dialog->SetReturnCode(code);
        dialog->Hide();
    }
}

void setWidthAtLeast(wxWindow* control, int dipWidth) {
    const int needed = control->GetBestSize().x;
    control->SetInitialSize(wxSize(std::max(control->FromDIP(dipWidth), needed), -1));
}

wxSize atLeast(const wxSize& wanted, const wxSize& needed) {
    return wxSize(std::max(wanted.x, needed.x), std::max(wanted.y, needed.y));
}

void fitToContent(wxTopLevelWindow* window, const wxSize& dipFloor) {
    // The window's sizer must be set before this call.
    const wxSize fitting = window->GetSizer()->ComputeFittingWindowSize(window);
    window->SetMinSize(fitting);
    window->SetSize(atLeast(window->FromDIP(dipFloor), fitting));
    // Shared with the handler, so the flag outlives this function and limits the second sizing to
    // the first show.
    auto shown = std::make_shared<bool>(false);
    window->Bind(wxEVT_SHOW, [window, shown](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown() || *shown) {
            return;
        }
        *shown = true;
        // Drops the cached best size, or the sizer could reuse a measurement made before the
        // window was shown.
        window->InvalidateBestSize();
        const wxSize needed = window->GetSizer()->ComputeFittingWindowSize(window);
        window->SetMinSize(atLeast(window->GetMinSize(), needed));
        const wxSize size = window->GetSize();
        // Each direction grows on its own: a 500x400 window that needs 450x420 becomes 500x420.
        if (size.x < needed.x || size.y < needed.y) {
            window->SetSize(atLeast(size, needed));
        }
        window->Layout();
    });
}

} // namespace dialog_layout
