/*
 * Builds and runs the dialog that adds or edits one host: both constructors lead to Build, which
 * lays out the boxes, fills them and binds the events. The service buttons and ValidateFields
 * write into a Target held by the dialog, and the registry is only read. An accepted edit closes
 * at once, while an accepted new host first goes through a lookup that a timer polls on the GUI
 * thread. The lookup pointer doubles as the state: while it is set, the boxes are disabled and the
 * busy cursor is on. Closing goes through Finish, which drops a running lookup before the dialog
 * ends.
 */
#include "ui/windows/AddTargetWindow.h"

#include "app/Translator.h"
#include "model/FieldLimits.h"
#include "model/TextCheck.h"
#include "scan/TargetRegistry.h"
#include "ui/controls/wxAccessibleDescription.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/DialogLayout.h"
#include "ui/windows/FieldCheck.h"
#include "ui/windows/SpinValue.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cstdint>
#include <limits>
#include <set>
#include <utility>

namespace {

// The timer asks for the lookup's answer this often, so a finished lookup is noticed about 25 ms
// later at the latest while the GUI thread is free.
constexpr int kLookupPollMillis = 25;
// Every period an older store holds (any positive number of seconds) can be
// shown; a typed one outside 1 to 86400 (0 included, which GTK would clamp to
// the least without a word) is refused on OK with its range.
constexpr int kMinPeriod = 0;
constexpr int kMaxPeriod = std::numeric_limits<std::int32_t>::max();

// The order is part of the stored format: the item number less one is the override a target keeps.
// Item 0 is thus -1, the global choice, and the third item is stored as 1. A new entry belongs at
// the end, or stored values change their meaning.
const char* const kAlarmKeys[] = {"target.use_global", "preferences.alarm_every", "preferences.alarm_once",
                                  "preferences.alarm_after_retries"};

wxBeveledPanel* box(wxWindow* parent) {
    return new wxBeveledPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxBeveledPanel::BEVEL_RAISED, wxBeveledPanel::BEVEL_SUNKEN);
}

wxStaticText* boldLabel(wxWindow* parent, const char* key) {
    auto* label = new wxStaticText(parent, wxID_ANY, tr(key));
    label->SetFont(label->GetFont().Bold());
    return label;
}

// ICMP has no ports, so whatever number such a service carries is not shown. The braces widen the
// port to the type that %u expects and would not compile for a type that could lose digits.
wxString portText(const Service& service) {
    return service.protocol == Protocol::ICMP ? tr("common.not_available")
                                              : wxString::Format("%u", unsigned{service.port});
}

void warn(wxWindow* parent, const wxString& message) {
    wxMessageBoxEx(message, tr("dialog.warning"), wxOK | wxICON_WARNING | wxCENTRE, parent);
}

} // namespace

wxString catalogueLabel(const Service& service) {
    wxString label = wxString::FromUTF8(service.name) + " (" + protocolToString(service.protocol);
    if (service.protocol != Protocol::ICMP) {
        label << ":" << unsigned{service.port};
    }
    return label + ")";
}

