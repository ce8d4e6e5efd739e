/*
 * Lets the user edit the general settings in controls that hold the changes until OK. The
 * constructor builds the controls, then LoadValues copies the settings from m_config into them.
 * Accept goes the other way in two stages: it reads and checks the fields that are typed, then
 * calls the setters and ends the dialog through Finish. Several lists and radio buttons stand for
 * stored numbers by their position, so the order of their items is part of what the settings mean.
 * The actions dialog opened from here works on the same m_config by itself.
 */
#include "ui/windows/PreferencesWindow.h"

#include "app/AppConfig.h"
#include "app/Translator.h"
#include "metrics/ListenAddress.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/ActionsWindow.h"
#include "ui/windows/DialogLayout.h"
#include "ui/windows/FieldCheck.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// The flapping settings' ranges, as the settings file takes them.
constexpr int kFlapChangesMost = 100;
constexpr int kFlapMinutesMost = 1440;

// The period field takes more than the valid range, so that a typed 10 or
// 900 reaches the check on OK and is refused with its range rather than
// clamped by GTK to 30 or 600 without a word when the field loses the focus.
constexpr int kScanPeriodSpinMost = 99999;

// The label keys in the order of the CheckBox enum, which BuildLayout uses as the index. A new
// enum value needs its key at the same place; if the key is forgotten the array still compiles,
// with a null pointer at the end.
constexpr const char* kCheckKeys[PreferencesWindow::CHECK_COUNT] = {
    "preferences.hide_to_tray",           "preferences.large_text",
    "preferences.theme_colors_only",      "preferences.os_notifications",
    "preferences.recovery_notifications", "preferences.show_groups"};
// The position in this list is the stored uptime mode: LoadValues selects by it and Accept stores
// the selection. Moving an entry would give settings already saved another meaning.
constexpr const char* kUptimeKeys[] = {"preferences.uptime_none", "stats.time_range_24h",
                                       "stats.time_range_7d", "stats.time_range_all"};
// LoadValues takes the number of the AlarmMode as an index into the buttons made from this list,
// and Accept names the modes for positions 0 and 2. The order here, the enum and both methods have
// to agree.
constexpr const char* kAlarmKeys[] = {"preferences.alarm_every", "preferences.alarm_once",
                                      "preferences.alarm_after_retries"};

} // namespace

PreferencesWindow::PreferencesWindow(wxWindow* parent, std::shared_ptr<AppConfig> config,
                                     std::shared_ptr<ThemeManager> themes)
    : wxDialog(parent, wxID_ANY, tr("preferences.title"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "dialog"),
      m_config(std::move(config)), m_themes(std::move(themes)) {
    SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    // The controls are null until BuildLayout has made them, so it has to run before LoadValues
    // and before the buttons are bound.
    BuildLayout();
    LoadValues();
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); });
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_CANCEL); });
    Bind(wxEVT_CHAR_HOOK, &PreferencesWindow::OnCharHook, this);
    CentreOnParent();
}

