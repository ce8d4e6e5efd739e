#include "ui/windows/EditServiceWindow.h"

#include "app/Logger.h"
#include "app/Translator.h"
#include "model/FieldLimits.h"
#include "model/TextCheck.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"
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
#include "ui/windows/StoreFailureMessage.h"

#include <wx/combobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

constexpr int kDefaultExpectedStatus = 200;
// The spin controls take more than the valid range, so that a typed port of
// 70000 or 0 reaches the check on OK and is refused with its range, rather
// than clamped by GTK to 65535 or 1 without a word when the field loses the focus.
constexpr int kPortSpinMost = 999999;
constexpr int kLowestStatus = 0;
constexpr int kHighestStatus = 9999;
// The order matters: SelectedProtocol uses the drop-down's position as an index into this array,
// while other methods select a position by the enum's numeric value, so array and enum have to run
// in the same order.
constexpr Protocol kProtocols[] = {Protocol::ICMP, Protocol::TCP, Protocol::UDP, Protocol::HTTP,
                                   Protocol::HTTPS};
// Minimum column widths (DIP): name, port, protocol, expected status.
constexpr std::initializer_list<int> kColumnWidths = {140, 60, 80, 110};

wxBeveledPanel* panel(wxWindow* parent, int outer, int inner) {
    return new wxBeveledPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, outer, inner);
}

wxStaticText* boldLabel(wxWindow* parent, const char* key) {
    auto* label = new wxStaticText(parent, wxID_ANY, tr(key));
    label->SetFont(label->GetFont().Bold());
    return label;
}

void warn(wxWindow* parent, const wxString& message) {
    wxMessageBoxEx(message, tr("dialog.warning"), wxOK | wxICON_WARNING | wxCENTRE, parent);
}

bool probesHttp(Protocol protocol) {
    return protocol == Protocol::HTTP || protocol == Protocol::HTTPS;
}

// The name plays no part: two services with different names clash when both probe TCP port 80.
bool sameProbe(const Service& a, const Service& b) {
    return a.protocol == b.protocol && a.port == b.port;
}

// The list's cells of a service: name, port, protocol, expected status.
wxArrayString rowCells(const Service& service) {
    wxArrayString cells;
    cells.Add(wxString::FromUTF8(service.name));
    // RegistryIndexOfRow reads the port and protocol cells back, so their columns and format must
    // stay in step with it. For ICMP the port cell holds a translated text, which that method does
    // not parse.
    cells.Add(service.protocol == Protocol::ICMP ? tr("common.not_available")
                                                 : wxString::Format("%u", unsigned{service.port}));
    cells.Add(protocolToString(service.protocol));
    cells.Add(probesHttp(service.protocol) ? wxString::Format("%d", service.httpExpectedStatus)
                                           : tr("common.none"));
    return cells;
}

} // namespace

EditServiceWindow::EditServiceWindow(wxWindow* parent, const wxString& title,
                                     std::shared_ptr<ThemeManager> themes, TargetRegistry& registry,
                                     std::shared_ptr<DatabaseManager> database)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_themes(std::move(themes)), m_registry(registry), m_database(std::move(database)),
      m_rows(std::make_unique<wxCellViewDefaultDataSource>()) {
    SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    BuildLayout();
    FillList();
    FitToContent();

    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddService(); });
    m_save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveSelected(); });
    m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); });
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    m_protocol->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnProtocolChanged(); });
    m_list->Bind(wxEVT_CELLVIEW_SELECTION_CHANGED, [this](wxCommandEvent&) { OnSelectionChanged(); });
    // The list selects its first row when it takes the focus without a
    // selection, and tells nobody: the fields follow it after the focus moved.
    m_list->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        CallAfter([this] { OnSelectionChanged(); });
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            Close();
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { dialog_layout::endDialog(this, wxID_CANCEL); });
    CentreOnParent();
    // Ready for a new service; a click in the list picks one to change.
    m_name->SetFocus();
}

EditServiceWindow::~EditServiceWindow() = default;