// The target starts empty and is filled as the user works. The registry is kept by reference, so
// it must outlive the dialog. The timer is given the dialog as its owner, which is why its ticks
// reach the handler bound in Build.
AddTargetWindow::AddTargetWindow(wxWindow* parent, std::shared_ptr<ThemeManager> themes,
                                 TargetRegistry& registry)
    : wxDialog(parent, wxID_ANY, tr("add_target.title"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_themes(std::move(themes)), m_registry(registry), m_editMode(false), m_lookupTimer(this) {
    Build();
}

// The target is copied, so a cancelled edit leaves the caller's own untouched. The mode is set
// before Build runs, because Build chooses rows, sizes and the first focus by it.
AddTargetWindow::AddTargetWindow(wxWindow* parent, std::shared_ptr<ThemeManager> themes,
                                 TargetRegistry& registry, const Target& target)
    : wxDialog(parent, wxID_ANY, tr("edit_target.title"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_themes(std::move(themes)), m_registry(registry), m_editMode(true), m_target(target),
      m_lookupTimer(this) {
    Build();
}

// The busy cursor is counted by the toolkit for the whole program, so a dialog destroyed during a
// lookup must give back the one it began, or the program would keep showing it.
AddTargetWindow::~AddTargetWindow() {
    m_lookupTimer.Stop();
    if (m_lookup) {
        wxEndBusyCursor();
    }
}

void AddTargetWindow::Build() {
    SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    // The row source has to exist before the services box is built, since BuildServicesBox adds
    // the columns to it and hands it to the view.
    m_rows = std::make_unique<wxCellViewDefaultDataSource>();

    auto* content = box(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Each panel added here is also remembered for SetBusy to disable. The button bar is added
    // without this helper, which keeps Cancel usable during a lookup. Only the services box gets a
    // proportion of 1, so it takes the height gained when the dialog grows.
    const auto section = [&](const char* key, wxWindow* panel, int proportion) {
        column->Add(dialog_layout::sectionTitle(content, tr(key)), 0, wxLEFT | wxTOP, 10);
        column->Add(panel, proportion, wxEXPAND | wxALL, 6);
        m_boxes.push_back(panel);
    };
    section("target.information", BuildInformationBox(content), 0);
    section("target.add_from_catalogue", BuildCatalogueBox(content), 0);
    section("target.services", BuildServicesBox(content), 1);
    section("target.monitoring", BuildMonitoringBox(content), 0);
    column->Add(BuildButtonBar(content), 0, wxEXPAND | wxALL, 6);
    content->SetSizer(column);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(content, 1, wxEXPAND);
    SetSizer(sizer);

    FillCatalogue();
    if (m_editMode) {
        FillFromTarget();
    }
    // Setting a radio button from code sends no event, so the period field has to be brought in
    // line with the filled-in choice by hand.
    UpdatePeriodCtrl();

    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); });
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_CANCEL); });
    m_globalPeriod->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdatePeriodCtrl(); });
    m_customPeriod->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdatePeriodCtrl(); });
    Bind(wxEVT_CHAR_HOOK, &AddTargetWindow::OnCharHook, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnLookupTimer(); });
    // The window's close button takes the same way out as Cancel and Escape, so a lookup in
    // progress is dropped and its busy cursor ended here too.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(wxID_CANCEL); });

    // The fixed sizes are a floor: larger fonts or longer translations grow them.
    dialog_layout::fitToContent(this, m_editMode ? wxSize(520, 740) : wxSize(520, 700));
    const wxSize minimum = m_editMode ? wxSize(460, 660) : wxSize(460, 620);
    SetMinSize(dialog_layout::atLeast(FromDIP(minimum), GetMinSize()));
    CentreOnParent();
    // An edited host keeps its name: start where something can be changed.
    (m_editMode ? m_description : m_hostname)->SetFocus();
}

wxWindow* AddTargetWindow::BuildInformationBox(wxWindow* parent) {
    auto* panel = box(parent);
    // The row count must match the labels added below: host name, description and group, plus the
    // address in edit mode.
    auto* grid = new wxFlexGridSizer(m_editMode ? 4 : 3, 2, 6, 8);
    grid->AddGrowableCol(1);
    // Each label is made before its field: the toolkit sends a label's mnemonic (Alt+H for
    // "&Host name:") to the window made next.
    const auto label = [&](const char* key) {
        grid->Add(boldLabel(panel, key), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    };
    const auto field = [&](wxWindow* window) { grid->Add(window, 1, wxEXPAND); };
    label("target.hostname");
    m_hostname = new wxTextCtrl(panel, wxID_ANY);
    m_hostname->SetHint(tr("target.hostname_hint"));
    field(m_hostname);
    // The address field exists in edit mode only; in add mode its pointer stays null, so code that
    // runs in both modes must not use it.
    if (m_editMode) {
        label("target.ip_address");
        m_address =
            new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        field(m_address);
    }
    label("common.description");
    m_description = new wxTextCtrl(panel, wxID_ANY);
    m_description->SetHint(tr("target.description_hint"));
    field(m_description);

    // The set drops repeats and sorts the names: hosts in the groups "web", "db" and "web" give
    // the choices "db" and "web". Hosts without a group add nothing.
    std::set<std::string> groups;
    for (const Target& target : m_registry.targets()) {
        if (!target.group.empty()) {
            groups.insert(target.group);
        }
    }
    wxArrayString choices;
    for (const std::string& group : groups) {
        choices.Add(wxString::FromUTF8(group));
    }
    label("target.group");
    m_group = new wxComboBox(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, choices,
                             wxCB_DROPDOWN, wxDefaultValidator, "comboBox");
    m_group->SetHint(tr("target.group_hint"));
    field(m_group);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 8);
    panel->SetSizer(sizer);
    return panel;
}

