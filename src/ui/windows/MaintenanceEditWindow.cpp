/*
 * Moves a MaintenanceWindow into editable controls and back. The constructor builds the controls,
 * copies the window's values into them and then binds the events, as both loading and the handlers
 * work through the control pointers. Accepting works on a copy: the fields are read and checked
 * into it, the save callback may refuse or change it, and m_window takes it over just before the
 * dialog ends with wxID_OK. A refusal leaves m_window as it was and the dialog open. Weekdays are
 * numbered from Sunday as 0; just the order in which their boxes are shown starts with Monday.
 */
#include "ui/windows/MaintenanceEditWindow.h"

#include "app/Translator.h"
#include "monitor/MaintenanceCalendar.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/Theme.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/DialogLayout.h"
#include "ui/windows/SpinValue.h"

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <ctime>
#include <optional>

namespace {

// The top of the hours field: 8784 hours, as many as a leap year has. LoadValues caps longer
// windows at the same value.
constexpr int kMaxHours = 24 * 366;
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
// The weekdays as the dialog shows them, Monday first; the numbers are the window's bits.
constexpr int kShownWeekdays[] = {1, 2, 3, 4, 5, 6, 0};

// Tells OnCharHook whether Enter belongs to a button. Without a focused window FindFocus gives
// null, the cast of null is null, and the answer is false.
bool focusOnButton() {
    return dynamic_cast<wxGradientButton*>(wxWindow::FindFocus()) != nullptr;
}

wxStaticText* label(wxWindow* parent, const char* key) {
    return new wxStaticText(parent, wxID_ANY, tr(key));
}

// Sets every item's tick from `names`, so ticks made earlier do not survive. The item is turned
// back into UTF-8 for the comparison, which is exact and case-sensitive.
void tick(wxCheckListBox* list, const std::vector<std::string>& names) {
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        const std::string item = list->GetString(i).utf8_string();
        list->Check(i, std::find(names.begin(), names.end(), item) != names.end());
    }
}

// The names come back in list order, which BuildLayout sorted, so they may stand in another order
// than the one given to tick().
std::vector<std::string> ticked(const wxCheckListBox* list) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        if (list->IsChecked(i)) {
            names.push_back(list->GetString(i).utf8_string());
        }
    }
    return names;
}

} // namespace

// The index is the number of the weekday's bit, 0 for Sunday to 6 for Saturday. The list dialog
// looks up its repeat column here too, so the order must hold for both.
const std::array<const char*, 7>& MaintenanceEditWindow::WeekdayKeys() {
    static const std::array<const char*, 7> keys = {
        "maintenance.day_sun", "maintenance.day_mon", "maintenance.day_tue", "maintenance.day_wed",
        "maintenance.day_thu", "maintenance.day_fri", "maintenance.day_sat"};
    return keys;
}

// `now` stays fixed while the dialog lives: it gives a new window its default start and decides
// whether a single window is already over. `save` may be empty; Accept() then takes the window
// without storing it.
MaintenanceEditWindow::MaintenanceEditWindow(wxWindow* parent, std::shared_ptr<ThemeManager> themes,
                                             MaintenanceWindow window, const std::vector<std::string>& groups,
                                             const std::vector<std::string>& hosts, std::int64_t now,
                                             Save save)
    : wxDialog(parent, wxID_ANY, tr("maintenance.edit_title"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_themes(std::move(themes)), m_window(std::move(window)), m_now(now), m_save(std::move(save)) {
    SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    BuildLayout(groups, hosts);
    // Needs the controls from BuildLayout. It brings the repeat fields up to date itself, so it
    // does not depend on the choice handler bound below.
    LoadValues();
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); });
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_CANCEL); });
    m_repeat->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateRepeatFields(); });
    Bind(wxEVT_CHAR_HOOK, &MaintenanceEditWindow::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(wxID_CANCEL); });
    CentreOnParent();
    m_name->SetFocus();
}