void PreferencesWindow::BuildLayout() {
    const Theme& theme = *m_themes->current();
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    sizer->Add(dialog_layout::sectionTitle(this, tr("preferences.general")), 0, wxLEFT | wxTOP, 10);
    auto* general = new wxBeveledPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 1, 2);
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (int i = 0; i < CHECK_COUNT; ++i) {
        m_checks[i] = new wxCheckBox(general, wxID_ANY, tr(kCheckKeys[i]));
        column->Add(m_checks[i], 0, wxALL, 6);
    }
    // The two labelled controls share a grid, so they start at one x in
    // every language.
    auto* fields = new wxFlexGridSizer(2, FromDIP(wxSize(8, 12)));
    fields->Add(new wxStaticText(general, wxID_ANY, tr("preferences.uptime_column")), 0,
                wxALIGN_CENTER_VERTICAL);
    m_uptime = new wxChoice(general, wxID_ANY);
    for (const char* key : kUptimeKeys) {
        m_uptime->Append(tr(key));
    }
    // As wide as its longest translated item needs, and never narrower than 160.
    dialog_layout::setWidthAtLeast(m_uptime, 160);
    fields->Add(m_uptime, 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(new wxStaticText(general, wxID_ANY, tr("preferences.scan_period")), 0,
                wxALIGN_CENTER_VERTICAL);
    m_scanPeriod = new wxSpinCtrl(general, ID_SCAN_PERIOD, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxSP_ARROW_KEYS, 0, kScanPeriodSpinMost, AppConfig::kMinScanPeriod);
    dialog_layout::setWidthAtLeast(m_scanPeriod, 80);
    fields->Add(m_scanPeriod, 0, wxALIGN_CENTER_VERTICAL);
    // The check box stands in the label column of the grid and serves as the label of the address
    // field beside it.
    m_metricsOn = new wxCheckBox(general, wxID_ANY, tr("preferences.serve_metrics"));
    fields->Add(m_metricsOn, 0, wxALIGN_CENTER_VERTICAL);
    m_metricsAddress = new wxTextCtrl(general, wxID_ANY);
    m_metricsAddress->SetHint(kDefaultMetricsListen);
    dialog_layout::setWidthAtLeast(m_metricsAddress, 160);
    fields->Add(m_metricsAddress, 0, wxALIGN_CENTER_VERTICAL);
    m_metricsOn->Bind(wxEVT_CHECKBOX,
                      [this](wxCommandEvent& event) { ShowMetricsChoice(event.IsChecked()); });
    column->Add(fields, 0, wxALL, 6);
    general->SetSizer(column);
    sizer->Add(general, 0, wxEXPAND | wxALL, 6);

    sizer->Add(dialog_layout::sectionTitle(this, tr("preferences.alarm_sound")), 0, wxLEFT | wxTOP, 10);
    auto* alarm = new wxBeveledPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 1, 2);
    auto* alarmColumn = new wxBoxSizer(wxVERTICAL);
    auto* alarmOnRow = new wxBoxSizer(wxHORIZONTAL);
    alarmOnRow->Add(new wxStaticText(alarm, wxID_ANY, tr("preferences.alarm_on")), 0,
                    wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_alarmOn = new wxChoice(alarm, wxID_ANY);
    m_alarmOn->Append(tr("preferences.alarm_on_timeouts"));
    m_alarmOn->Append(tr("preferences.alarm_on_any"));
    m_alarmOn->Append(tr("preferences.alarm_on_warnings"));
    alarmOnRow->Add(m_alarmOn, 1, wxALIGN_CENTER_VERTICAL);
    alarmColumn->Add(alarmOnRow, 0, wxEXPAND | wxALL, 6);
    for (int i = 0; i < 3; ++i) {
        // wxRB_GROUP on the first button starts a group that the next two join, so that choosing
        // one clears the others.
        m_alarm[i] = new wxRadioButton(alarm, wxID_ANY, tr(kAlarmKeys[i]), wxDefaultPosition, wxDefaultSize,
                                       i == 0 ? wxRB_GROUP : 0);
        alarmColumn->Add(m_alarm[i], 0, wxALL, 6);
    }
    // When a service that keeps going up and down counts as flapping.
    auto* flapRow = new wxBoxSizer(wxHORIZONTAL);
    flapRow->Add(new wxStaticText(alarm, wxID_ANY, tr("preferences.flapping")), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    // The range starts at 0 although Accept takes 1 as the least value, so a typed 0 gets as far
    // as the check. The initial 5 is replaced by LoadValues.
    m_flapChanges = new wxSpinCtrl(alarm, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxSP_ARROW_KEYS, 0, kFlapChangesMost, 5);
    // The row reads as a phrase with the fields inside it, so each field has a separate name.
    // Accept hands the same key to FieldCheck.
    m_flapChanges->SetName(tr("preferences.flap_changes_field"));
    dialog_layout::setWidthAtLeast(m_flapChanges, 80);
    flapRow->Add(m_flapChanges, 0, wxALIGN_CENTER_VERTICAL);
    flapRow->Add(new wxStaticText(alarm, wxID_ANY, tr("preferences.flap_changes")), 0,
                 wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 8);
    m_flapMinutes = new wxSpinCtrl(alarm, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxSP_ARROW_KEYS, 0, kFlapMinutesMost, 30);
    m_flapMinutes->SetName(tr("preferences.flap_minutes_field"));
    dialog_layout::setWidthAtLeast(m_flapMinutes, 80);
    flapRow->Add(m_flapMinutes, 0, wxALIGN_CENTER_VERTICAL);
    flapRow->Add(new wxStaticText(alarm, wxID_ANY, tr("preferences.flap_minutes")), 0,
                 wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    alarmColumn->Add(flapRow, 0, wxALL, 6);
    // What an outage does beyond the screen has a dialog of its own.
    m_actions = new wxGradientButton(alarm, ID_ACTIONS, tr("preferences.actions"), theme);
    // The dialog lives on the stack for as long as ShowModal runs. What it stores when accepted
    // stays stored even if this window is cancelled afterwards.
    m_actions->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        ActionsWindow actions(this, m_config, m_themes);
        actions.ShowModal();
    });
    alarmColumn->Add(m_actions, 0, wxALL, 6);
    alarm->SetSizer(alarmColumn);
    sizer->Add(alarm, 0, wxEXPAND | wxALL, 6);
    sizer->AddStretchSpacer();

    wxBeveledPanel* bar = dialog_layout::buttonBar(this);
    m_ok = new wxGradientButton(bar, ID_OK, tr("dlg.btn_ok"), theme);
    m_cancel = new wxGradientButton(bar, ID_CANCEL, tr("dlg.btn_cancel"), theme);
    dialog_layout::centreButtons(bar, {m_ok, m_cancel}, 8);
    sizer->Add(bar, 0, wxEXPAND | wxALL, 6);

    SetSizer(sizer);
    // The fixed size is a floor: larger fonts or longer translations grow it.
    dialog_layout::fitToContent(this, wxSize(400, 440));
}