wxWindow* AddTargetWindow::BuildCatalogueBox(wxWindow* parent) {
    auto* panel = box(parent);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_catalogue = new wxChoice(panel, ID_CATALOGUE, wxDefaultPosition, wxDefaultSize, wxArrayString(), 0,
                               wxDefaultValidator, "choice");
    wxAccessibleDescription::Name(m_catalogue, tr("target.add_from_catalogue"));
    row->Add(m_catalogue, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_add = new wxGradientButton(panel, ID_ADD, tr("common.add"), *m_themes->current());
    row->Add(m_add, 0, wxALIGN_CENTER_VERTICAL);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxALL, 8);
    panel->SetSizer(sizer);
    return panel;
}

wxWindow* AddTargetWindow::BuildServicesBox(wxWindow* parent) {
    auto* panel = box(parent);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_services = new wxCellView(panel, ID_SERVICES);
    wxAccessibleDescription::Describe(m_services, tr("target.services"),
                                      wxAccessibleDescription::Role::Table);
    // The columns must stay in the order in which AddServiceRow adds its cells: name, port,
    // protocol. Their widths appear again there, so a change of one belongs in both places.
    m_rows->AddColumn(wxColumn(tr("target.service_name"), FromDIP(160), AlignLeft, false));
    wxColumn port(tr("common.port"), FromDIP(70), AlignRight, false);
    port.SetSortType(SortNumeric);
    m_rows->AddColumn(port);
    m_rows->AddColumn(wxColumn(tr("common.protocol"), FromDIP(80), AlignCentre, false));
    // The view gets a plain pointer; the dialog keeps ownership of the rows.
    m_services->SetDataSource(m_rows.get());
    m_services->SetSelectionMode(RowSelection);
    row->Add(m_services, 1, wxEXPAND | wxRIGHT, 6);
    m_remove = new wxGradientButton(panel, ID_REMOVE, tr("common.remove"), *m_themes->current());
    row->Add(m_remove, 0, wxALIGN_TOP);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(row, 1, wxEXPAND | wxALL, 8);
    panel->SetSizer(sizer);
    return panel;
}

