#pragma once

#include "model/MaintenanceWindow.h"

#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ThemeManager;
class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxGradientButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

// The dialog of one maintenance window: its name, the groups and hosts it covers, its start (a
// local date and time of day), its length in hours and minutes, how it repeats (once, daily,
// weekly on the ticked weekdays, monthly on a day) and a comment. Accepting checks the fields
// (a name, something covered, a start that reads as a date and a time, a length above zero, a
// weekday for a weekly window, a single window not over already), tells the user what is wrong
// and keeps the dialog open; a sound window goes to `save`, whose refusal is shown the same way.
// Enter accepts, Escape cancels.
class MaintenanceEditWindow : public wxDialog {
public:
    enum { ID_OK = 3301, ID_CANCEL = 3302, ID_REPEAT = 3303 };
    // Stores the window (setting its id when new); false with a message when it was refused.
    using Save = std::function<bool(MaintenanceWindow& window, std::string& error)>;

    MaintenanceEditWindow(wxWindow* parent, std::shared_ptr<ThemeManager> themes, MaintenanceWindow window,
                          const std::vector<std::string>& groups, const std::vector<std::string>& hosts,
                          std::int64_t now, Save save);

    // The window as accepted.
    const MaintenanceWindow& GetWindow() const { return m_window; }

    wxTextCtrl* GetNameCtrl() const { return m_name; }
    wxCheckListBox* GetGroupsList() const { return m_groups; }
    wxCheckListBox* GetHostsList() const { return m_hosts; }
    wxTextCtrl* GetDateCtrl() const { return m_date; }
    wxTextCtrl* GetTimeCtrl() const { return m_time; }
    wxSpinCtrl* GetHoursCtrl() const { return m_hours; }
    wxSpinCtrl* GetMinutesCtrl() const { return m_minutes; }
    wxChoice* GetRepeatChoice() const { return m_repeat; }
    // Sunday first, as the window's weekday bits count.
    wxCheckBox* GetWeekdayBox(int day) const { return m_weekdays[static_cast<std::size_t>(day)]; }
    wxSpinCtrl* GetMonthDayCtrl() const { return m_monthDay; }
    wxTextCtrl* GetCommentCtrl() const { return m_comment; }
    wxGradientButton* GetOkButton() const { return m_ok; }
    wxGradientButton* GetCancelButton() const { return m_cancel; }

    // The weekday keys, Sunday first.
    static const std::array<const char*, 7>& WeekdayKeys();
    // Makes the fields of the chosen repeat usable (after SetSelection, which tells nobody).
    void UpdateRepeatFields();

private:
    void BuildLayout(const std::vector<std::string>& groups, const std::vector<std::string>& hosts);
    void LoadValues();
    // The fields as a window, or false after telling the user what is wrong.
    bool ReadFields(MaintenanceWindow& window);
    void Refuse(const wxString& message, wxWindow* field);
    void Accept();
    void Finish(int code);
    void OnCharHook(wxKeyEvent& event);

    std::shared_ptr<ThemeManager> m_themes;
    MaintenanceWindow m_window;
    std::int64_t m_now;
    Save m_save;
    wxTextCtrl* m_name = nullptr;
    wxCheckListBox* m_groups = nullptr;
    wxCheckListBox* m_hosts = nullptr;
    wxTextCtrl* m_date = nullptr;
    wxTextCtrl* m_time = nullptr;
    wxSpinCtrl* m_hours = nullptr;
    wxSpinCtrl* m_minutes = nullptr;
    wxChoice* m_repeat = nullptr;
    std::array<wxCheckBox*, 7> m_weekdays{};
    wxStaticText* m_monthDayLabel = nullptr;
    wxSpinCtrl* m_monthDay = nullptr;
    wxTextCtrl* m_comment = nullptr;
    wxGradientButton* m_ok = nullptr;
    wxGradientButton* m_cancel = nullptr;
};