void PreferencesWindow::LoadValues() {
    m_flapChanges->SetValue(m_config->flapChanges());
    m_flapMinutes->SetValue(m_config->flapMinutes());
    m_checks[HIDE_TO_TRAY]->SetValue(m_config->hideToTray());
    m_checks[LARGE_TEXT]->SetValue(m_config->largeText());
    m_checks[THEME_COLOURS_ONLY]->SetValue(m_config->themeColorsOnly());
    m_checks[OS_NOTIFICATIONS]->SetValue(m_config->osNotifications());
    m_checks[RECOVERY_NOTIFICATIONS]->SetValue(m_config->recoveryNotifications());
    m_checks[SHOW_GROUPS]->SetValue(m_config->showGroups());
    // The number of the AlarmOn value is the position of the item, so the order of the Append
    // calls in BuildLayout has to follow the enum.
    m_alarmOn->SetSelection(static_cast<int>(m_config->alarmOn()));
    m_uptime->SetSelection(m_config->uptimeMode());
    m_scanPeriod->SetValue(m_config->scanPeriod());
    // There is no separate on/off setting: an empty address means that serving is off. The address
    // has to be in the field before ShowMetricsChoice runs, or the default would be put in its
    // place. SetValue on a check box sends no event, so that method is called by hand.
    m_metricsAddress->ChangeValue(wxString::FromUTF8(m_config->metricsListen()));
    m_metricsOn->SetValue(!m_config->metricsListen().empty());
    ShowMetricsChoice(m_metricsOn->GetValue());
    const int mode = static_cast<int>(m_config->alarmMode());
    // The check keeps a mode outside the three buttons from indexing past the array; no button is
    // selected here in that case.
    if (mode >= 0 && mode < 3) {
        m_alarm[mode]->SetValue(true);
    }
}

void PreferencesWindow::ShowMetricsChoice(bool on) {
    if (on && m_metricsAddress->GetValue().IsEmpty()) {
        m_metricsAddress->ChangeValue(kDefaultMetricsListen);
    }
    // Switching off only disables the field. Its text stays, so switching on again brings back
    // what was typed.
    m_metricsAddress->Enable(on);
}

