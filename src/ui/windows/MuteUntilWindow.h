#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <memory>

class ThemeManager;
class wxGradientButton;
class wxTextCtrl;

// The small dialog of a mute until a chosen time: a date and a time of day on the local clock,
// first filled with the next whole hour after `now` (Unix seconds). Accepting refuses a text that
// is no date or time, and a time that has passed, with a message, and keeps the dialog open.
// Enter accepts, Escape cancels.
class MuteUntilWindow : public wxDialog {
public:
    enum { ID_OK = 3201, ID_CANCEL = 3202 };

    MuteUntilWindow(wxWindow* parent, const wxString& prompt, std::int64_t now,
                    std::shared_ptr<ThemeManager> themes);

    // The chosen time in Unix seconds, once accepted.
    std::int64_t GetUntil() const { return m_until; }
    wxTextCtrl* GetDateCtrl() const { return m_date; }
    wxTextCtrl* GetTimeCtrl() const { return m_time; }
    wxGradientButton* GetOkButton() const { return m_ok; }
    wxGradientButton* GetCancelButton() const { return m_cancel; }

    // The local time "YYYY-MM-DD" "HH:MM" as Unix seconds; -1 when it is no date or time of day.
    static std::int64_t ParseLocal(const wxString& date, const wxString& time);

private:
    void Accept();
    void Finish(int code);
    void OnCharHook(wxKeyEvent& event);

    std::shared_ptr<ThemeManager> m_themes;
    std::int64_t m_now;
    std::int64_t m_until = 0;
    wxTextCtrl* m_date = nullptr;
    wxTextCtrl* m_time = nullptr;
    wxGradientButton* m_ok = nullptr;
    wxGradientButton* m_cancel = nullptr;
};
