#include "ui/windows/EditServiceWindow.h"

#include "app/Logger.h"
#include "app/Translator.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/DialogLayout.h"
#include "ui/windows/SpinValue.h"
#include "ui/windows/StoreFailureMessage.h"

#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <stdexcept>
#include <utility>

namespace {

constexpr int kDefaultPort = 80;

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

} // namespace

EditServiceWindow::EditServiceWindow(wxWindow* parent, const wxString& title,
                                     std::shared_ptr<ThemeManager> themes,
                                     std::shared_ptr<DatabaseManager> database)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_themes(std::move(themes)), m_database(std::move(database)),
      m_rows(std::make_unique<wxCellViewDefaultDataSource>()) {
    SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    BuildLayout();
    FillList();

    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddService(); });
    m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); });
    m_protocol->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnProtocolChanged(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            Close();
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { dialog_layout::endDialog(this, wxID_CANCEL); });
    CentreOnParent();
}

EditServiceWindow::~EditServiceWindow() = default;

void EditServiceWindow::BuildLayout() {
    const Theme& theme = *m_themes->current();
    wxBeveledPanel* content = panel(this, wxBeveledPanel::BEVEL_RAISED, wxBeveledPanel::BEVEL_SUNKEN);
    auto* column = new wxBoxSizer(wxVERTICAL);

    column->Add(dialog_layout::sectionTitle(content, tr("edit_service.list")), 0, wxLEFT | wxTOP, 10);
    m_list = new wxCellView(content, ID_LIST);
    m_rows->AddColumn(wxColumn(tr("target.service_name"), FromDIP(140), AlignLeft, true));
    wxColumn port(tr("common.port"), FromDIP(70), AlignRight, true);
    port.SetSortType(SortNumeric);
    m_rows->AddColumn(port);
    m_rows->AddColumn(wxColumn(tr("common.protocol"), FromDIP(80), AlignCentre, false));
    m_list->SetDataSource(m_rows.get());
    m_list->SetSelectionMode(RowSelection);
    column->Add(m_list, 1, wxEXPAND | wxALL, 6);

    wxBeveledPanel* deleteBar = dialog_layout::buttonBar(content);
    m_delete = new wxGradientButton(deleteBar, ID_DELETE, tr("common.delete"), theme);
    dialog_layout::centreButtons(deleteBar, {m_delete}, 8);
    column->Add(deleteBar, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    column->Add(dialog_layout::sectionTitle(content, tr("edit_service.add_new")), 0, wxLEFT | wxTOP, 10);
    wxBeveledPanel* fields = panel(content, wxBeveledPanel::BEVEL_RAISED, wxBeveledPanel::BEVEL_SUNKEN);
    auto* grid = new wxFlexGridSizer(3, 2, 6, 6);
    grid->AddGrowableCol(1);
    m_name = new wxTextCtrl(fields, ID_NAME, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "text");
    m_port = new wxSpinCtrl(fields, ID_PORT, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                            1, 65535, kDefaultPort, "wxSpinCtrl");
    dialog_layout::setWidthAtLeast(m_port, 80);
    const wxString protocols[] = {"TCP", "ICMP"};
    m_protocol = new wxComboBox(fields, ID_PROTOCOL, "TCP", wxDefaultPosition, wxDefaultSize, 2, protocols,
                                wxCB_READONLY, wxDefaultValidator, "comboBox");
    m_protocol->SetSelection(PROTOCOL_TCP);
    dialog_layout::setWidthAtLeast(m_protocol, 80);
    grid->Add(boldLabel(fields, "common.name"), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    grid->Add(m_name, 1, wxEXPAND);
    grid->Add(boldLabel(fields, "edit_service.port_label"), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    grid->Add(m_port, 0);
    grid->Add(boldLabel(fields, "edit_service.protocol_label"), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    grid->Add(m_protocol, 0);
    auto* fieldSizer = new wxBoxSizer(wxVERTICAL);
    fieldSizer->Add(grid, 1, wxEXPAND | wxALL, 6);
    fields->SetSizer(fieldSizer);
    column->Add(fields, 0, wxEXPAND | wxALL, 6);

    wxBeveledPanel* addBar = dialog_layout::buttonBar(content);
    m_add = new wxGradientButton(addBar, ID_ADD, tr("common.add"), theme);
    dialog_layout::centreButtons(addBar, {m_add}, 8);
    column->Add(addBar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    content->SetSizer(column);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(content, 1, wxEXPAND);
    SetSizer(sizer);
    // The given sizes are a floor: larger fonts or longer translations grow them.
    const wxSize fitting = sizer->ComputeFittingWindowSize(this);
    const wxSize minimum = dialog_layout::atLeast(FromDIP(wxSize(500, 420)), fitting);
    SetMinSize(minimum);
    SetMaxSize(dialog_layout::atLeast(FromDIP(wxSize(640, 500)), minimum));
    SetSize(dialog_layout::atLeast(FromDIP(wxSize(480, 420)), minimum));
}

void EditServiceWindow::FillList() {
    m_rows->DeleteAllRows();
    TargetRegistry& registry = TargetRegistry::instance();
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
    dialog_layout::fitColumns(*m_rows, {140, 70, 80}, this);
    dialog_layout::stripeRows(*m_rows, *m_themes->current());
    m_rows->NotifyChanged();
}

void EditServiceWindow::AddRow(const Service& service) {
    wxArrayString cells;
    cells.Add(wxString::FromUTF8(service.name));
    cells.Add(service.protocol == Protocol::ICMP ? tr("common.not_available")
                                                 : wxString::Format("%u", unsigned{service.port}));
    cells.Add(protocolToString(service.protocol));
    m_rows->AddRow(cells);
}

void EditServiceWindow::SelectProtocol(int position) {
    m_protocol->SetSelection(position);
    OnProtocolChanged();
}

void EditServiceWindow::OnProtocolChanged() {
    const wxString icmpName = tr("edit_service.icmp_ping");
    if (m_protocol->GetSelection() == PROTOCOL_ICMP) {
        // ICMP has no port: the range admits 0 so the field can show it.
        m_port->SetRange(0, 65535);
        m_port->SetValue(0);
        m_port->Enable(false);
        m_name->SetValue(icmpName);
        m_name->Enable(false);
        return;
    }
    const bool showedZero = m_port->GetValue() == 0;
    m_port->SetRange(1, 65535);
    if (showedZero) {
        m_port->SetValue(kDefaultPort);
    }
    m_port->Enable(true);
    m_name->Enable(true);
    if (m_name->GetValue() == icmpName) {
        m_name->Clear();
    }
}

void EditServiceWindow::AddService() {
    const bool icmp = m_protocol->GetSelection() == PROTOCOL_ICMP;
    Service service;
    service.name = m_name->GetValue().utf8_string();
    service.protocol = icmp ? Protocol::ICMP : Protocol::TCP;
    service.port = icmp ? 0 : static_cast<std::uint16_t>(committedSpinValue(m_port));
    service.isDefault = false;
    service.httpExpectedStatus = 200;

    TargetRegistry& registry = TargetRegistry::instance();
    if (icmp) {
        warn(this, tr("edit_service.single_icmp"));
        return;
    }
    if (service.name.empty()) {
        warn(this, tr("edit_service.name_required"));
        return;
    }
    if (containsControlCharacter(service.name)) {
        warn(this, tr("edit_service.control_character"));
        return;
    }
    if (service.port == 0) {
        warn(this, tr("edit_service.invalid_port"));
        return;
    }
    for (const Service& existing : registry.services()) {
        if (existing.protocol == service.protocol && existing.port == service.port) {
            warn(this, trFormat("edit_service.duplicate", service.name, int{service.port},
                                protocolToString(service.protocol)));
            return;
        }
    }
    if (!registry.addService(service)) {
        StoreFailureMessage::show(m_database.get(), this);
        return;
    }
    AddRow(service);
    dialog_layout::fitColumns(*m_rows, {140, 70, 80}, this);
    dialog_layout::stripeRows(*m_rows, *m_themes->current());
    m_rows->NotifyChanged();
    const unsigned last = m_rows->GetRowCount() - 1;
    m_list->SelectRowById(m_rows->GetRowId(last));
    // One scroll unit is about one row.
    m_list->Scroll(-1, static_cast<int>(last));
    m_name->Clear();
    m_port->SetValue(kDefaultPort);
    m_name->SetFocus();
}

std::optional<std::size_t> EditServiceWindow::RegistryIndexOfRow(unsigned row) const {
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
    const std::vector<Service>& services = TargetRegistry::instance().services();
    for (std::size_t i = 0; i < services.size(); ++i) {
        if (services[i].protocol == protocol && services[i].port == port) {
            return i;
        }
    }
    return std::nullopt;
}

void EditServiceWindow::DeleteSelected() {
    const int row = m_list->GetSelectedRow();
    if (row < 0 || static_cast<unsigned>(row) >= m_rows->GetRowCount()) {
        warn(this, tr("edit_service.select_delete"));
        return;
    }
    const std::optional<std::size_t> index = RegistryIndexOfRow(static_cast<unsigned>(row));
    if (!index) {
        return;
    }
    TargetRegistry& registry = TargetRegistry::instance();
    if (registry.services()[*index].isDefault) {
        warn(this, tr("edit_service.cannot_delete_default"));
        return;
    }
    if (!registry.removeServiceAt(*index)) {
        StoreFailureMessage::show(m_database.get(), this);
        return;
    }
    m_list->SelectRowById(wxString());
    m_rows->RemoveRow(static_cast<unsigned>(row));
    dialog_layout::stripeRows(*m_rows, *m_themes->current());
    m_rows->NotifyChanged();
    m_list->Refresh();
}