wxWindow* AddTargetWindow::BuildMonitoringBox(wxWindow* parent) {
    auto* panel = box(parent);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_enabled = new wxCheckBox(panel, wxID_ANY, tr("target.enabled"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "check");
    m_enabled->SetValue(true);
    sizer->Add(m_enabled, 0, wxALL, 6);

    auto* period = new wxBoxSizer(wxHORIZONTAL);
    // The group style starts a new radio group and the next button joins it, so choosing one
    // clears the other.
    m_globalPeriod = new wxRadioButton(panel, ID_GLOBAL_PERIOD, tr("target.use_global"), wxDefaultPosition,
                                       wxDefaultSize, wxRB_GROUP);
    m_globalPeriod->SetValue(true);
    m_customPeriod = new wxRadioButton(panel, ID_CUSTOM_PERIOD, tr("target.scan_period_custom"));
    // The range is wider than what OK accepts, so that the field can show a stored period as it
    // is. The 60 is only a starting value, which SetGlobalPeriod or an edited host's own period
    // replaces.
    m_period = new wxSpinCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxSP_ARROW_KEYS, kMinPeriod, kMaxPeriod, 60, "wxSpinCtrl");
    dialog_layout::setWidthAtLeast(m_period, 70);
    m_period->Enable(false);
    period->Add(m_globalPeriod, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    period->Add(m_customPeriod, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    period->Add(m_period, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(period, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);

    auto* alarm = new wxBoxSizer(wxHORIZONTAL);
    alarm->Add(new wxStaticText(panel, wxID_ANY, tr("target.alarm_mode")), 0,
               wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_alarm = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxArrayString(), 0,
                           wxDefaultValidator, "choice");
    for (const char* key : kAlarmKeys) {
        m_alarm->Append(tr(key));
    }
    m_alarm->SetSelection(0);
    alarm->Add(m_alarm, 1, wxALIGN_CENTER_VERTICAL);
    sizer->Add(alarm, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

    auto* alarmOn = new wxBoxSizer(wxHORIZONTAL);
    alarmOn->Add(new wxStaticText(panel, wxID_ANY, tr("target.alarm_on")), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_alarmOn = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxArrayString(), 0,
                             wxDefaultValidator, "choice");
    // These items follow the same rule as the alarm modes: the item number less one is stored, so
    // the global choice is -1 and "any failure", item 2, is 1.
    for (const char* key : {"target.use_global", "preferences.alarm_on_timeouts", "preferences.alarm_on_any",
                            "preferences.alarm_on_warnings"}) {
        m_alarmOn->Append(tr(key));
    }
    m_alarmOn->SetSelection(0);
    alarmOn->Add(m_alarmOn, 1, wxALIGN_CENTER_VERTICAL);
    sizer->Add(alarmOn, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    m_noActions = new wxCheckBox(panel, wxID_ANY, tr("target.no_actions"));
    sizer->Add(m_noActions, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    panel->SetSizer(sizer);
    return panel;
}

wxWindow* AddTargetWindow::BuildButtonBar(wxWindow* parent) {
    wxBeveledPanel* bar = dialog_layout::buttonBar(parent);
    m_ok = new wxGradientButton(bar, ID_OK, tr("dlg.btn_ok"), *m_themes->current());
    m_cancel = new wxGradientButton(bar, ID_CANCEL, tr("dlg.btn_cancel"), *m_themes->current());
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    row->Add(m_ok, 0, wxALL, 6);
    row->Add(m_cancel, 0, wxRIGHT | wxTOP | wxBOTTOM, 6);
    row->AddStretchSpacer();
    bar->SetSizer(row);
    return bar;
}

// The items keep the registry's order because OnAdd uses the selected item number directly as an
// index into the same list. With an empty catalogue nothing is selected, and OnAdd then does
// nothing.
void AddTargetWindow::FillCatalogue() {
    for (const Service& service : m_registry.services()) {
        m_catalogue->Append(catalogueLabel(service));
    }
    if (m_catalogue->GetCount() > 0) {
        m_catalogue->SetSelection(0);
    }
}

// Runs after the controls are built and before the handlers are bound. The services are already in
// the target, so only their rows are added, in the same order.
void AddTargetWindow::FillFromTarget() {
    m_hostname->SetValue(wxString::FromUTF8(m_target.hostname));
    m_hostname->SetEditable(false);
    m_address->SetValue(wxString::FromUTF8(m_target.ipAddress));
    m_description->SetValue(wxString::FromUTF8(m_target.description));
    m_group->SetValue(wxString::FromUTF8(m_target.group));
    for (const Service& service : m_target.services) {
        AddServiceRow(service);
    }
    m_enabled->SetValue(m_target.enabled);
    m_noActions->SetValue(m_target.noActions);
    // Zero or less means that the host follows the global period. Such a value is never put in the
    // field; the global button is chosen instead.
    if (m_target.scanPeriod > 0) {
        m_customPeriod->SetValue(true);
        m_period->SetValue(m_target.scanPeriod);
    } else {
        m_globalPeriod->SetValue(true);
    }
    // The stored override starts at -1, the item numbers at 0: -1 selects item 0 and 2 selects
    // item 3. A value with no item, such as 7 among four items, leaves the selection on item 0,
    // where the build put it.
    const int alarm = m_target.alarmModeOverride + 1;
    if (alarm >= 0 && alarm < static_cast<int>(m_alarm->GetCount())) {
        m_alarm->SetSelection(alarm);
    }
    const int alarmOn = m_target.alarmOnOverride + 1;
    if (alarmOn >= 0 && alarmOn < static_cast<int>(m_alarmOn->GetCount())) {
        m_alarmOn->SetSelection(alarmOn);
    }
    // The values are read back from the controls, not from the target, because a control may show
    // something other than what is stored. With an override of 7 the choice shows item 0, so -1 is
    // noted here and an untouched choice does not count as a change. The order must match the
    // fields of ShownValues.
    m_shown = {m_description->GetValue(), m_group->GetValue(),
               m_customPeriod->GetValue() ? m_period->GetValue() : 0, m_alarm->GetSelection() - 1,
               m_alarmOn->GetSelection() - 1};
}

// Adds only the visible row; the caller sees to it that the service is in the target at the same
// position, which OnRemove relies on.
void AddTargetWindow::AddServiceRow(const Service& service) {
    wxArrayString cells;
    cells.Add(wxString::FromUTF8(service.name));
    cells.Add(portText(service));
    cells.Add(protocolToString(service.protocol));
    m_rows->AddRow(cells);
    dialog_layout::fitColumns(*m_rows, {160, 70, 80}, this);
    dialog_layout::stripeRows(*m_rows, *m_themes->current());
    m_rows->NotifyChanged();
    // The new row is always the last one. Selecting it means that Remove pressed right after Add
    // takes the same service away again.
    m_services->SelectRowById(m_rows->GetRowId(m_rows->GetRowCount() - 1));
}

void AddTargetWindow::UpdatePeriodCtrl() {
    m_period->Enable(m_customPeriod->GetValue());
}

void AddTargetWindow::OnAdd() {
    const int selected = m_catalogue->GetSelection();
    const std::vector<Service>& catalogue = m_registry.services();
    if (selected < 0 || static_cast<std::size_t>(selected) >= catalogue.size()) {
        return;
    }
    const Service& service = catalogue[static_cast<std::size_t>(selected)];
    // Two services are the same when protocol and port match, whatever their names. The same port
    // under another protocol can still be added.
    for (const Service& attached : m_target.services) {
        if (attached.protocol == service.protocol && attached.port == service.port) {
            warn(this, trFormat("target.service_already_added", service.name));
            return;
        }
    }
    // The catalogue entry is copied into the target, and the target and the rows grow together so
    // that their positions keep matching.
    m_target.services.push_back(service);
    AddServiceRow(service);
}

void AddTargetWindow::OnRemove() {
    const int row = m_services->GetSelectedRow();
    // No selection gives a negative row. The upper bound guards the erase below, which uses the
    // row number as an index into the target's services.
    if (row < 0 || static_cast<std::size_t>(row) >= m_target.services.size()) {
        warn(this, tr("target.select_service_remove"));
        return;
    }
    m_target.services.erase(m_target.services.begin() + row);
    m_services->SelectRowById(wxString());
    m_rows->RemoveRow(static_cast<unsigned>(row));
    // The rows below the removed one have moved up by one, so the stripes are laid out afresh.
    dialog_layout::stripeRows(*m_rows, *m_themes->current());
    m_rows->NotifyChanged();
    m_services->Refresh();
}

// Reached from the OK button and from Enter. The checks run from cheap to slow, and the first one
// that fails ends the attempt with the dialog still open; the lookup starts only when all have
// passed.
void AddTargetWindow::OnOk() {
    if (m_lookup) {
        return; // the answer for the first OK is still on its way
    }
    if (!ValidateFields()) {
        return;
    }
    // The host name is fixed in edit mode, so there is nothing to look up, and the target keeps
    // its stored address.
    if (m_editMode) {
        Finish(wxID_OK);
        return;
    }
    // Spaces around the name are cut before the checks, so a name of spaces alone counts as empty
    // and one with a trailing space is still recognised as a duplicate.
    const wxString hostname = m_hostname->GetValue().Strip(wxString::both);
    if (hostname.empty()) {
        warn(this, tr("target.need_hostname"));
        m_hostname->SetFocus();
        return;
    }
    if (!FieldCheck::text(this, m_hostname, "target.hostname", hostname.utf8_string(), kMaxHostnameBytes)) {
        return;
    }
    // The hostname is the host's identity: a second host of that name would never be probed.
    if (m_registry.hasHostname(hostname.utf8_string())) {
        warn(this, trFormat("target.duplicate_hostname", hostname));
        m_hostname->SetFocus();
        return;
    }
    StartLookup(hostname);
}

// Checks in the order period, services, group, description and stops at the first failure, so the
// user gets one message at a time. In add mode every field counts as changed and is read.
bool AddTargetWindow::ValidateFields() {
    // In edit mode only what the user changed is read back.
    const auto changed = [this](const auto& now, const auto& shown) { return !m_editMode || now != shown; };
    m_target.enabled = m_enabled->GetValue();
    m_target.noActions = m_noActions->GetValue();
    // A stored period the user left as it was is kept, whatever it is.
    const bool periodKept =
        m_editMode && m_customPeriod->GetValue() &&
        m_period->GetTextValue().Strip(wxString::both) == wxString::Format("%d", m_shown.scanPeriod);
    // Zero stands for the global period, while an optional without a value means that the typed
    // number was refused.
    std::optional<int> period = 0;
    if (m_customPeriod->GetValue()) {
        // The kept case skips the range check. A stored period of 100000 left alone is accepted
        // though it exceeds 86400, while 90000 typed in its place goes through the check and is
        // refused.
        period = periodKept
                     ? std::optional<int>(m_shown.scanPeriod)
                     : FieldCheck::number(this, m_period, "target.scan_period_custom",
                                          static_cast<int>(kMinHostPeriod), static_cast<int>(kMaxHostPeriod));
    }
    if (!period) {
        return false;
    }
    if (changed(*period, m_shown.scanPeriod)) {
        m_target.scanPeriod = *period;
    }
    const int alarm = m_alarm->GetSelection() - 1;
    if (changed(alarm, m_shown.alarmModeOverride)) {
        m_target.alarmModeOverride = alarm;
    }
    const int alarmOn = m_alarmOn->GetSelection() - 1;
    if (changed(alarmOn, m_shown.alarmOnOverride)) {
        m_target.alarmOnOverride = alarmOn;
    }
    // A host with no service would have nothing to check, so one is required in both modes.
    if (m_target.services.empty()) {
        warn(this, tr("target.need_service"));
        return false;
    }
    const wxString group = m_group->GetValue();
    // The comparison uses the raw text of the field, and the spaces are cut only afterwards. A
    // stored group that ends in a space is therefore not taken for a change when the user leaves
    // it alone.
    if (changed(group, m_shown.group)) {
        const std::string text = group.Strip(wxString::both).utf8_string();
        if (!FieldCheck::text(this, m_group, "target.group", text, kMaxTextBytes)) {
            return false;
        }
        m_target.group = text;
    }
    const wxString description = m_description->GetValue();
    if (changed(description, m_shown.description)) {
        const std::string text = description.Strip(wxString::both).utf8_string();
        if (!FieldCheck::text(this, m_description, "common.description", text, kMaxTextBytes)) {
            return false;
        }
        // In add mode the description is only checked here; FinishLookup stores it once the user
        // has agreed to any questions.
        if (m_editMode) {
            m_target.description = text;
        }
    }
    return true;
}

void AddTargetWindow::StartLookup(const wxString& hostname) {
    // The lookup answers with an address alone, so the name is kept for the messages and for the
    // target in FinishLookup.
    m_lookupName = hostname;
    m_lookup = std::make_unique<HostLookup>(hostname.utf8_string(), m_resolver);
    // The lookup and the busy state are set and cleared together. Finish and the destructor look
    // only at the lookup to decide whether a busy cursor has to be ended.
    SetBusy(true);
    m_lookupTimer.Start(kLookupPollMillis);
}

void AddTargetWindow::OnLookupTimer() {
    if (!m_lookup) {
        m_lookupTimer.Stop();
        return;
    }
    std::optional<std::string> answer = m_lookup->answer();
    // No value means that the lookup is still running and the next tick asks again. An empty
    // string is an answer: the name did not resolve.
    if (!answer) {
        return;
    }
    // All this comes before FinishLookup, which may open message boxes. Their event loops would
    // deliver further ticks, and the host name field must be enabled again before it can take the
    // focus.
    m_lookupTimer.Stop();
    m_lookup.reset();
    SetBusy(false);
    FinishLookup(*answer);
}

void AddTargetWindow::FinishLookup(const std::string& address) {
    // A name that does not resolve now may still be wanted (a host not set up yet, a name only
    // another network's resolver knows): it is probed by name, looked up at every check.
    if (address.empty() &&
        wxMessageBoxEx(trFormat("target.resolve_failed", m_lookupName) + "\n\n" + tr("target.add_anyway"),
                       tr("dialog.confirm"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | wxCENTRE,
                       this) != wxYES) {
        m_hostname->SetFocus();
        return;
    }
    // A second host for an address already in the list is probed twice and alarms twice.
    if (const std::string other = hostWithAddress(address);
        !other.empty() &&
        wxMessageBoxEx(
            trFormat("target.duplicate_address", wxString::FromUTF8(address), wxString::FromUTF8(other)),
            tr("dialog.confirm"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | wxCENTRE, this) != wxYES) {
        m_hostname->SetFocus();
        return;
    }
    // Nothing of the new host's identity is written until the questions are answered, so a No
    // leads back to the dialog with the name free to change. The address is empty here when the
    // user chose to add a name that did not resolve.
    m_target.hostname = m_lookupName.utf8_string();
    m_target.ipAddress = address;
    // The fields were disabled during the lookup, so this is the text that ValidateFields has
    // already checked.
    m_target.description = m_description->GetValue().Strip(wxString::both).utf8_string();
    Finish(wxID_OK);
}

std::string AddTargetWindow::hostWithAddress(const std::string& address) const {
    // An unresolved name has no address to compare. Without this check it would match any other
    // host stored without one, and the user would be asked about a duplicate.
    if (address.empty()) {
        return {};
    }
    for (const Target& target : m_registry.targets()) {
        // A host may have been entered with an address as its name, so both fields are compared.
        // The first match is enough for the question.
        if (target.ipAddress == address || target.hostname == address) {
            return target.hostname;
        }
    }
    return {};
}

// Each call with true needs exactly one with false, since the toolkit counts the busy cursors.
void AddTargetWindow::SetBusy(bool busy) {
    // Nothing the lookup's outcome depends on may change meanwhile; Cancel
    // and Escape stay available.
    for (wxWindow* panel : m_boxes) {
        panel->Enable(!busy);
    }
    // OK is not in one of the remembered boxes and is disabled on its own. OnCharHook tests this
    // state too, so Enter does nothing as OK during a lookup.
    m_ok->Enable(!busy);
    if (busy) {
        wxBeginBusyCursor();
    } else {
        wxEndBusyCursor();
    }
}

void AddTargetWindow::Finish(int code) {
    if (m_lookup) {
        // Cancelled while resolving: the late answer is dropped with the lookup.
        m_lookupTimer.Stop();
        m_lookup.reset();
        SetBusy(false);
    }
    dialog_layout::endDialog(this, code);
}

void AddTargetWindow::SetGlobalPeriod(int seconds) {
    // An own period already chosen is left alone, and so is the field when there is no positive
    // global value. With a global period of 300 the disabled field shows 300 and an own period
    // starts from there; while the global button is chosen, ValidateFields reads 0 and not this
    // number.
    if (!m_customPeriod->GetValue() && seconds > 0) {
        m_period->SetValue(seconds);
    }
}

void AddTargetWindow::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        Finish(wxID_CANCEL);
        return;
    }
    // Enter is OK, as on a dialog's default button, wherever the focus is, except on one of the
    // buttons, which Enter presses itself (Cancel, Add, Remove).
    const int key = event.GetKeyCode();
    // Enter together with a modifier such as Ctrl or Shift is passed on and does not count as OK.
    const bool enter = (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers();
    // With no focused window the cast gives null as well, so Enter still means OK then.
    if (enter && dynamic_cast<wxGradientButton*>(wxWindow::FindFocus()) == nullptr && m_ok->IsEnabled()) {
        OnOk();
        return;
    }
    // The hook sees keys before the focused control does; without this call, typing would not
    // reach the fields.
    event.Skip();
}
