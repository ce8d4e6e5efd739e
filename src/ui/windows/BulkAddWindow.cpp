/*
 * Collects the text and the shared settings for a bulk add and turns them into a plan. The
 * constructor builds the controls and binds them; each edit of the text runs UpdatePreview(),
 * which parses it and counts the hosts without keeping anything. OnOk() parses the same text
 * again, checks the fields, builds the plan with the real choice and stores it before the dialog
 * ends. The registry is read for the groups, the services and the hosts already listed, and is not
 * changed here.
 */
#include "ui/windows/BulkAddWindow.h"

#include "app/Translator.h"
#include "model/FieldLimits.h"
#include "model/Service.h"
#include "model/TextCheck.h"
#include "scan/TargetRegistry.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/AddTargetWindow.h"
#include "ui/windows/DialogLayout.h"
#include "ui/windows/FieldCheck.h"
#include "ui/windows/SpinValue.h"

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>

namespace {

// The spin control accepts this whole range; the limits for a host's period are checked in OnOk(),
// which can then tell the user about a bad number.
constexpr int kMaxPeriod = std::numeric_limits<std::int32_t>::max();

wxBeveledPanel* box(wxWindow* parent) {
    return new wxBeveledPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxBeveledPanel::BEVEL_RAISED, wxBeveledPanel::BEVEL_SUNKEN);
}

void warn(wxWindow* parent, const wxString& message) {
    wxMessageBoxEx(message, tr("dialog.warning"), wxOK | wxICON_WARNING | wxCENTRE, parent);
}

} // namespace

// The Build functions create the controls that the Bind calls below use, so they have to run
// first.
BulkAddWindow::BulkAddWindow(wxWindow* parent, std::shared_ptr<ThemeManager> themes, TargetRegistry& registry)
    : wxDialog(parent, wxID_ANY, tr("bulk_add.title"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_themes(std::move(themes)), m_registry(registry) {
    SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    auto* content = box(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(dialog_layout::sectionTitle(content, tr("bulk_add.hosts")), 0, wxLEFT | wxTOP, 10);
    column->Add(BuildSpecsBox(content), 1, wxEXPAND | wxALL, 6);
    column->Add(dialog_layout::sectionTitle(content, tr("bulk_add.for_all")), 0, wxLEFT | wxTOP, 10);
    column->Add(BuildChoiceBox(content), 0, wxEXPAND | wxALL, 6);
    column->Add(BuildButtonBar(content), 0, wxEXPAND | wxALL, 6);
    content->SetSizer(column);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(content, 1, wxEXPAND);
    SetSizer(sizer);

    m_specs->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdatePreview(); });
    // The period can be edited only while its box is ticked; without the tick CurrentChoice()
    // ignores the number.
    m_ownPeriod->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_period->Enable(m_ownPeriod->GetValue()); });
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_CANCEL); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(wxID_CANCEL); });
    // The Cancel button has the class's own ID_CANCEL, not wxID_CANCEL, so Escape is mapped to a
    // cancel here. Other keys are skipped on, or the text field would not receive them.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            Finish(wxID_CANCEL);
            return;
        }
        event.Skip();
    });
    // No text event has come yet, so the first preview has to be asked for.
    UpdatePreview();
    dialog_layout::fitToContent(this, wxSize(520, 600));
    CentreOnParent();
    m_specs->SetFocus();
}

wxWindow* BulkAddWindow::BuildSpecsBox(wxWindow* parent) {
    auto* panel = box(parent);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, tr("bulk_add.explanation")), 0, wxALL, 8);
    m_specs = new wxTextCtrl(panel, ID_SPECS, wxString(), wxDefaultPosition, FromDIP(wxSize(-1, 180)),
                             wxTE_MULTILINE | wxTE_DONTWRAP, wxDefaultValidator, "specs");
    sizer->Add(m_specs, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    // With wxST_NO_AUTORESIZE the label keeps the size the sizer gave it when its text changes; a
    // longer text may be cut off, and UpdatePreview() repeats it in the tooltip.
    m_preview = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE, "preview");
    sizer->Add(m_preview, 0, wxEXPAND | wxALL, 8);
    panel->SetSizer(sizer);
    return panel;
}

wxWindow* BulkAddWindow::BuildChoiceBox(wxWindow* parent) {
    auto* panel = box(parent);
    // Column 1 and row 1 take the spare space, so a larger dialog gives it to the fields and to
    // the list of services.
    auto* grid = new wxFlexGridSizer(3, 2, 6, 8);
    grid->AddGrowableCol(1, 1);
    grid->AddGrowableRow(1, 1);

    // The set offers each group once and in order, however many hosts share it. Hosts without a
    // group add no empty entry.
    std::set<std::string> groups;
    for (const Target& target : m_registry.targets()) {
        if (!target.group.empty()) {
            groups.insert(target.group);
        }
    }
    wxArrayString groupChoices;
    for (const std::string& group : groups) {
        groupChoices.Add(wxString::FromUTF8(group));
    }
    m_group = new wxComboBox(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, groupChoices,
                             wxCB_DROPDOWN, wxDefaultValidator, "comboBox");
    m_group->SetHint(tr("target.group_hint"));
    grid->Add(new wxStaticText(panel, wxID_ANY, tr("target.group")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_group, 1, wxEXPAND);

    m_services = new wxCheckListBox(panel, ID_SERVICES, wxDefaultPosition, FromDIP(wxSize(-1, 140)));
    const std::vector<Service>& catalogue = m_registry.services();
    bool echoChecked = false;
    for (const Service& service : catalogue) {
        // Items are appended in catalogue order and the list is not sorted, so item i is
        // catalogue[i]. CurrentChoice() relies on this; sorting or filtering the list would make
        // it pick the wrong services.
        const int item = m_services->Append(catalogueLabel(service));
        // The ICMP echo is what a new host gets unless the user picks otherwise.
        if (!echoChecked && service.protocol == Protocol::ICMP) {
            // Only the first ICMP entry is ticked. A catalogue without one opens with nothing
            // ticked, and OnOk() then asks for a service.
            m_services->Check(static_cast<unsigned>(item));
            echoChecked = true;
        }
    }
    grid->Add(new wxStaticText(panel, wxID_ANY, tr("target.services")), 0, wxALIGN_TOP);
    grid->Add(m_services, 1, wxEXPAND);

    m_ownPeriod = new wxCheckBox(panel, ID_OWN_PERIOD, tr("target.scan_period_custom"));
    m_period = new wxSpinCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxSP_ARROW_KEYS, 0, kMaxPeriod, 60, "wxSpinCtrl");
    dialog_layout::setWidthAtLeast(m_period, 70);
    m_period->Enable(false);
    grid->Add(m_ownPeriod, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_period, 0);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 8);
    panel->SetSizer(sizer);
    return panel;
}

