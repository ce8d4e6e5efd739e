/*
 * Shows the session's maintenance windows as rows and passes changes back to the session.
 * m_windows is a sorted copy of the session's list, and row i of m_rows shows m_windows[i]; the
 * selection, the buttons and the edit and delete actions all depend on that match. FillList
 * rebuilds both together and has to run after each change that was stored. Creating and editing go
 * through Edit, which runs the modal edit dialog and lets it save through the session before it
 * closes.
 */
#include "ui/windows/MaintenanceWindowsWindow.h"

#include "app/Clock.h"
#include "app/Translator.h"
#include "monitor/MaintenanceCalendar.h"
#include "monitor/NotificationText.h"
#include "scan/TargetRegistry.h"
#include "session/MonitoringSession.h"
#include "ui/controls/wxAccessibleDescription.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/Theme.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/DialogLayout.h"
#include "ui/windows/MaintenanceEditWindow.h"

#include <wx/datetime.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textentry.h>

#include <algorithm>
#include <set>

namespace {

// One width for each column, in the order in which BuildLayout adds them; a new column needs an
// entry here and in the fitColumns call.
constexpr int kColumnWidths[] = {140, 160, 170, 80, 140};
// The list's minimum height has room for this many rows, however many there are.
constexpr unsigned kVisibleRows = 8;

// A moment as the list shows it: the locale's date and the time of day to the minute.
wxString localText(std::int64_t seconds) {
    return wxDateTime(static_cast<time_t>(seconds)).Format("%x %H:%M");
}

} // namespace

// m_rows is created in the initializer list because BuildLayout already adds columns to it.
// FillList runs before the handlers are bound and therefore updates the buttons itself.
MaintenanceWindowsWindow::MaintenanceWindowsWindow(wxWindow* parent, std::shared_ptr<ThemeManager> themes,
                                                   MonitoringSession& session)
    : wxDialog(parent, wxID_ANY, tr("maintenance.title"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_themes(std::move(themes)), m_session(session),
      m_rows(std::make_unique<wxCellViewDefaultDataSource>()) {
    SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    BuildLayout();
    FillList();
    m_new->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { NewWindow(); });
    m_edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditSelected(); });
    m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); });
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { dialog_layout::endDialog(this, wxID_CLOSE); });
    m_list->Bind(wxEVT_CELLVIEW_SELECTION_CHANGED, [this](wxCommandEvent&) { UpdateButtons(); });
    m_list->Bind(wxEVT_CELLVIEW_ROW_ACTIVATED, [this](wxCommandEvent&) { EditSelected(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            dialog_layout::endDialog(this, wxID_CLOSE);
            return;
        }
        // Delete acts just while the list itself has the focus; elsewhere the key is passed on.
        if (event.GetKeyCode() == WXK_DELETE && wxWindow::FindFocus() == m_list) {
            DeleteSelected();
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { dialog_layout::endDialog(this, wxID_CLOSE); });
    CentreOnParent();
    m_list->SetFocus();
}

// Members are destroyed before the wxDialog base deletes the child windows, so the view outlives
// m_rows.
MaintenanceWindowsWindow::~MaintenanceWindowsWindow() {
    // The view reads the rows while it paints: detached before they go.
    m_list->SetDataSource(nullptr);
}

// The columns go into the data source before the view is attached to it. The view gets a plain
// pointer; m_rows keeps ownership.
void MaintenanceWindowsWindow::BuildLayout() {
    const Theme& theme = *m_themes->current();
    auto* content = new wxBeveledPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxBeveledPanel::BEVEL_RAISED, wxBeveledPanel::BEVEL_SUNKEN);
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_list = new wxCellView(content, ID_LIST);
    for (const char* key : {"maintenance.col_name", "maintenance.col_covers", "maintenance.col_start",
                            "maintenance.col_duration", "maintenance.col_repeat"}) {
        m_rows->AddColumn(wxColumn(tr(key), FromDIP(100), AlignLeft, false));
    }
    m_list->SetDataSource(m_rows.get());
    m_list->SetSelectionMode(RowSelection);
    m_list->SetEmptyText(tr("maintenance.empty"));
    wxAccessibleDescription::Describe(m_list, tr("maintenance.title"), wxAccessibleDescription::Role::Table);
    column->Add(m_list, 1, wxEXPAND | wxALL, 6);

    wxBeveledPanel* bar = dialog_layout::buttonBar(content);
    m_new = new wxGradientButton(bar, ID_NEW, tr("maintenance.new"), theme);
    m_edit = new wxGradientButton(bar, ID_EDIT, tr("maintenance.edit"), theme);
    m_delete = new wxGradientButton(bar, ID_DELETE, tr("common.delete"), theme);
    m_close = new wxGradientButton(bar, wxID_CLOSE, tr("common.close"), theme);
    dialog_layout::centreButtons(bar, {m_new, m_edit, m_delete, m_close}, 8);
    column->Add(bar, 0, wxEXPAND | wxALL, 6);
    content->SetSizer(column);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(content, 1, wxEXPAND);
    SetSizer(sizer);
}

