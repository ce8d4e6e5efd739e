#pragma once

#include "model/Service.h"

#include <wx/dialog.h>

#include <memory>
#include <optional>

class DatabaseManager;
class ThemeManager;
class wxCellView;
class wxCellViewDefaultDataSource;
class wxComboBox;
class wxGradientButton;
class wxSpinCtrl;
class wxTextCtrl;

// The modal dialog of the service catalogue: it lists the registry's
// services, adds TCP services and deletes those that are not built in. Every
// change goes to the registry (and through it to the store) at once; there
// is no OK or Cancel.
class EditServiceWindow : public wxDialog {
public:
    enum {
        ID_ADD = 1001,
        ID_DELETE = 1002,
        ID_NAME = 1004,
        ID_PORT = 1005,
        ID_PROTOCOL = 1006,
        ID_LIST = 1007
    };
    // Positions in the protocol box.
    enum { PROTOCOL_TCP = 0, PROTOCOL_ICMP = 1 };

    EditServiceWindow(wxWindow* parent, const wxString& title, std::shared_ptr<ThemeManager> themes,
                      std::shared_ptr<DatabaseManager> database);
    ~EditServiceWindow() override;

    wxCellView* GetList() const { return m_list; }
    wxCellViewDefaultDataSource& GetRows() const { return *m_rows; }
    wxTextCtrl* GetNameCtrl() const { return m_name; }
    wxSpinCtrl* GetPortCtrl() const { return m_port; }
    wxComboBox* GetProtocolCtrl() const { return m_protocol; }

    // Selects a protocol box entry as the user would (with its side effects).
    void SelectProtocol(int position);
    void AddService();
    void DeleteSelected();

private:
    void BuildLayout();
    void FillList();
    void AddRow(const Service& service);
    void OnProtocolChanged();
    // The catalogue service a list row shows, found by its protocol and port.
    std::optional<std::size_t> RegistryIndexOfRow(unsigned row) const;

    std::shared_ptr<ThemeManager> m_themes;
    std::shared_ptr<DatabaseManager> m_database;
    std::unique_ptr<wxCellViewDefaultDataSource> m_rows;
    wxCellView* m_list = nullptr;
    wxGradientButton* m_delete = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxSpinCtrl* m_port = nullptr;
    wxComboBox* m_protocol = nullptr;
    wxGradientButton* m_add = nullptr;
};
