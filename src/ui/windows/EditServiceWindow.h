#pragma once

#include "model/Service.h"

#include <wx/dialog.h>

#include <memory>
#include <optional>

class DatabaseManager;
class TargetRegistry;
class ThemeManager;
class wxCellView;
class wxCellViewDefaultDataSource;
class wxComboBox;
class wxGradientButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

// The modal dialog of the service catalogue: it lists the registry's
// services and creates, edits and deletes them, for every protocol. The
// fields below the list show the selected service; Add stores them as a new
// service, Save changes rewrites the selected one. Built-in services keep
// their protocol and port and cannot be deleted. Every change goes to the
// registry (and through it to the store) at once; there is no OK or Cancel,
// only Close. Hosts keep the copies of the services they were given.
class EditServiceWindow : public wxDialog {
public:
    enum {
        ID_ADD = 1001,
        ID_DELETE = 1002,
        ID_SAVE = 1003,
        ID_NAME = 1004,
        ID_PORT = 1005,
        ID_PROTOCOL = 1006,
        ID_LIST = 1007,
        ID_EXPECTED_STATUS = 1008,
    };
    // The list shows at least this many rows.
    static constexpr unsigned kVisibleRows = 8;

    EditServiceWindow(wxWindow* parent, const wxString& title, std::shared_ptr<ThemeManager> themes,
                      TargetRegistry& registry, std::shared_ptr<DatabaseManager> database);
    ~EditServiceWindow() override;

    wxCellView* GetList() const { return m_list; }
    wxCellViewDefaultDataSource& GetRows() const { return *m_rows; }
    wxTextCtrl* GetNameCtrl() const { return m_name; }
    wxSpinCtrl* GetPortCtrl() const { return m_port; }
    // Its positions are the protocols' numbers (ICMP 0 ... HTTPS 4).
    wxComboBox* GetProtocolCtrl() const { return m_protocol; }
    wxSpinCtrl* GetExpectedStatusCtrl() const { return m_expectedStatus; }
    wxStaticText* GetBuiltInHint() const { return m_builtInHint; }

    // Selects a protocol box entry as the user would (with its side effects).
    void SelectProtocol(Protocol protocol);
    void AddService();
    void SaveSelected();
    void DeleteSelected();

    // The port a new service of `protocol` is offered first.
    static int DefaultPort(Protocol protocol);

private:
    void BuildLayout();
    wxWindow* BuildFields(wxWindow* parent);
    void FitToContent();
    void FillList();
    void AddRow(const Service& service);
    void SetRow(unsigned row, const Service& service);
    void AfterRowsChanged();
    void OnProtocolChanged();
    void OnSelectionChanged();
    void UpdateFieldStates();
    Protocol SelectedProtocol() const;
    // The service the fields describe.
    // The typed port and expected status within their ranges; otherwise a
    // warning naming the field and its range.
    bool NumbersInRange();
    Service ServiceFromFields() const;
    // Shows the first rule `service` breaks, as a warning; true when none.
    bool IsAcceptable(const Service& service, std::optional<std::size_t> replacing);
    // The catalogue service a list row shows, found by its protocol and port.
    std::optional<std::size_t> RegistryIndexOfRow(unsigned row) const;
    std::optional<std::size_t> SelectedRegistryIndex() const;

    std::shared_ptr<ThemeManager> m_themes;
    TargetRegistry& m_registry; // the catalogue the dialog edits
    std::shared_ptr<DatabaseManager> m_database;
    std::unique_ptr<wxCellViewDefaultDataSource> m_rows;
    wxCellView* m_list = nullptr;
    wxGradientButton* m_delete = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxComboBox* m_protocol = nullptr;
    wxSpinCtrl* m_port = nullptr;
    wxSpinCtrl* m_expectedStatus = nullptr;
    wxStaticText* m_builtInHint = nullptr;
    wxGradientButton* m_add = nullptr;
    wxGradientButton* m_save = nullptr;
    wxGradientButton* m_close = nullptr;
    // The protocol the fields showed before the last change of the box.
    Protocol m_shownProtocol = Protocol::TCP;
};