wxString MaintenanceWindowsWindow::StartText(const MaintenanceWindow& window, std::int64_t now) {
    // The running occurrence is looked up first, so a repeating window in progress shows its end
    // and not its next start.
    if (const auto active = MaintenanceCalendar::activeAt(window, now)) {
        return trFormat("maintenance.active_until", localText(active->end));
    }
    if (const auto next = MaintenanceCalendar::nextAfter(window, now)) {
        return localText(next->start);
    }
    // Neither running nor due again: the stored start text is shown as it is, without the locale's
    // format.
    return wxString::FromUTF8(window.start);
}

wxString MaintenanceWindowsWindow::RepeatText(const MaintenanceWindow& window) {
    switch (window.repeat) {
    case MaintenanceRepeat::Once:
        return tr("maintenance.repeat_once");
    case MaintenanceRepeat::Daily:
        return tr("maintenance.repeat_daily");
    case MaintenanceRepeat::Weekly: {
        wxString days;
        // Monday first, as in the edit dialog, while the bits count from Sunday. Weekdays of 34
        // have bits 1 and 5 set and list Monday and Friday.
        for (const int day : {1, 2, 3, 4, 5, 6, 0}) {
            if ((window.weekdays & (1U << day)) != 0) {
                days << (days.empty() ? "" : ", ") << tr(MaintenanceEditWindow::WeekdayKeys()[day]);
            }
        }
        return trFormat("maintenance.list_weekly", days);
    }
    case MaintenanceRepeat::Monthly:
        return trFormat("maintenance.list_monthly", window.monthDay);
    }
    // Reached just when `repeat` holds a value outside the four cases.
    return {};
}

// Groups come first, then hosts, in one list without a mark between them: the group web with the
// hosts db1 and db2 reads "web, db1, db2".
wxString MaintenanceWindowsWindow::CoversText(const MaintenanceWindow& window) {
    wxString text;
    for (const auto* names : {&window.groups, &window.hosts}) {
        for (const std::string& name : *names) {
            text << (text.empty() ? "" : ", ") << wxString::FromUTF8(name);
        }
    }
    return text;
}

void MaintenanceWindowsWindow::FillList() {
    // The selection is remembered by name, because row numbers can shift once the list is read
    // again and sorted. This must happen before m_windows is replaced, as the selected row still
    // refers to the old order. On the first call m_windows is empty, and so is the name.
    const std::string selected =
        m_list->GetSelectedRow() >= 0 && static_cast<std::size_t>(m_list->GetSelectedRow()) < m_windows.size()
            ? m_windows[static_cast<std::size_t>(m_list->GetSelectedRow())].name
            : std::string();
    m_windows = m_session.maintenanceWindows();
    // Compares the UTF-8 bytes, so capitals sort before small letters: "Zeta" comes before
    // "alpha".
    std::sort(m_windows.begin(), m_windows.end(),
              [](const MaintenanceWindow& a, const MaintenanceWindow& b) { return a.name < b.name; });
    m_rows->DeleteAllRows();
    // Read once, so that every row is judged at the same moment.
    const std::int64_t now = m_session.clock().now();
    for (const MaintenanceWindow& window : m_windows) {
        wxArrayString cells;
        cells.Add(wxString::FromUTF8(window.name));
        cells.Add(CoversText(window));
        cells.Add(StartText(window, now));
        cells.Add(durationText(window.durationSeconds));
        cells.Add(RepeatText(window));
        m_rows->AddRow(cells);
    }
    dialog_layout::fitColumns(
        *m_rows, {kColumnWidths[0], kColumnWidths[1], kColumnWidths[2], kColumnWidths[3], kColumnWidths[4]},
        this);
    dialog_layout::stripeRows(*m_rows, *m_themes->current());
    m_rows->NotifyChanged();
    // Without a remembered name the first row is selected. A name that is gone, as after a rename,
    // matches no row, and this loop then selects nothing.
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i].name == selected || (selected.empty() && i == 0)) {
            m_list->SelectRowById(m_rows->GetRowId(static_cast<unsigned>(i)));
        }
    }
    // An empty list has no row to measure, so a height of 22 scaled for the display stands in.
    const int rowHeight = m_rows->GetRowCount() > 0 ? m_rows->GetRowHeight(0) : FromDIP(22);
    // Leaves room for a vertical scroll bar beside the columns. Down, rows 22 pixels high need 8 *
    // 22 = 176, plus the header and 2 more.
    const int across = m_list->GetTotalWidth() + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) + 2;
    const int down = m_list->GetHeaderHeight() + static_cast<int>(kVisibleRows) * rowHeight + 2;
    m_list->SetMinSize(wxSize(across, down));
    dialog_layout::fitToContent(this, wxSize(560, 320));
    m_list->Refresh();
    UpdateButtons();
}