wxWindow* BulkAddWindow::BuildButtonBar(wxWindow* parent) {
    wxBeveledPanel* bar = dialog_layout::buttonBar(parent);
    m_ok = new wxGradientButton(bar, ID_OK, tr("bulk_add.add"), *m_themes->current());
    m_cancel = new wxGradientButton(bar, ID_CANCEL, tr("dlg.btn_cancel"), *m_themes->current());
    dialog_layout::centreButtons(bar, {m_ok, m_cancel}, 6);
    return bar;
}

// Reads the controls into the settings every new host gets. The group is trimmed at both ends, so
// one made of blanks becomes empty, which means no group.
BulkAddPlan::Choice BulkAddWindow::CurrentChoice() const {
    BulkAddPlan::Choice choice;
    choice.group = m_group->GetValue().Strip(wxString::both).utf8_string();
    const std::vector<Service>& catalogue = m_registry.services();
    // The loop stops at the shorter of the list and the catalogue, so an index is valid in both.
    for (unsigned i = 0; i < m_services->GetCount() && i < catalogue.size(); ++i) {
        if (m_services->IsChecked(i)) {
            choice.services.push_back(catalogue[i]);
        }
    }
    // 0 means that the hosts have no period of their own.
    choice.scanPeriod = m_ownPeriod->GetValue() ? committedSpinValue(m_period) : 0;
    return choice;
}

// Runs on each change of the text, so unfinished input is normal here: a parse failure becomes the
// preview's text and no message box appears. The plan gets an empty choice because only its counts
// are used.
void BulkAddWindow::UpdatePreview() {
    const std::string text = m_specs->GetValue().utf8_string();
    wxString preview;
    try {
        const HostPatternParser::Expansion expansion = HostPatternParser::parseText(text);
        const BulkAddPlan plan(expansion.hosts, m_registry.targets(), {});
        preview =
            trFormat("bulk_add.preview", plan.targets().size(), plan.alreadyListed(), expansion.repeated);
    } catch (const HostPatternParser::Failure& e) {
        preview = e.line() == 0 ? tr("bulk_add.nothing_yet") : wxString::FromUTF8(e.what());
    }
    m_preview->SetLabel(preview);
    m_preview->SetToolTip(preview);
}

// Each check that fails returns with the dialog still open and m_plan untouched, so the user can
// correct the input and press OK again.
void BulkAddWindow::OnOk() {
    HostPatternParser::Expansion expansion;
    try {
        expansion = HostPatternParser::parseText(m_specs->GetValue().utf8_string());
    } catch (const HostPatternParser::Failure& e) {
        warn(this, wxString::FromUTF8(e.what()));
        m_specs->SetFocus();
        return;
    }
    // The period is checked only when its box is ticked, and before CurrentChoice() reads it;
    // otherwise a number in the disabled field could block the OK.
    if (m_ownPeriod->GetValue() &&
        !FieldCheck::number(this, m_period, "target.scan_period_custom", static_cast<int>(kMinHostPeriod),
                            static_cast<int>(kMaxHostPeriod))) {
        return;
    }
    const BulkAddPlan::Choice choice = CurrentChoice();
    if (choice.services.empty()) {
        warn(this, tr("target.need_service"));
        return;
    }
    // The group is checked in the trimmed UTF-8 form that goes into the plan, not as typed.
    if (!FieldCheck::text(this, m_group, "target.group", choice.group, kMaxTextBytes)) {
        return;
    }
    // The plan leaves out hosts already in the registry. If none remain, there is nothing to write
    // and the dialog stays open.
    BulkAddPlan plan(expansion.hosts, m_registry.targets(), choice);
    if (plan.targets().empty()) {
        warn(this, trFormat("bulk_add.all_listed", plan.alreadyListed()));
        return;
    }
    // The question comes only above kAskAbove hosts; exactly kAskAbove pass without it. Any answer
    // but Yes goes back to the dialog.
    if (plan.targets().size() > HostPatternParser::kAskAbove &&
        wxMessageBoxEx(trFormat("bulk_add.confirm_many", plan.targets().size()), tr("dialog.confirm"),
                       wxYES_NO | wxICON_QUESTION | wxCENTRE, this) != wxYES) {
        return;
    }
    // GetPlan() dereferences this optional, so it has to be filled before the dialog ends with
    // wxID_OK. It stays empty after a cancel, when GetPlan() must not be called.
    m_plan = std::move(plan);
    m_repeated = expansion.repeated;
    Finish(wxID_OK);
}

// The OK button and all the ways to cancel end the dialog through here.
void BulkAddWindow::Finish(int code) {
    dialog_layout::endDialog(this, code);
}
