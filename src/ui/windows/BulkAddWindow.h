#pragma once

#include "model/HostPatternParser.h"
#include "scan/BulkAddPlan.h"

#include <wx/dialog.h>

#include <memory>
#include <optional>
#include <vector>

class TargetRegistry;
class ThemeManager;
class wxCheckBox;
class wxCheckListBox;
class wxComboBox;
class wxGradientButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

// The modal dialog that adds many hosts at once: the user pastes names,
// addresses, blocks and ranges (one or more a line), picks one group, the
// services and the period for all of them, and sees how many hosts that
// makes before OK. It writes nothing itself: after OK the caller writes
// GetPlan()'s targets.
class BulkAddWindow : public wxDialog {
public:
    enum {
        ID_SPECS = 3200,
        ID_SERVICES = 3201,
        ID_OWN_PERIOD = 3202,
        ID_OK = 3203,
        ID_CANCEL = 3204,
    };

    BulkAddWindow(wxWindow* parent, std::shared_ptr<ThemeManager> themes, TargetRegistry& registry);

    // After OK: the hosts to add, those already listed left out.
    const BulkAddPlan& GetPlan() const { return *m_plan; }
    // Repeats within the pasted text, after OK.
    std::size_t GetRepeated() const { return m_repeated; }

    wxTextCtrl* GetSpecsCtrl() const { return m_specs; }
    wxStaticText* GetPreview() const { return m_preview; }
    wxComboBox* GetGroupCtrl() const { return m_group; }
    wxCheckListBox* GetServicesCtrl() const { return m_services; }
    wxCheckBox* GetOwnPeriodCtrl() const { return m_ownPeriod; }
    wxSpinCtrl* GetPeriodCtrl() const { return m_period; }
    wxGradientButton* GetOkButton() const { return m_ok; }

private:
    wxWindow* BuildSpecsBox(wxWindow* parent);
    wxWindow* BuildChoiceBox(wxWindow* parent);
    wxWindow* BuildButtonBar(wxWindow* parent);
    void UpdatePreview();
    BulkAddPlan::Choice CurrentChoice() const;
    void OnOk();
    void Finish(int code);

    std::shared_ptr<ThemeManager> m_themes;
    TargetRegistry& m_registry; // the catalogue offered and the hosts already listed
    std::optional<BulkAddPlan> m_plan;
    std::size_t m_repeated = 0;

    wxTextCtrl* m_specs = nullptr;
    wxStaticText* m_preview = nullptr;
    wxComboBox* m_group = nullptr;
    wxCheckListBox* m_services = nullptr;
    wxCheckBox* m_ownPeriod = nullptr;
    wxSpinCtrl* m_period = nullptr;
    wxGradientButton* m_ok = nullptr;
    wxGradientButton* m_cancel = nullptr;
};
