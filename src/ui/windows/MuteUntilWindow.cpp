/*
 * Asks for a date and a time of day and turns them into Unix seconds for a mute. The constructor
 * fills both fields from the given `now`; the OK button and Enter lead to Accept, which reads the
 * fields through ParseLocal. A negative or past result brings a message and leaves the dialog
 * open, while a good one goes into m_until before Finish ends the dialog. Cancel, Escape and
 * closing the window go straight to Finish and leave m_until as it was.
 */
#include "ui/windows/MuteUntilWindow.h"

#include "app/Translator.h"
#include "model/MaintenanceWindow.h"
#include "monitor/MaintenanceCalendar.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/Theme.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/DialogLayout.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ctime>
#include <optional>
#include <string>

namespace {

constexpr std::int64_t kHour = 3600;

// Whether the focus is on a push button, which takes Enter as its own press.
bool focusOnButton() {
    // FindFocus gives null when no window of the program has the focus; the cast then yields null
    // too and the answer is false.
    return dynamic_cast<wxGradientButton*>(wxWindow::FindFocus()) != nullptr;
}

} // namespace

std::int64_t MuteUntilWindow::ParseLocal(const wxString& date, const wxString& time) {
    const std::string d = date.Strip(wxString::both).utf8_string();
    const std::string t = time.Strip(wxString::both).utf8_string();
    // Both fields whole: a date in the time field (or the reverse) is no answer.
    if (d.find(' ') != std::string::npos || t.find(' ') != std::string::npos) {
        return -1;
    }
    // The parser takes one text, so the trimmed pieces are joined by a single space, as in
    // "2031-05-04 18:30".
    const std::optional<LocalDateTime> local = parseLocalDateTime(d + " " + t);
    // Read on the local clock as the maintenance windows are (a time the clock skips is the next
    // minute that exists).
    return local ? MaintenanceCalendar::startOf(*local) : -1;
}

MuteUntilWindow::MuteUntilWindow(wxWindow* parent, const wxString& prompt, std::int64_t now,
                                 std::shared_ptr<ThemeManager> themes)
    : wxDialog(parent, wxID_ANY, tr("mute_until.title"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "dialog"),
      m_themes(std::move(themes)), m_now(now) {
    SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    const Theme& theme = *m_themes->current();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* question = new wxStaticText(this, wxID_ANY, prompt);
    sizer->Add(question, 0, wxLEFT | wxRIGHT | wxTOP, 12);

    // The next whole hour, at least half an hour away.
    const auto start = static_cast<std::time_t>((now + kHour / 2) / kHour * kHour + kHour);
    std::tm local{};
    localtime_r(&start, &local);
    char dateText[16];
    char timeText[8];
    std::strftime(dateText, sizeof dateText, "%Y-%m-%d", &local);
    std::strftime(timeText, sizeof timeText, "%H:%M", &local);

    auto* fields = new wxFlexGridSizer(2, FromDIP(wxSize(8, 8)));
    fields->Add(new wxStaticText(this, wxID_ANY, tr("mute_until.date")), 0, wxALIGN_CENTER_VERTICAL);
    m_date = new wxTextCtrl(this, wxID_ANY, dateText);
    m_date->SetHint("YYYY-MM-DD");
    m_date->SetName(tr("mute_until.date"));
    dialog_layout::setWidthAtLeast(m_date, 120);
    fields->Add(m_date, 0);
    fields->Add(new wxStaticText(this, wxID_ANY, tr("mute_until.time")), 0, wxALIGN_CENTER_VERTICAL);
    m_time = new wxTextCtrl(this, wxID_ANY, timeText);
    m_time->SetHint("HH:MM");
    m_time->SetName(tr("mute_until.time"));
    dialog_layout::setWidthAtLeast(m_time, 80);
    fields->Add(m_time, 0);
    sizer->Add(fields, 0, wxALL, 12);

    wxBeveledPanel* bar = dialog_layout::buttonBar(this);
    m_ok = new wxGradientButton(bar, ID_OK, tr("dlg.btn_ok"), theme);
    m_cancel = new wxGradientButton(bar, ID_CANCEL, tr("dlg.btn_cancel"), theme);
    dialog_layout::centreButtons(bar, {m_ok, m_cancel}, 8);
    sizer->Add(bar, 0, wxEXPAND | wxALL, 6);
    SetSizer(sizer);
    dialog_layout::fitToContent(this, wxSize(300, 0));

    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); });
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_CANCEL); });
    Bind(wxEVT_CHAR_HOOK, &MuteUntilWindow::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(wxID_CANCEL); });
    CentreOnParent();
    // With the whole time selected, the first key typed replaces the offered value.
    m_time->SetFocus();
    m_time->SelectAll();
}

void MuteUntilWindow::Accept() {
    const std::int64_t until = ParseLocal(m_date->GetValue(), m_time->GetValue());
    const char* problem = nullptr;
    wxTextCtrl* field = m_date;
    // A text that cannot be read sends the focus back to the date, a time that is too early to the
    // time field. A time equal to m_now is refused as well.
    if (until < 0) {
        problem = "mute_until.bad_time";
    } else if (until <= m_now) {
        problem = "mute_until.in_past";
        field = m_time;
    }
    if (problem != nullptr) {
        wxMessageBoxEx(tr(problem), tr("dialog.error"), wxOK | wxICON_ERROR | wxCENTRE, this);
        field->SetFocus();
        return;
    }
    m_until = until;
    Finish(wxID_OK);
}

void MuteUntilWindow::Finish(int code) {
    dialog_layout::endDialog(this, code);
}

void MuteUntilWindow::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        Finish(wxID_CANCEL);
        return;
    }
    // With Cancel focused, Enter has to reach that button; without the focus test it would accept
    // the dialog instead.
    if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) && !focusOnButton()) {
        Accept();
        return;
    }
    event.Skip();
}