// Gives the port a protocol starts with. OnProtocolChanged also compares against it to tell an
// untouched port from a typed one, so a changed default alters that test too. TCP and HTTP share
// 80, and switching between them leaves the port as it is.
int EditServiceWindow::DefaultPort(Protocol protocol) {
    switch (protocol) {
    case Protocol::ICMP:
        return 0;
    case Protocol::UDP:
        return 53;
    case Protocol::HTTPS:
        return 443;
    case Protocol::TCP:
    case Protocol::HTTP:
        break;
    }
    return 80;
}

void EditServiceWindow::BuildLayout() {
    const Theme& theme = *m_themes->current();
    wxBeveledPanel* content = panel(this, wxBeveledPanel::BEVEL_RAISED, wxBeveledPanel::BEVEL_SUNKEN);
    auto* column = new wxBoxSizer(wxVERTICAL);

    column->Add(dialog_layout::sectionTitle(content, tr("edit_service.list")), 0, wxLEFT | wxTOP, 10);
    m_list = new wxCellView(content, ID_LIST);
    wxAccessibleDescription::Describe(m_list, tr("edit_service.list"), wxAccessibleDescription::Role::Table);
    m_rows->AddColumn(wxColumn(tr("target.service_name"), FromDIP(140), AlignLeft, true));
    wxColumn port(tr("common.port"), FromDIP(60), AlignRight, true);
    port.SetSortType(SortNumeric);
    m_rows->AddColumn(port);
    m_rows->AddColumn(wxColumn(tr("common.protocol"), FromDIP(80), AlignCentre, true));
    m_rows->AddColumn(wxColumn(tr("edit_service.expected_status"), FromDIP(110), AlignCentre, false));
    m_list->SetDataSource(m_rows.get());
    m_list->SetSelectionMode(RowSelection);
    column->Add(m_list, 1, wxEXPAND | wxALL, 6);

    wxBeveledPanel* deleteBar = dialog_layout::buttonBar(content);
    m_delete = new wxGradientButton(deleteBar, ID_DELETE, tr("common.delete"), theme);
    dialog_layout::centreButtons(deleteBar, {m_delete}, 8);
    column->Add(deleteBar, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    column->Add(dialog_layout::sectionTitle(content, tr("edit_service.details")), 0, wxLEFT | wxTOP, 10);
    column->Add(BuildFields(content), 0, wxEXPAND | wxALL, 6);

    wxBeveledPanel* editBar = dialog_layout::buttonBar(content);
    m_add = new wxGradientButton(editBar, ID_ADD, tr("common.add"), theme);
    m_save = new wxGradientButton(editBar, ID_SAVE, tr("edit_service.save"), theme);
    dialog_layout::centreButtons(editBar, {m_add, m_save}, 8);
    column->Add(editBar, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    wxBeveledPanel* closeBar = dialog_layout::buttonBar(content);
    m_close = new wxGradientButton(closeBar, wxID_CLOSE, tr("common.close"), theme);
    dialog_layout::centreButtons(closeBar, {m_close}, 8);
    column->Add(closeBar, 0, wxEXPAND | wxALL, 6);
    content->SetSizer(column);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(content, 1, wxEXPAND);
    SetSizer(sizer);
}

wxWindow* EditServiceWindow::BuildFields(wxWindow* parent) {
    wxBeveledPanel* fields = panel(parent, wxBeveledPanel::BEVEL_RAISED, wxBeveledPanel::BEVEL_SUNKEN);
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    m_name = new wxTextCtrl(fields, ID_NAME, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "text");
    wxArrayString protocols;
    for (Protocol protocol : kProtocols) {
        protocols.Add(protocolToString(protocol));
    }
    m_protocol = new wxComboBox(fields, ID_PROTOCOL, protocolToString(Protocol::TCP), wxDefaultPosition,
                                wxDefaultSize, protocols, wxCB_READONLY, wxDefaultValidator, "comboBox");
    m_protocol->SetSelection(static_cast<int>(Protocol::TCP));
    dialog_layout::setWidthAtLeast(m_protocol, 100);
    m_port = new wxSpinCtrl(fields, ID_PORT, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                            0, kPortSpinMost, DefaultPort(Protocol::TCP), "wxSpinCtrl");
    dialog_layout::setWidthAtLeast(m_port, 100);
    m_expectedStatus =
        new wxSpinCtrl(fields, ID_EXPECTED_STATUS, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                       wxSP_ARROW_KEYS, kLowestStatus, kHighestStatus, kDefaultExpectedStatus, "wxSpinCtrl");
    dialog_layout::setWidthAtLeast(m_expectedStatus, 100);

    const auto row = [&](const char* key, wxWindow* field, int flags) {
        grid->Add(boldLabel(fields, key), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
        grid->Add(field, 0, flags);
    };
    row("common.name", m_name, wxEXPAND);
    row("edit_service.protocol_label", m_protocol, 0);
    row("edit_service.port_label", m_port, 0);
    row("edit_service.expected_status_label", m_expectedStatus, 0);

    auto* fieldSizer = new wxBoxSizer(wxVERTICAL);
    fieldSizer->Add(grid, 0, wxEXPAND | wxALL, 6);
    // Laid out with its text, so the dialog leaves room for it; emptied
    // until a built-in service is selected.
    m_builtInHint = new wxStaticText(fields, wxID_ANY, tr("edit_service.built_in_hint"));
    m_builtInHint->SetForegroundColour(systemColour(wxSYS_COLOUR_GRAYTEXT));
    fieldSizer->Add(m_builtInHint, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    fields->SetSizer(fieldSizer);
    return fields;
}

void EditServiceWindow::FitToContent() {
    // The hint has its full text while the window is measured; UpdateFieldStates at the end
    // empties it again unless a built-in service is selected.
    m_builtInHint->SetLabel(tr("edit_service.built_in_hint"));
    // Room for the columns and a scroll bar across, for the header and
    // kVisibleRows rows down.
    const int rowHeight = m_rows->GetRowHeight(0);
    const int across = m_list->GetTotalWidth() + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) + 2;
    const int down = m_list->GetHeaderHeight() + static_cast<int>(kVisibleRows) * rowHeight + 2;
    // The list's minimum size enters the sizer's calculation, so it has to be set before
    // fitToContent runs.
    m_list->SetMinSize(wxSize(across, down));

    dialog_layout::fitToContent(this, wxSize(520, 560));
    UpdateFieldStates();
}

void EditServiceWindow::FillList() {
    m_rows->DeleteAllRows();
    TargetRegistry& registry = m_registry;
    if (m_database && m_database->isOpen()) {
        try {
            // Services stored meanwhile (by another window or an import) join
            // the registry; addService skips the ones it holds already.
            for (const Service& service : m_database->loadServices()) {
                registry.addService(service);
            }
        } catch (const std::invalid_argument& error) {
            logMessage(LogLevel::ERROR, "Service catalogue: cannot read the stored services: %s",
                       error.what());
        }
    }
    for (const Service& service : registry.services()) {
        AddRow(service);
    }
    AfterRowsChanged();
}

void EditServiceWindow::AddRow(const Service& service) {
    m_rows->AddRow(rowCells(service));
}

void EditServiceWindow::SetRow(unsigned row, const Service& service) {
    const wxArrayString cells = rowCells(service);
    for (unsigned col = 0; col < cells.size(); ++col) {
        m_rows->SetCellText(cells[col], row, col);
    }
}

// Has to follow each change of the rows, since widths and stripes are computed from their present
// contents and positions. Without it, removing row 1 would leave the former rows 0 and 2 side by
// side in the same colour.
void EditServiceWindow::AfterRowsChanged() {
    dialog_layout::fitColumns(*m_rows, kColumnWidths, this);
    dialog_layout::stripeRows(*m_rows, *m_themes->current());
    m_rows->NotifyChanged();
    m_list->Refresh();
}

Protocol EditServiceWindow::SelectedProtocol() const {
    const int position = m_protocol->GetSelection();
    // Without a selection the position is -1, and TCP is used.
    return position >= 0 && position < static_cast<int>(std::size(kProtocols)) ? kProtocols[position]
                                                                               : Protocol::TCP;
}

void EditServiceWindow::SelectProtocol(Protocol protocol) {
    // SetSelection raises no combo box event, so the handler is called directly.
    m_protocol->SetSelection(static_cast<int>(protocol));
    OnProtocolChanged();
}

void EditServiceWindow::OnProtocolChanged() {
    const Protocol previous = m_shownProtocol;
    const Protocol protocol = SelectedProtocol();
    m_shownProtocol = protocol;
    const wxString icmpName = tr("edit_service.icmp_ping");
    if (protocol == Protocol::ICMP) {
        // ICMP has no port: the field shows 0.
        m_port->SetValue(0);
        if (m_name->GetValue().empty()) {
            m_name->SetValue(icmpName);
        }
    } else {
        // A port the user did not choose follows the protocol; one typed stays.
        const int shown = committedSpinValue(m_port);
        if (shown == 0 || shown == DefaultPort(previous)) {
            m_port->SetValue(DefaultPort(protocol));
        }
        if (previous == Protocol::ICMP && m_name->GetValue() == icmpName) {
            m_name->Clear();
        }
    }
    UpdateFieldStates();
}

void EditServiceWindow::UpdateFieldStates() {
    const std::optional<std::size_t> index = SelectedRegistryIndex();
    const bool builtIn = index && m_registry.services()[*index].isDefault;
    const Protocol protocol = SelectedProtocol();
    m_protocol->Enable(!builtIn);
    m_port->Enable(!builtIn && protocol != Protocol::ICMP);
    m_expectedStatus->Enable(probesHttp(protocol));
    m_save->Enable(index.has_value());
    m_delete->Enable(index.has_value() && !builtIn);
    m_builtInHint->SetLabel(builtIn ? tr("edit_service.built_in_hint") : wxString());
    m_builtInHint->GetParent()->Layout();
}

void EditServiceWindow::OnSelectionChanged() {
    const std::optional<std::size_t> index = SelectedRegistryIndex();
    if (index) {
        // The fields show the selected service, ready to be changed.
        const Service& service = m_registry.services()[*index];
        m_name->ChangeValue(wxString::FromUTF8(service.name));
        m_protocol->SetSelection(static_cast<int>(service.protocol));
        m_shownProtocol = service.protocol;
        m_port->SetValue(service.port);
        m_expectedStatus->SetValue(service.httpExpectedStatus);
    }
    UpdateFieldStates();
}

Service EditServiceWindow::ServiceFromFields() const {
    Service service;
    service.name = m_name->GetValue().utf8_string();
    service.protocol = SelectedProtocol();
    service.port =
        // NumbersInRange() has refused a port outside 1 to 65535 already; never wrap one.
        service.protocol == Protocol::ICMP ? 0
                                           : static_cast<std::uint16_t>(std::clamp(
                                                 committedSpinValue(m_port), 0, static_cast<int>(kMaxPort)));
    service.isDefault = false;
    service.httpExpectedStatus =
        probesHttp(service.protocol) ? committedSpinValue(m_expectedStatus) : kDefaultExpectedStatus;
    service.echoCount = defaultEchoCount(service.protocol);
    return service;
}

bool EditServiceWindow::IsAcceptable(const Service& service, std::optional<std::size_t> replacing) {
    const std::vector<Service>& services = m_registry.services();
    const auto takenByAnother = [&](const Service& probe) {
        for (std::size_t i = 0; i < services.size(); ++i) {
            if (i != replacing && sameProbe(services[i], probe)) {
                return true;
            }
        }
        return false;
    };
    if (service.protocol == Protocol::ICMP && takenByAnother(service)) {
        warn(this, tr("edit_service.single_icmp"));
        return false;
    }
    if (service.name.empty()) {
        warn(this, tr("edit_service.name_required"));
        return false;
    }
    if (!FieldCheck::text(this, m_name, "common.name", service.name, kMaxTextBytes)) {
        return false;
    }
    if (takenByAnother(service)) {
        warn(this, trFormat("edit_service.duplicate", service.name, int{service.port},
                            protocolToString(service.protocol)));
        return false;
    }
    return true;
}

bool EditServiceWindow::NumbersInRange() {
    // A typed number outside its range is refused with the range, not clamped.
    const Protocol protocol = SelectedProtocol();
    if (protocol != Protocol::ICMP && m_port->IsEnabled() &&
        !FieldCheck::number(this, m_port, "edit_service.port_label", static_cast<int>(kMinPort),
                            static_cast<int>(kMaxPort))) {
        return false;
    }
    return !probesHttp(protocol) ||
           FieldCheck::number(this, m_expectedStatus, "edit_service.expected_status_label",
                              static_cast<int>(kMinHttpStatus), static_cast<int>(kMaxHttpStatus))
               .has_value();
}

void EditServiceWindow::AddService() {
    if (!NumbersInRange()) {
        return;
    }
    const Service service = ServiceFromFields();
    if (!IsAcceptable(service, std::nullopt)) {
        return;
    }
    if (!m_registry.addService(service)) {
        StoreFailureMessage::show(m_database.get(), this);
        return;
    }
    AddRow(service);
    AfterRowsChanged();
    const unsigned last = m_rows->GetRowCount() - 1;
    m_list->SelectRowById(m_rows->GetRowId(last));
    // One scroll unit is about one row.
    m_list->Scroll(-1, static_cast<int>(last));
    m_name->SetFocus();
}

void EditServiceWindow::SaveSelected() {
    const int row = m_list->GetSelectedRow();
    const std::optional<std::size_t> index = SelectedRegistryIndex();
    if (!index) {
        warn(this, tr("edit_service.select_save"));
        return;
    }
    if (!NumbersInRange()) {
        return;
    }
    Service service = ServiceFromFields();
    const Service& old = m_registry.services()[*index];
    if (old.isDefault) {
        service.protocol = old.protocol;
        service.port = old.port;
    }
    // The settings the fields do not show stay as they were; the echoes only
    // while the protocol stays the same.
    service.warnLatencyMs = old.warnLatencyMs;
    service.warnLossPercent = old.warnLossPercent;
    service.certificateWarnDays = old.certificateWarnDays;
    service.tls = old.tls;
    service.httpPath = old.httpPath;
    service.httpContains = old.httpContains;
    service.echoCount = service.protocol == old.protocol ? old.echoCount : defaultEchoCount(service.protocol);
    if (!IsAcceptable(service, index)) {
        return;
    }
    TargetRegistry& registry = m_registry;
    if (!registry.updateServiceAt(*index, service)) {
        wxMessageBoxEx(tr("edit_service.save_failed"), tr("dialog.error"), wxOK | wxICON_ERROR | wxCENTRE,
                       this);
        return;
    }
    SetRow(static_cast<unsigned>(row), registry.services()[*index]);
    AfterRowsChanged();
    UpdateFieldStates();
}

std::optional<std::size_t> EditServiceWindow::RegistryIndexOfRow(unsigned row) const {
    if (row >= m_rows->GetRowCount()) {
        return std::nullopt;
    }
    const wxRow& shown = m_rows->GetRow(row);
    Protocol protocol;
    try {
        protocol = protocolFromString(shown.GetItemText(2).utf8_string());
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    unsigned long port = 0;
    if (protocol != Protocol::ICMP && !shown.GetItemText(1).ToULong(&port)) {
        return std::nullopt;
    }
    const std::vector<Service>& services = m_registry.services();
    for (std::size_t i = 0; i < services.size(); ++i) {
        if (services[i].protocol == protocol && services[i].port == port) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> EditServiceWindow::SelectedRegistryIndex() const {
    // A missing list counts as no selection, just like row -1.
    const int row = m_list ? m_list->GetSelectedRow() : -1;
    return row < 0 ? std::nullopt : RegistryIndexOfRow(static_cast<unsigned>(row));
}

void EditServiceWindow::DeleteSelected() {
    const int row = m_list->GetSelectedRow();
    const std::optional<std::size_t> index = SelectedRegistryIndex();
    if (!index) {
        warn(this, tr("edit_service.select_delete"));
        return;
    }
    TargetRegistry& registry = m_registry;
    if (registry.services()[*index].isDefault) {
        warn(this, tr("edit_service.cannot_delete_default"));
        return;
    }
    if (wxMessageBoxEx(
            trFormat("edit_service.confirm_delete", wxString::FromUTF8(registry.services()[*index].name)),
            tr("dialog.confirm"), wxYES_NO | wxICON_QUESTION | wxCENTRE, this) != wxYES) {
        return;
    }
    if (!registry.removeServiceAt(*index)) {
        StoreFailureMessage::show(m_database.get(), this);
        return;
    }
    m_list->SelectRowById(wxString());
    m_rows->RemoveRow(static_cast<unsigned>(row));
    AfterRowsChanged();
    UpdateFieldStates();
}
