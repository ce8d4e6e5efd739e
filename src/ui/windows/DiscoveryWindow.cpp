#include "ui/windows/DiscoveryWindow.h"

#include "app/LatencyText.h"
#include "app/Translator.h"
#include "model/HostPatternParser.h"
#include "model/ServiceNames.h"
#include "probe/Resolver.h"
#include "scan/TargetRegistry.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/Theme.h"
#include "ui/windows/DialogLayout.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

constexpr int kTickMillis = 100;
constexpr int kRange = 1000;

} // namespace

DiscoveryWindow::DiscoveryWindow(wxWindow* parent, TargetRegistry& registry)
    : wxDialog(parent, wxID_ANY, tr("discover.title"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_registry(registry), m_resolver(std::make_shared<Resolver>()), m_timer(this) {
    SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, tr("discover.network")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             6);
    m_spec = new wxTextCtrl(this, ID_SPEC, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    m_spec->SetHint("192.0.2.0/24");
    row->Add(m_spec, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_start = new wxButton(this, ID_START, tr("discover.start"));
    m_cancel = new wxButton(this, ID_CANCEL_SWEEP, tr("dlg.btn_cancel"));
    m_cancel->Enable(false);
    row->Add(m_start, 0, wxRIGHT, 6);
    row->Add(m_cancel, 0);
    sizer->Add(row, 0, wxEXPAND | wxALL, 8);

    m_progress = new wxGauge(this, wxID_ANY, kRange);
    sizer->Add(m_progress, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    m_status =
        new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    sizer->Add(m_status, 0, wxEXPAND | wxALL, 8);

    m_hosts = new wxListCtrl(this, ID_HOSTS, wxDefaultPosition, FromDIP(wxSize(560, 240)), wxLC_REPORT);
    m_hosts->EnableCheckBoxes();
    m_hosts->AppendColumn(tr("discover.address"), wxLIST_FORMAT_LEFT, FromDIP(140));
    m_hosts->AppendColumn(tr("common.name"), wxLIST_FORMAT_LEFT, FromDIP(160));
    m_hosts->AppendColumn(tr("target.services"), wxLIST_FORMAT_LEFT, FromDIP(180));
    m_hosts->AppendColumn(tr("discover.latency"), wxLIST_FORMAT_RIGHT, FromDIP(80));
    sizer->Add(m_hosts, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    sizer->Add(new wxStaticText(this, wxID_ANY, tr("discover.services_to_add")), 0, wxLEFT | wxTOP, 8);
    m_services = new wxCheckListBox(this, ID_SERVICES, wxDefaultPosition, FromDIP(wxSize(-1, 90)));
    sizer->Add(m_services, 0, wxEXPAND | wxALL, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    m_add = new wxButton(this, ID_ADD, tr("discover.add"));
    m_add->Enable(false);
    buttons->Add(m_add, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, ID_CLOSE, tr("common.close")), 0);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(sizer);

    m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStart(); });
    m_spec->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnStart(); });
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelSweep(); });
    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { dialog_layout::endDialog(this, wxID_CANCEL); }, ID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { dialog_layout::endDialog(this, wxID_CANCEL); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
    CentreOnParent();
    m_spec->SetFocus();
}

DiscoveryWindow::~DiscoveryWindow() {
    m_timer.Stop();
}

void DiscoveryWindow::OnStart() {
    if (IsSweeping()) {
        return;
    }
    HostPatternParser::Expansion expansion;
    try {
        expansion = HostPatternParser::parseText(m_spec->GetValue().utf8_string());
    } catch (const HostPatternParser::Failure& e) {
        wxMessageBoxEx(wxString::FromUTF8(e.what()), tr("dialog.warning"), wxOK | wxICON_WARNING | wxCENTRE,
                       this);
        return;
    }
    NetworkDiscovery::Options options;
    options.timeoutMs = m_timeLimitMs;
    options.nameTimeoutMs = m_timeLimitMs;
    m_sweep = std::make_unique<NetworkDiscovery>(
        std::move(expansion.hosts), NetworkDiscovery::probesFrom(m_registry.services()), m_resolver, options);
    m_found.clear();
    m_answering.clear();
    m_hosts->DeleteAllItems();
    m_services->Clear();
    m_progress->SetValue(0);
    m_sweep->start();
    m_start->Enable(false);
    m_cancel->Enable(true);
    m_add->Enable(false);
    m_timer.Start(kTickMillis);
}

