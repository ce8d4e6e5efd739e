#pragma once

#include "model/MaintenanceWindow.h"

#include <wx/dialog.h>

#include <cstdint>
#include <memory>
#include <vector>

class MonitoringSession;
class ThemeManager;
class wxCellView;
class wxCellViewDefaultDataSource;
class wxGradientButton;

// The dialog that lists the maintenance windows (name, what they cover, their next or current
// start, length and repeat) and creates, edits and deletes them through the monitoring session,
// which stores them. New and Edit open a window's own dialog; Delete asks first. Enter or a
// double click edits the selected window, Delete deletes it, Escape closes.
class MaintenanceWindowsWindow : public wxDialog {
public:
    enum { ID_LIST = 3401, ID_NEW = 3402, ID_EDIT = 3403, ID_DELETE = 3404 };

    MaintenanceWindowsWindow(wxWindow* parent, std::shared_ptr<ThemeManager> themes,
                             MonitoringSession& session);
    ~MaintenanceWindowsWindow() override;

    wxCellView* GetList() const { return m_list; }
    wxCellViewDefaultDataSource* GetRows() const { return m_rows.get(); }
    wxGradientButton* GetNewButton() const { return m_new; }
    wxGradientButton* GetEditButton() const { return m_edit; }
    wxGradientButton* GetDeleteButton() const { return m_delete; }
    wxGradientButton* GetCloseButton() const { return m_close; }
    // The windows in the order of the rows.
    const std::vector<MaintenanceWindow>& GetWindows() const { return m_windows; }

    void NewWindow();
    void EditSelected();
    void DeleteSelected();

    // What the list says of a window's start as of `now`: "in progress until …" while it lasts,
    // else its next start, else (a single window that is over) its start.
    static wxString StartText(const MaintenanceWindow& window, std::int64_t now);
    static wxString RepeatText(const MaintenanceWindow& window);
    static wxString CoversText(const MaintenanceWindow& window);

private:
    void BuildLayout();
    void FillList();
    void UpdateButtons();
    // Opens a window's dialog; true when it was saved.
    bool Edit(MaintenanceWindow& window);

    std::shared_ptr<ThemeManager> m_themes;
    MonitoringSession& m_session;
    std::vector<MaintenanceWindow> m_windows;
    wxCellView* m_list = nullptr;
    std::unique_ptr<wxCellViewDefaultDataSource> m_rows;
    wxGradientButton* m_new = nullptr;
    wxGradientButton* m_edit = nullptr;
    wxGradientButton* m_delete = nullptr;
    wxGradientButton* m_close = nullptr;
};