// Labels and fields enter the two-column grid in pairs, so the order of the Add calls decides the
// row numbers. The controls are owned by their parent windows; the members just point to them.
void MaintenanceEditWindow::BuildLayout(const std::vector<std::string>& groups,
                                        const std::vector<std::string>& hosts) {
    const Theme& theme = *m_themes->current();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* fields = new wxFlexGridSizer(2, FromDIP(wxSize(8, 8)));
    fields->AddGrowableCol(1);

    fields->Add(label(this, "common.name"), 0, wxALIGN_CENTER_VERTICAL);
    m_name = new wxTextCtrl(this, wxID_ANY);
    m_name->SetName(tr("common.name"));
    dialog_layout::setWidthAtLeast(m_name, 280);
    fields->Add(m_name, 1, wxEXPAND);

    // Both lists hold their names sorted, so a long list reads as the host list does.
    const auto list = [this](const std::vector<std::string>& names, const char* key) {
        wxArrayString items;
        for (const std::string& name : names) {
            items.Add(wxString::FromUTF8(name));
        }
        items.Sort();
        auto* box = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(-1, 90)), items);
        box->SetName(tr(key));
        return box;
    };
    fields->Add(label(this, "maintenance.groups"), 0, wxALIGN_TOP);
    m_groups = list(groups, "maintenance.groups");
    fields->Add(m_groups, 1, wxEXPAND);
    // Row 0 is the name, row 1 the groups and row 2 the hosts. With the weights 1 and 2, 90 spare
    // pixels of height go 30 to the groups and 60 to the hosts. A row added above these must shift
    // both numbers.
    fields->AddGrowableRow(1, 1);
    fields->Add(label(this, "maintenance.hosts"), 0, wxALIGN_TOP);
    m_hosts = list(hosts, "maintenance.hosts");
    m_hosts->SetMinSize(FromDIP(wxSize(-1, 130)));
    fields->Add(m_hosts, 1, wxEXPAND);
    fields->AddGrowableRow(2, 2);

    fields->Add(label(this, "maintenance.start_date"), 0, wxALIGN_CENTER_VERTICAL);
    auto* startRow = new wxBoxSizer(wxHORIZONTAL);
    m_date = new wxTextCtrl(this, wxID_ANY);
    m_date->SetHint("YYYY-MM-DD");
    m_date->SetName(tr("maintenance.start_date"));
    dialog_layout::setWidthAtLeast(m_date, 120);
    startRow->Add(m_date, 0, wxALIGN_CENTER_VERTICAL);
    auto* timeLabel = label(this, "maintenance.start_time");
    startRow->Add(timeLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
    m_time = new wxTextCtrl(this, wxID_ANY);
    m_time->SetHint("HH:MM");
    m_time->SetName(tr("maintenance.start_time"));
    dialog_layout::setWidthAtLeast(m_time, 80);
    startRow->Add(m_time, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    fields->Add(startRow, 0);

    fields->Add(label(this, "maintenance.duration"), 0, wxALIGN_CENTER_VERTICAL);
    auto* durationRow = new wxBoxSizer(wxHORIZONTAL);
    m_hours = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                             0, kMaxHours, 1);
    m_hours->SetName(tr("maintenance.hours"));
    dialog_layout::setWidthAtLeast(m_hours, 100);
    durationRow->Add(m_hours, 0, wxALIGN_CENTER_VERTICAL);
    durationRow->Add(label(this, "maintenance.hours"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    m_minutes = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxSP_ARROW_KEYS, 0, 59, 0);
    m_minutes->SetName(tr("maintenance.minutes"));
    dialog_layout::setWidthAtLeast(m_minutes, 100);
    durationRow->Add(m_minutes, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
    durationRow->Add(label(this, "maintenance.minutes"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    fields->Add(durationRow, 0);

    fields->Add(label(this, "maintenance.repeat"), 0, wxALIGN_CENTER_VERTICAL);
    m_repeat = new wxChoice(this, ID_REPEAT);
    // An entry's position is cast to and from MaintenanceRepeat, so the entries must stand in the
    // order of the enum's values.
    for (const char* key : {"maintenance.repeat_once", "maintenance.repeat_daily",
                            "maintenance.repeat_weekly", "maintenance.repeat_monthly"}) {
        m_repeat->Append(tr(key));
    }
    m_repeat->SetName(tr("maintenance.repeat"));
    fields->Add(m_repeat, 0);

    fields->Add(label(this, "maintenance.weekdays"), 0, wxALIGN_CENTER_VERTICAL);
    auto* dayRow = new wxBoxSizer(wxHORIZONTAL);
    // The boxes are created in display order but stored under their weekday number, so
    // m_weekdays[0] is Sunday although its box comes last. Loops over the bits can therefore use
    // the index directly.
    for (const int day : kShownWeekdays) {
        auto* box = new wxCheckBox(this, wxID_ANY, tr(WeekdayKeys()[static_cast<std::size_t>(day)]));
        m_weekdays[static_cast<std::size_t>(day)] = box;
        dayRow->Add(box, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    }
    fields->Add(dayRow, 0);

    m_monthDayLabel = label(this, "maintenance.month_day");
    fields->Add(m_monthDayLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_monthDay = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS, 1, 31, 1);
    m_monthDay->SetName(tr("maintenance.month_day"));
    dialog_layout::setWidthAtLeast(m_monthDay, 100);
    fields->Add(m_monthDay, 0);

    fields->Add(label(this, "maintenance.comment"), 0, wxALIGN_CENTER_VERTICAL);
    m_comment = new wxTextCtrl(this, wxID_ANY);
    m_comment->SetName(tr("maintenance.comment"));
    fields->Add(m_comment, 1, wxEXPAND);
    sizer->Add(fields, 1, wxEXPAND | wxALL, 12);

    wxBeveledPanel* bar = dialog_layout::buttonBar(this);
    m_ok = new wxGradientButton(bar, ID_OK, tr("dlg.btn_ok"), theme);
    m_cancel = new wxGradientButton(bar, ID_CANCEL, tr("dlg.btn_cancel"), theme);
    dialog_layout::centreButtons(bar, {m_ok, m_cancel}, 8);
    sizer->Add(bar, 0, wxEXPAND | wxALL, 6);
    SetSizer(sizer);
    dialog_layout::fitToContent(this, wxSize(460, 0));
}

void MaintenanceEditWindow::LoadValues() {
    // ChangeValue sets the text without sending a wxEVT_TEXT, which SetValue would send.
    m_name->ChangeValue(wxString::FromUTF8(m_window.name));
    tick(m_groups, m_window.groups);
    tick(m_hosts, m_window.hosts);
    // A new window starts at the next whole hour.
    std::optional<LocalDateTime> start = parseLocalDateTime(m_window.start);
    if (!start) {
        // The division drops the part of the hour already gone: for 7300 it gives 2, and the start
        // becomes 3 * 3600 = 10800. A moment exactly on the hour moves on as well, 7200 to 10800.
        const auto next = static_cast<std::time_t>((m_now / kHour + 1) * kHour);
        std::tm local{};
        localtime_r(&next, &local);
        // std::tm counts years from 1900 and months from 0, hence the two additions.
        start =
            LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
    }
    const std::string text = formatLocalDateTime(*start);
    // The split relies on a date of ten characters and one separator, as in YYYY-MM-DD HH:MM:
    // characters 0 to 9 are the date, and the time starts at 11.
    m_date->ChangeValue(wxString::FromUTF8(text.substr(0, 10)));
    m_time->ChangeValue(wxString::FromUTF8(text.substr(11)));
    // A negative length counts as zero, and seconds short of a full minute are dropped: 5430
    // seconds make 90 minutes, shown as 1 hour and 30 minutes.
    const std::int64_t minutes = std::max<std::int64_t>(m_window.durationSeconds, 0) / kMinute;
    m_hours->SetValue(static_cast<int>(std::min<std::int64_t>(minutes / 60, kMaxHours)));
    m_minutes->SetValue(static_cast<int>(minutes % 60));
    m_repeat->SetSelection(static_cast<int>(m_window.repeat));
    for (int day = 0; day < 7; ++day) {
        m_weekdays[static_cast<std::size_t>(day)]->SetValue((m_window.weekdays & (1U << day)) != 0);
    }
    // A stored day outside the field's range moves to the nearer end, so 0 shows as 1.
    m_monthDay->SetValue(std::clamp(m_window.monthDay, 1, 31));
    m_comment->ChangeValue(wxString::FromUTF8(m_window.comment));
    UpdateRepeatFields();
}

// Changes just which fields are enabled. Their values stay, so ticked weekdays are still there
// after switching to another repeat and back. With nothing selected GetSelection gives -1, which
// std::max turns into 0, the first entry.
void MaintenanceEditWindow::UpdateRepeatFields() {
    const auto repeat = static_cast<MaintenanceRepeat>(std::max(m_repeat->GetSelection(), 0));
    for (wxCheckBox* box : m_weekdays) {
        box->Enable(repeat == MaintenanceRepeat::Weekly);
    }
    m_monthDay->Enable(repeat == MaintenanceRepeat::Monthly);
    m_monthDayLabel->Enable(repeat == MaintenanceRepeat::Monthly);
}

// The message box is modal, so the focus moves once the user has closed it. A null `field` leaves
// the focus alone, for a refusal that no single field explains.
void MaintenanceEditWindow::Refuse(const wxString& message, wxWindow* field) {
    wxMessageBoxEx(message, tr("dialog.error"), wxOK | wxICON_ERROR | wxCENTRE, this);
    if (field != nullptr) {
        field->SetFocus();
    }
}

// Fills `window` step by step and stops at the first check that fails, so after false it holds a
// mix of new and old values. Accept() passes a copy, which keeps m_window out of this.
bool MaintenanceEditWindow::ReadFields(MaintenanceWindow& window) {
    window.name = m_name->GetValue().Strip(wxString::both).utf8_string();
    if (window.name.empty()) {
        Refuse(tr("maintenance.no_name"), m_name);
        return false;
    }
    window.groups = ticked(m_groups);
    window.hosts = ticked(m_hosts);
    if (window.groups.empty() && window.hosts.empty()) {
        Refuse(tr("maintenance.no_cover"), m_hosts);
        return false;
    }
    // Date and time are parsed as one text, so a mistake in either one sends the user to the date
    // field.
    const std::string startText = m_date->GetValue().Strip(wxString::both).utf8_string() + " " +
                                  m_time->GetValue().Strip(wxString::both).utf8_string();
    const std::optional<LocalDateTime> start = parseLocalDateTime(startText);
    if (!start) {
        Refuse(tr("maintenance.bad_start"), m_date);
        return false;
    }
    window.start = formatLocalDateTime(*start);
    // 1 hour and 30 minutes give 3600 + 1800 = 5400 seconds. Within the ranges of the two fields,
    // the check below fails just for 0 hours and 0 minutes.
    window.durationSeconds = committedSpinValue(m_hours) * kHour + committedSpinValue(m_minutes) * kMinute;
    if (window.durationSeconds <= 0) {
        Refuse(tr("maintenance.no_length"), m_hours);
        return false;
    }
    window.repeat = static_cast<MaintenanceRepeat>(std::max(m_repeat->GetSelection(), 0));
    window.weekdays = 0;
    // Bit n stands for day n: Monday and Friday give (1 << 1) | (1 << 5) = 34. The ticks are
    // stored for the other repeats too, but a weekly window cannot do without one.
    for (int day = 0; day < 7; ++day) {
        if (m_weekdays[static_cast<std::size_t>(day)]->GetValue()) {
            window.weekdays = static_cast<std::uint8_t>(window.weekdays | (1U << day));
        }
    }
    if (window.repeat == MaintenanceRepeat::Weekly && window.weekdays == 0) {
        // Index 1 is Monday, the first box in the row.
        Refuse(tr("maintenance.no_weekday"), m_weekdays[1]);
        return false;
    }
    window.monthDay = committedSpinValue(m_monthDay);
    window.comment = m_comment->GetValue().Strip(wxString::both).utf8_string();
    // The end itself counts as over: a window starting at 1000 with a length of 600 is refused
    // when m_now is 1600 and passes when it is 1599. Repeating windows skip the check, as a first
    // start in the past does not end them. It comes last because it needs the start, the length
    // and the repeat.
    if (window.repeat == MaintenanceRepeat::Once &&
        MaintenanceCalendar::startOf(*start) + window.durationSeconds <= m_now) {
        Refuse(tr("maintenance.already_over"), m_date);
        return false;
    }
    return true;
}

void MaintenanceEditWindow::Accept() {
    // Starting from m_window carries over what has no control here, such as the id.
    MaintenanceWindow window = m_window;
    if (!ReadFields(window)) {
        return;
    }
    std::string error;
    // The callback receives the copy by reference, so what it sets there, such as the id of a new
    // window, reaches m_window below.
    if (m_save && !m_save(window, error)) {
        Refuse(trFormat("maintenance.refused", error), nullptr);
        return;
    }
    m_window = window;
    Finish(wxID_OK);
}

void MaintenanceEditWindow::Finish(int code) {
    dialog_layout::endDialog(this, code);
}

// The dialog gets wxEVT_CHAR_HOOK before the focused control sees the key. Returning without
// Skip() keeps a handled key from the control; Enter on a button is skipped, so that Cancel, when
// focused, cancels instead of accepting.
void MaintenanceEditWindow::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        Finish(wxID_CANCEL);
        return;
    }
    // Enter in a list ticks nothing there; it accepts, as everywhere else but on a button.
    if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) && !focusOnButton()) {
        Accept();
        return;
    }
    event.Skip();
}