void MaintenanceWindowsWindow::UpdateButtons() {
    const int row = m_list->GetSelectedRow();
    // The sign is checked before the cast, since -1 would turn into a huge unsigned number.
    const bool any = row >= 0 && static_cast<std::size_t>(row) < m_windows.size();
    m_edit->Enable(any);
    m_delete->Enable(any);
}

// `window` changes just when the dialog ends with wxID_OK; it then holds the values as saved,
// including what the session set in them. On false it is untouched.
bool MaintenanceWindowsWindow::Edit(MaintenanceWindow& window) {
    // The set sorts the groups and keeps each name once, although many targets can share a group.
    // Targets without a group add just their hostname.
    std::set<std::string> groups;
    std::vector<std::string> hosts;
    for (const Target& target : m_session.registry().targets()) {
        hosts.push_back(target.hostname);
        if (!target.group.empty()) {
            groups.insert(target.group);
        }
    }
    // The dialog calls the lambda while ShowModal runs, so a window refused by the session can be
    // corrected and sent again without leaving the dialog.
    MaintenanceEditWindow dialog(this, m_themes, window, {groups.begin(), groups.end()}, hosts,
                                 m_session.clock().now(), [this](MaintenanceWindow& w, std::string& error) {
                                     return m_session.saveMaintenanceWindow(w, error);
                                 });
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    window = dialog.GetWindow();
    return true;
}

void MaintenanceWindowsWindow::NewWindow() {
    MaintenanceWindow window;
    if (Edit(window)) {
        FillList();
        // FillList brings back the earlier selection, so the new window is looked up by name in
        // the sorted rows. Edit has put the accepted name into `window`, with the blanks around it
        // stripped.
        for (std::size_t i = 0; i < m_windows.size(); ++i) {
            if (m_windows[i].name == window.name) {
                m_list->SelectRowById(m_rows->GetRowId(static_cast<unsigned>(i)));
            }
        }
        UpdateButtons();
    }
}

void MaintenanceWindowsWindow::EditSelected() {
    const int row = m_list->GetSelectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= m_windows.size()) {
        return;
    }
    // A copy is edited, so m_windows keeps matching the rows until FillList reads the stored
    // windows again.
    MaintenanceWindow window = m_windows[static_cast<std::size_t>(row)];
    if (Edit(window)) {
        FillList();
    }
}

void MaintenanceWindowsWindow::DeleteSelected() {
    const int row = m_list->GetSelectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= m_windows.size()) {
        return;
    }
    // This reference points into m_windows and is valid just until FillList replaces the contents,
    // so the id is used before that call.
    const MaintenanceWindow& window = m_windows[static_cast<std::size_t>(row)];
    if (wxMessageBoxEx(trFormat("maintenance.confirm_delete", window.name), tr("dialog.confirm"),
                       wxYES_NO | wxICON_QUESTION | wxCENTRE, this) != wxYES) {
        return;
    }
    m_session.deleteMaintenanceWindow(window.id);
    FillList();
}