void DiscoveryWindow::OnCancelSweep() {
    if (m_sweep) {
        m_sweep->cancel();
    }
    OnTimer();
}

void DiscoveryWindow::OnTimer() {
    if (!m_sweep) {
        return;
    }
    ShowFound();
    const std::size_t total = m_sweep->probesTotal();
    const std::size_t done = m_sweep->probesDone();
    m_progress->SetValue(total == 0 ? kRange : static_cast<int>(static_cast<double>(done) / total * kRange));
    if (m_sweep->finished()) {
        m_timer.Stop();
        m_progress->SetValue(kRange);
        m_status->SetLabel(
            trFormat(m_sweep->cancelled() ? "discover.cancelled" : "discover.done", m_found.size()));
        m_start->Enable(true);
        m_cancel->Enable(false);
        m_add->Enable(!m_found.empty());
    } else {
        m_status->SetLabel(trFormat("discover.progress", m_found.size(), done, total));
    }
}

wxString DiscoveryWindow::ServicesText(const DiscoveredHost& host) const {
    wxString text;
    for (const DiscoveredHost::Answer& answer : host.services) {
        text << (text.empty() ? "" : ", ") << wxString::FromUTF8(answer.service.name);
    }
    return text;
}

void DiscoveryWindow::ShowFound() {
    std::vector<DiscoveredHost> found = m_sweep->found();
    for (std::size_t i = 0; i < found.size(); ++i) {
        const DiscoveredHost& host = found[i];
        // Rows keep their place and tick; new hosts come in address order, so
        // a host is inserted where it belongs.
        long row = static_cast<long>(i);
        if (i >= m_found.size() || m_found[i].address != host.address) {
            row = m_hosts->InsertItem(row, wxString::FromUTF8(host.address));
            m_hosts->CheckItem(row, true);
            m_found.insert(m_found.begin() + static_cast<std::ptrdiff_t>(i), host);
        }
        m_found[i] = host;
        m_hosts->SetItem(row, 1, wxString::FromUTF8(host.name));
        m_hosts->SetItem(row, 2, ServicesText(host));
        std::int64_t best = -1;
        for (const DiscoveredHost::Answer& answer : host.services) {
            best = best < 0 ? answer.latencyUs : std::min(best, answer.latencyUs);
            if (std::find(m_answering.begin(), m_answering.end(), answer.service) == m_answering.end()) {
                m_answering.push_back(answer.service);
                m_services->Check(
                    static_cast<unsigned>(m_services->Append(wxString::FromUTF8(answer.service.name))));
            }
        }
        m_hosts->SetItem(row, 3, best < 0 ? wxString() : wxString::FromUTF8(latencyText(best)));
    }
}

void DiscoveryWindow::OnAdd() {
    m_chosen.clear();
    for (std::size_t i = 0; i < m_found.size(); ++i) {
        if (!m_hosts->IsItemChecked(static_cast<long>(i))) {
            continue;
        }
        const DiscoveredHost& host = m_found[i];
        Target target;
        target.hostname = host.name.empty() ? host.address : host.name;
        target.ipAddress = host.address;
        for (const DiscoveredHost::Answer& answer : host.services) {
            const auto at = std::find(m_answering.begin(), m_answering.end(), answer.service);
            if (at != m_answering.end() &&
                m_services->IsChecked(static_cast<unsigned>(at - m_answering.begin()))) {
                target.services.push_back(answer.service);
            }
        }
        if (!target.services.empty()) {
            m_chosen.push_back(std::move(target));
        }
    }
    if (m_chosen.empty()) {
        wxMessageBoxEx(tr("discover.nothing_ticked"), tr("dialog.warning"), wxOK | wxICON_WARNING | wxCENTRE,
                       this);
        return;
    }
    dialog_layout::endDialog(this, wxID_OK);
}
