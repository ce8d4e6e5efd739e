#pragma once

#include "model/Target.h"
#include "ui/windows/HostLookup.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class TargetRegistry;
class ThemeManager;
class wxCellView;
class wxCellViewDefaultDataSource;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxGradientButton;
class wxRadioButton;
class wxSpinCtrl;
class wxTextCtrl;

// The modal dialog in which the user adds a monitored host or edits one. It
// edits a Target held inside the dialog and writes nothing itself: after OK
// the caller takes `GetTarget()` and stores it through the registry.
//
// In add mode OK resolves the host name on a thread of its own: the dialog
// shows the busy cursor, ignores a second OK and still answers Escape (a late
// answer is then dropped).
class AddTargetWindow : public wxDialog {
public:
    enum {
        ID_CATALOGUE = 3100,
        ID_ADD = 3101,
        ID_REMOVE = 3102,
        ID_OK = 3103,
        ID_CANCEL = 3104,
        ID_SERVICES = 3105,
        ID_GLOBAL_PERIOD = 3106,
        ID_CUSTOM_PERIOD = 3107,
    };

    // Add mode: a new, empty target.
    AddTargetWindow(wxWindow* parent, std::shared_ptr<ThemeManager> themes, TargetRegistry& registry);
    // Edit mode: a copy of `target`, whose host name cannot be changed.
    AddTargetWindow(wxWindow* parent, std::shared_ptr<ThemeManager> themes, TargetRegistry& registry,
                    const Target& target);
    ~AddTargetWindow() override;

    const Target& GetTarget() const { return m_target; }
    bool IsEditMode() const { return m_editMode; }
    // True while a host name lookup runs.
    bool IsResolving() const { return static_cast<bool>(m_lookup); }
    // Replaces the system resolver (tests use a resolver of their own).
    void SetResolver(HostResolver resolver) { m_resolver = std::move(resolver); }
    // The global scan period: the own-period field starts there while the host has none.
    void SetGlobalPeriod(int seconds);

    wxTextCtrl* GetHostnameCtrl() const { return m_hostname; }
    wxTextCtrl* GetAddressCtrl() const { return m_address; }
    wxTextCtrl* GetDescriptionCtrl() const { return m_description; }
    wxComboBox* GetGroupCtrl() const { return m_group; }
    wxChoice* GetCatalogueChoice() const { return m_catalogue; }
    wxCellView* GetServiceList() const { return m_services; }
    const wxCellViewDefaultDataSource& GetServiceRows() const { return *m_rows; }
    wxCheckBox* GetEnabledCtrl() const { return m_enabled; }
    // "No actions for this host": its outages run no program and send no webhook.
    wxCheckBox* GetNoActionsCtrl() const { return m_noActions; }
    wxRadioButton* GetGlobalPeriodButton() const { return m_globalPeriod; }
    wxRadioButton* GetCustomPeriodButton() const { return m_customPeriod; }
    wxSpinCtrl* GetPeriodCtrl() const { return m_period; }
    wxChoice* GetAlarmChoice() const { return m_alarm; }
    // Item 0: the global choice, 1: timeouts only, 2: any failure.
    wxChoice* GetAlarmOnChoice() const { return m_alarmOn; }

private:
    void Build();
    wxWindow* BuildInformationBox(wxWindow* parent);
    wxWindow* BuildCatalogueBox(wxWindow* parent);
    wxWindow* BuildServicesBox(wxWindow* parent);
    wxWindow* BuildMonitoringBox(wxWindow* parent);
    wxWindow* BuildButtonBar(wxWindow* parent);
    void FillCatalogue();
    void FillFromTarget();
    void AddServiceRow(const Service& service);
    void UpdatePeriodCtrl();

    void OnAdd();
    void OnRemove();
    void OnOk();
    void OnCharHook(wxKeyEvent& event);
    // Steps 1 to 5 of the validation; false when it stopped with a message.
    bool ValidateFields();
    void StartLookup(const wxString& hostname);
    void OnLookupTimer();
    void FinishLookup(const std::string& address);
    // The hostname of a host in the list probed at that address (its own or its name), or empty.
    std::string hostWithAddress(const std::string& address) const;
    void SetBusy(bool busy);
    void Finish(int code);

    // What the fields showed when an edit began: a field left as it was
    // keeps the stored value, even one it cannot show as it is.
    struct ShownValues {
        wxString description;
        wxString group;
        int scanPeriod = 0; // 0: the global period
        int alarmModeOverride = -1;
        int alarmOnOverride = -1;
    };

    std::shared_ptr<ThemeManager> m_themes;
    TargetRegistry& m_registry; // the catalogue and the hosts the dialog checks against
    bool m_editMode;
    Target m_target;
    ShownValues m_shown;
    HostResolver m_resolver = resolveHostAddress;
    std::unique_ptr<HostLookup> m_lookup;
    wxString m_lookupName;
    wxTimer m_lookupTimer;

    std::unique_ptr<wxCellViewDefaultDataSource> m_rows;
    std::vector<wxWindow*> m_boxes; // disabled while a lookup runs
    wxTextCtrl* m_hostname = nullptr;
    wxTextCtrl* m_address = nullptr;
    wxTextCtrl* m_description = nullptr;
    wxComboBox* m_group = nullptr;
    wxChoice* m_catalogue = nullptr;
    wxGradientButton* m_add = nullptr;
    wxCellView* m_services = nullptr;
    wxGradientButton* m_remove = nullptr;
    wxCheckBox* m_enabled = nullptr;
    wxCheckBox* m_noActions = nullptr;
    wxRadioButton* m_globalPeriod = nullptr;
    wxRadioButton* m_customPeriod = nullptr;
    wxSpinCtrl* m_period = nullptr;
    wxChoice* m_alarm = nullptr;
    wxChoice* m_alarmOn = nullptr;
    wxGradientButton* m_ok = nullptr;
    wxGradientButton* m_cancel = nullptr;
};

// The catalogue choice's label of a service: "name (TCP:22)", "name (ICMP)".
wxString catalogueLabel(const Service& service);