bool PreferencesWindow::MetricsAddress(std::string& listen) {
    listen.clear();
    // While serving is off the text is not looked at, so a bad address in the disabled field
    // cannot block OK. The cleared `listen` is then the value to store.
    if (!m_metricsOn->GetValue()) {
        return true;
    }
    const std::string typed = m_metricsAddress->GetValue().Strip(wxString::both).utf8_string();
    // The parsed result is dropped; the call matters for its exception. Only std::invalid_argument
    // counts as a bad address, and any other exception leaves this method. What is handed back on
    // success is the trimmed text as typed.
    try {
        parseListenAddress(typed);
    } catch (const std::invalid_argument&) {
        wxMessageBoxEx(trFormat("preferences.metrics_bad_address", typed), tr("dialog.error"),
                       wxOK | wxICON_ERROR | wxCENTRE, this);
        m_metricsAddress->SetFocus();
        return false;
    }
    listen = typed;
    return true;
}

void PreferencesWindow::Accept() {
    // The fields that can be typed wrong are checked first: nothing is stored while one is.
    std::string metricsListen;
    if (!MetricsAddress(metricsListen)) {
        return;
    }
    // An empty optional means the value was not accepted: Accept returns, and the dialog stays
    // open with the settings untouched. The flapping fields below follow the same pattern.
    const std::optional<int> period = FieldCheck::number(
        this, m_scanPeriod, "preferences.scan_period", AppConfig::kMinScanPeriod, AppConfig::kMaxScanPeriod);
    if (!period) {
        return;
    }
    const std::optional<int> flapChanges =
        FieldCheck::number(this, m_flapChanges, "preferences.flap_changes_field", 1, kFlapChangesMost);
    if (!flapChanges) {
        return;
    }
    const std::optional<int> flapMinutes =
        FieldCheck::number(this, m_flapMinutes, "preferences.flap_minutes_field", 1, kFlapMinutesMost);
    if (!flapMinutes) {
        return;
    }
    // From here on no check can stop the method halfway, so the values are stored together. A new
    // field that can be refused belongs above this line.
    m_config->setFlapChanges(*flapChanges);
    m_config->setFlapMinutes(*flapMinutes);
    m_config->setHideToTray(m_checks[HIDE_TO_TRAY]->GetValue());
    m_config->setLargeText(m_checks[LARGE_TEXT]->GetValue());
    m_config->setThemeColorsOnly(m_checks[THEME_COLOURS_ONLY]->GetValue());
    m_config->setOsNotifications(m_checks[OS_NOTIFICATIONS]->GetValue());
    m_config->setShowGroups(m_checks[SHOW_GROUPS]->GetValue());
    m_config->setUptimeMode(m_uptime->GetSelection());
    m_config->setScanPeriod(*period);
    // Once covers both the middle button and the case that no button is selected.
    AlarmMode mode = AlarmMode::Once;
    if (m_alarm[0]->GetValue()) {
        mode = AlarmMode::EveryFailure;
    } else if (m_alarm[2]->GetValue()) {
        mode = AlarmMode::AfterRetries;
    }
    m_config->setAlarmMode(mode);
    // GetSelection gives -1 when nothing is selected; the clamp turns that into 0, the first item,
    // before the cast to the enum.
    m_config->setAlarmOn(static_cast<AlarmOn>(std::clamp(m_alarmOn->GetSelection(), 0, 2)));
    m_config->setRecoveryNotifications(m_checks[RECOVERY_NOTIFICATIONS]->GetValue());
    m_config->setMetricsListen(metricsListen);
    Finish(wxID_OK);
}

void PreferencesWindow::Finish(int code) {
    // EndModal is valid only while ShowModal is running. Shown without it, the dialog records the
    // same code for GetReturnCode and is hidden, not destroyed, so its owner still has to delete
    // it.
    if (IsModal()) {
        EndModal(code);
    } else {
        SetReturnCode(code);
        Hide();
    }
}

void PreferencesWindow::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        Finish(wxID_CANCEL);
        return;
    }
    // Every other key, Enter included, goes on to the focused control; without Skip nothing could
    // be typed in the fields.
    event.Skip();
}
