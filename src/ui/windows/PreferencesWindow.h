#pragma once

#include <wx/dialog.h>

#include <array>
#include <memory>
#include <string>

class AppConfig;
class ThemeManager;
class wxCheckBox;
class wxChoice;
class wxGradientButton;
class wxRadioButton;
class wxSpinCtrl;
class wxTextCtrl;

// The modal dialog of the general settings: tray, text size, colours,
// notifications, grouping, the uptime column, the global scan period, the
// address the figures are served on for Prometheus, and the alarm policy. Accepting stores every value
// through the settings object; cancelling or closing changes nothing.
class PreferencesWindow : public wxDialog {
public:
    enum { ID_SCAN_PERIOD = 3002, ID_OK = 3003, ID_CANCEL = 3004, ID_ACTIONS = 3005 };
    // Positions of the check boxes, in the order they are shown.
    enum CheckBox {
        HIDE_TO_TRAY,
        LARGE_TEXT,
        THEME_COLOURS_ONLY,
        OS_NOTIFICATIONS,
        RECOVERY_NOTIFICATIONS,
        SHOW_GROUPS,
        CHECK_COUNT
    };

    PreferencesWindow(wxWindow* parent, std::shared_ptr<AppConfig> config,
                      std::shared_ptr<ThemeManager> themes);

    wxCheckBox* GetCheckBox(CheckBox which) const { return m_checks[which]; }
    wxChoice* GetUptimeChoice() const { return m_uptime; }
    wxSpinCtrl* GetScanPeriodCtrl() const { return m_scanPeriod; }
    wxSpinCtrl* GetFlapChangesCtrl() const { return m_flapChanges; }
    wxSpinCtrl* GetFlapMinutesCtrl() const { return m_flapMinutes; }
    // "Serve metrics on": off by default; switched on it offers the loopback address.
    wxCheckBox* GetMetricsCheckBox() const { return m_metricsOn; }
    wxTextCtrl* GetMetricsAddressCtrl() const { return m_metricsAddress; }
    wxRadioButton* GetAlarmButton(int mode) const { return m_alarm[mode]; }
    // Item 0: timeouts only, 1: any failure.
    wxChoice* GetAlarmOnChoice() const { return m_alarmOn; }
    // Opens the actions dialog, which stores its own values when accepted.
    wxGradientButton* GetActionsButton() const { return m_actions; }
    wxGradientButton* GetOkButton() const { return m_ok; }
    wxGradientButton* GetCancelButton() const { return m_cancel; }

private:
    void BuildLayout();
    void LoadValues();
    void Accept();
    // Turns the metrics field on or off; on, an empty field gets the default address.
    void ShowMetricsChoice(bool on);
    // The metrics address to store ("" when off), or false after telling the user why the typed one is bad.
    bool MetricsAddress(std::string& listen);
    void Finish(int code);
    void OnCharHook(wxKeyEvent& event);

    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<ThemeManager> m_themes;
    std::array<wxCheckBox*, CHECK_COUNT> m_checks{};
    wxChoice* m_uptime = nullptr;
    wxSpinCtrl* m_scanPeriod = nullptr;
    wxSpinCtrl* m_flapChanges = nullptr;
    wxSpinCtrl* m_flapMinutes = nullptr;
    wxCheckBox* m_metricsOn = nullptr;
    wxTextCtrl* m_metricsAddress = nullptr;
    std::array<wxRadioButton*, 3> m_alarm{};
    wxChoice* m_alarmOn = nullptr;
    wxGradientButton* m_actions = nullptr;
    wxGradientButton* m_ok = nullptr;
    wxGradientButton* m_cancel = nullptr;
};
