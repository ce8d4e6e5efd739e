#include "ui/windows/ServiceStatsCard.h"

#include "app/Translator.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxLatencyChart.h"

#include <wx/datetime.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

constexpr int kBorder = 6;
constexpr int kChartHeight = 120;  // DIP
constexpr int kReportHeight = 110; // DIP
constexpr int kReportPointSize = 9;
constexpr std::size_t kStatusWordWidth = 10;
const wxColour kNoDataGrey(136, 136, 136);

wxFont boldFont(const wxWindow* window) {
    return window->GetFont().Bold();
}

} // namespace

wxString statsAgeText(std::int64_t time, std::int64_t now) {
    if (time == 0) {
        return tr("stats.never_seen");
    }
    const long long d = now - time;
    if (d < 60) {
        return "< 1 min ago";
    }
    if (d < 3600) {
        return wxString::Format("%lld min ago", d / 60);
    }
    if (d >= 86400) {
        return wxString::Format("%lld days ago", d / 86400);
    }
    return wxString::Format("%lld h ago", d / 3600);
}

wxString statsClockText(std::int64_t time) {
    if (time == 0) {
        return "--";
    }
    return wxDateTime(static_cast<time_t>(time)).Format("%H:%M:%S");
}

wxString probeStatusWord(ProbeStatus status) {
    switch (status) {
    case ProbeStatus::Available:
        return tr("probe.available");
    case ProbeStatus::Timeout:
        return tr("probe.timeout");
    case ProbeStatus::Refused:
        return tr("probe.refused");
    case ProbeStatus::Error:
        break;
    }
    return tr("probe.error");
}

wxString padToWidth(const wxString& text, std::size_t width) {
    // wxString counts code points (UTF-32 on this platform), not UTF-8 bytes.
    wxString padded = text;
    if (padded.length() < width) {
        padded.append(width - padded.length(), ' ');
    }
    return padded;
}

wxString statsReportText(const std::vector<ScanResult>& newestFirst, std::size_t maxLines) {
    wxString report;
    const std::size_t lines = std::min(newestFirst.size(), maxLines);
    for (std::size_t i = 0; i < lines; ++i) {
        const ScanResult& r = newestFirst[i];
        const bool available = r.status == ProbeStatus::Available;
        report << statsClockText(r.scannedAt) << "  "
               << (available ? wxString(L"\u2713") : wxString(L"\u2717")) << ' '
               << padToWidth(probeStatusWord(r.status), kStatusWordWidth)
               << (r.latencyMs >= 0 ? wxString::Format("  %lldms", static_cast<long long>(r.latencyMs))
                                    : wxString(L"  \u2014"))
               << '\n';
    }
    return report;
}

wxString serviceTitle(const Service& service) {
    wxString title =
        wxString::FromUTF8(service.name) + " (" + wxString::FromUTF8(protocolToString(service.protocol));
    if (service.protocol != Protocol::ICMP) {
        title << ':' << static_cast<unsigned>(service.port);
    }
    return title + ")";
}

ServiceStatsCard::ServiceStatsCard(wxWindow* parent, wxSizer* sizer, const Service& service)
    : m_serviceName(service.name) {
    m_title = new wxStaticText(parent, wxID_ANY, serviceTitle(service));
    m_title->SetFont(boldFont(parent));
    sizer->Add(m_title, 0, wxLEFT | wxTOP, kBorder);

    m_panel = new wxBeveledPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxBeveledPanel::BEVEL_SUNKEN, wxBeveledPanel::BEVEL_RAISED);
    auto* card = new wxBoxSizer(wxVERTICAL);

    auto* statusRow = new wxBoxSizer(wxHORIZONTAL);
    m_dot = new wxStaticText(m_panel, wxID_ANY, wxString(kDot));
    m_status = new wxStaticText(m_panel, wxID_ANY, wxString());
    statusRow->Add(m_dot, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBorder);
    statusRow->Add(m_status, 0, wxALIGN_CENTER_VERTICAL);
    card->Add(statusRow, 0, wxLEFT | wxTOP, kBorder);

    for (wxStaticText** text : {&m_uptime, &m_lastSeen, &m_responseTime, &m_breakdown}) {
        *text = new wxStaticText(m_panel, wxID_ANY, wxString());
        card->Add(*text, 0, wxLEFT | wxTOP, kBorder);
    }

    auto* heading = new wxStaticText(m_panel, wxID_ANY, tr("stats.recent_checks"));
    heading->SetFont(boldFont(m_panel));
    card->Add(heading, 0, wxLEFT | wxTOP, kBorder);

    m_chart =
        new wxLatencyChart(m_panel, wxID_ANY, wxDefaultPosition, wxSize(-1, m_panel->FromDIP(kChartHeight)));
    m_chart->SetMinSize(wxSize(-1, m_panel->FromDIP(kChartHeight)));
    card->Add(m_chart, 0, wxEXPAND | wxALL, kBorder);

    m_report = new wxTextCtrl(m_panel, wxID_ANY, wxString(), wxDefaultPosition,
                              wxSize(-1, m_panel->FromDIP(kReportHeight)),
                              wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    m_report->SetMinSize(wxSize(-1, m_panel->FromDIP(kReportHeight)));
    m_report->SetFont(wxFont(wxFontInfo(kReportPointSize).Family(wxFONTFAMILY_TELETYPE)));
    card->Add(m_report, 0, wxEXPAND | wxALL, kBorder);

    m_panel->SetSizer(card);
    sizer->Add(m_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kBorder);
}

void ServiceStatsCard::SetDotColour(const wxColour& colour) {
    m_dot->SetForegroundColour(colour);
    m_dot->SetLabel(wxString(kDot));
    m_dot->Refresh();
}

void ServiceStatsCard::ShowStats(const ServiceStats& stats, const std::vector<ScanResult>& recent,
                                 std::int64_t now) {
    SetDotColour(probeStatusColour(stats.currentStatus));
    m_status->SetLabel(trFormat("stats.current_status", probeStatusWord(stats.currentStatus)));

    const double uptime = stats.total > 0 ? stats.available * 100.0 / stats.total : 0.0;
    m_uptime->SetLabel(trFormat("stats.uptime", uptime, stats.total));

    const wxString seen = stats.lastAvailableAt < 1 ? tr("stats.never_seen")
                                                    : statsAgeText(stats.lastAvailableAt, now) + "  (" +
                                                          statsClockText(stats.lastAvailableAt) + ")";
    m_lastSeen->SetLabel(trFormat("stats.last_seen", seen));

    if (stats.minLatencyMs < 0) {
        m_responseTime->SetLabel(tr("stats.no_latency_data"));
    } else {
        m_responseTime->SetLabel(
            trFormat("stats.response_time", stats.minLatencyMs, stats.avgLatencyMs, stats.maxLatencyMs));
    }
    m_breakdown->SetLabel(
        trFormat("stats.breakdown", stats.available, stats.timeouts, stats.refused, stats.errors));

    // The chart draws oldest first; the report lists the newest first.
    m_chart->SetData(std::vector<ScanResult>(recent.rbegin(), recent.rend()));
    m_report->ChangeValue(statsReportText(recent, kReportLines));
    m_panel->Layout();
}

void ServiceStatsCard::ShowNoData() {
    SetDotColour(kNoDataGrey);
    m_status->SetLabel(tr("stats.no_data"));
    for (wxStaticText* text : {m_uptime, m_lastSeen, m_responseTime, m_breakdown}) {
        text->SetLabel(wxString());
    }
    m_report->ChangeValue(wxString());
    m_panel->Layout();
}
