/*
 * Words the check results of one service and shows them on a card with a status line, figures, a
 * chart and a report. The free functions turn times, statuses and results into text; the
 * constructor creates the controls empty, and ShowStats or ShowNoData fills them. The results are
 * expected newest first: the status line looks at the front one, certificateText searches from
 * there, and only the chart gets them reversed. A time of 0 and a negative latency, loss or jitter
 * mean that there is no value.
 */
#include "ui/windows/ServiceStatsCard.h"

#include "app/LatencyText.h"
#include "app/Translator.h"
#include "app/UserLocale.h"
#include "monitor/NotificationText.h"
#include "monitor/ResultBoard.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxLatencyChart.h"

#include <wx/datetime.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

constexpr int kBorder = 6;
constexpr int kChartHeight = 120;   // DIP
constexpr int kChartMinWidth = 200; // DIP
constexpr int kReportPointSize = 9;
constexpr std::size_t kStatusWordWidth = 10;
// The list stays narrow; a certificate's long names are cut (the CSV keeps them whole).
constexpr std::size_t kMaxDetailsShown = 48;
const wxColour kNoDataGrey(136, 136, 136);

wxFont boldFont(const wxWindow* window) {
    return window->GetFont().Bold();
}

} // namespace

// Ages are rounded down to one unit: 119 seconds give 1 minute and 7260 give 2 hours. From 86400
// up to 172799 seconds the text is the one for a single day, and 200000 seconds give 2 days. A
// time later than `now` has a negative age and reads as now.
wxString statsAgeText(std::int64_t time, std::int64_t now) {
    if (time == 0) {
        return tr("stats.never_seen");
    }
    const std::int64_t d = now - time;
    if (d < 60) {
        return tr("stats.age_now");
    }
    if (d < 3600) {
        return trFormat("stats.age_minutes", d / 60);
    }
    if (d >= std::int64_t{2} * 86400) {
        return trFormat("stats.age_days", d / 86400);
    }
    if (d >= 86400) {
        return tr("stats.age_one_day");
    }
    return trFormat("stats.age_hours", d / 3600);
}

wxString statsClockText(std::int64_t time) {
    if (time == 0) {
        return "--";
    }
    return wxDateTime(static_cast<time_t>(time)).Format("%H:%M:%S");
}

wxString probeStatusWord(ProbeStatus status) {
    // Without a default label a compiler can warn when a status is added to the enum. Error leaves
    // the switch for the last return, which also serves a value outside the enum.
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
    // A text that is already wide enough is returned whole, never cut; one of 7 characters gets 3
    // spaces for a width of 10.
    if (padded.length() < width) {
        padded.append(width - padded.length(), ' ');
    }
    return padded;
}

wxString statsReportText(const std::vector<ScanResult>& newestFirst, std::size_t maxLines) {
    wxString report;
    // Taking the smaller count keeps the loop inside the vector; with no results the report is an
    // empty string.
    const std::size_t lines = std::min(newestFirst.size(), maxLines);
    for (std::size_t i = 0; i < lines; ++i) {
        const ScanResult& r = newestFirst[i];
        // The mark follows the status alone, while the word and the extra text follow isDegraded.
        const bool available = r.status == ProbeStatus::Available;
        const bool degraded = isDegraded(r);
        report << statsClockText(r.scannedAt) << "  "
               << (available ? wxString(L"\u2713") : wxString(L"\u2717")) << ' '
               << padToWidth(degraded ? tr("probe.degraded") : probeStatusWord(r.status), kStatusWordWidth)
               << (r.latencyUs >= 0 ? "  " + wxString::FromUTF8(localLatencyText(r.latencyUs))
                                    : wxString(L"  \u2014"));
        if (degraded) {
            report << "  " << degradedText(r);
        }
        // Why it failed, or what the web server answered.
        if (!r.details.empty()) {
            // The text is converted before it is measured, so the cut counts characters and cannot
            // split a UTF-8 sequence. Details of 60 characters become the first 47 and an
            // ellipsis, 48 in all.
            wxString details = wxString::FromUTF8(r.details);
            if (details.length() > kMaxDetailsShown) {
                details = details.Left(kMaxDetailsShown - 1) + wxString(L"\u2026");
            }
            report << "  " << details;
        }
        report << '\n';
    }
    return report;
}

wxString qualityText(const ServiceStats& stats) {
    // The line is left empty only when all three figures have nothing to tell. If one has, a
    // missing loss or jitter is shown as a dash; a loss of 0 is a real value and is printed.
    if (stats.lossPercent < 0 && stats.jitterUs < 0 && stats.degraded == 0) {
        return {};
    }
    const wxString none(L"\u2014");
    const wxString loss =
        stats.lossPercent < 0 ? none : wxString::FromUTF8(UserLocale::decimal(stats.lossPercent, 1) + " %");
    const wxString jitter = stats.jitterUs < 0 ? none : wxString::FromUTF8(localLatencyText(stats.jitterUs));
    return trFormat("stats.quality", loss, jitter, static_cast<int>(stats.degraded));
}

wxString certificateText(const std::vector<ScanResult>& newestFirst, std::int64_t now) {
    // The newest result that carries an expiry date is used, which need not be the newest result.
    // If the last check brought no certificate but the one before did, that date is still shown.
    const auto seen = std::find_if(newestFirst.begin(), newestFirst.end(),
                                   [](const ScanResult& r) { return r.certificateNotAfter > 0; });
    if (seen == newestFirst.end()) {
        return {};
    }
    const wxString day = wxDateTime(static_cast<time_t>(seen->certificateNotAfter)).FormatDate();
    const long long days = certificateDaysLeft(seen->certificateNotAfter, now);
    if (days < 0) {
        return trFormat("stats.certificate_expired", day);
    }
    return trPlural("stats.certificate_days", days, days, day);
}

wxString serviceTitle(const Service& service) {
    wxString title =
        wxString::FromUTF8(service.name) + " (" + wxString::FromUTF8(protocolToString(service.protocol));
    // ICMP has no ports, so its title ends after the protocol; a service named web on port 443
    // ends in ":443)".
    if (service.protocol != Protocol::ICMP) {
        title << ':' << static_cast<unsigned>(service.port);
    }
    return title + ")";
}

// The title and the panel become children of `parent` and are placed in the caller's sizer.
// wxWidgets destroys them with that parent, so the pointers kept here are good only as long as it
// lives.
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

    // The loop goes over the addresses of the members, so each new control is stored in its field.
    // The order of the list is the order on the card, and ShowNoData names the same six to blank
    // them.
    for (wxStaticText** text :
         {&m_uptime, &m_lastSeen, &m_responseTime, &m_breakdown, &m_quality, &m_certificate}) {
        *text = new wxStaticText(m_panel, wxID_ANY, wxString());
        card->Add(*text, 0, wxLEFT | wxTOP, kBorder);
    }

    auto* heading = new wxStaticText(m_panel, wxID_ANY, tr("stats.recent_checks"));
    heading->SetFont(boldFont(m_panel));
    card->Add(heading, 0, wxLEFT | wxTOP, kBorder);

    // The chart takes the width the list of the newest probes leaves, side
    // by side, so that a card stays low enough for two to show at once.
    auto* recentRow = new wxBoxSizer(wxHORIZONTAL);
    const int height = m_panel->FromDIP(kChartHeight);
    m_chart = new wxLatencyChart(m_panel, wxID_ANY, wxDefaultPosition, wxSize(-1, height));
    m_chart->SetMinSize(wxSize(m_panel->FromDIP(kChartMinWidth), height));
    recentRow->Add(m_chart, 1, wxEXPAND | wxRIGHT, kBorder);

    m_report = new wxTextCtrl(m_panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    // The font has to be set before ReportWidth is called, because the width is measured with it.
    m_report->SetFont(wxFont(wxFontInfo(kReportPointSize).Family(wxFONTFAMILY_TELETYPE)));
    m_report->SetMinSize(wxSize(ReportWidth(), height));
    recentRow->Add(m_report, 0, wxEXPAND);
    card->Add(recentRow, 0, wxEXPAND | wxALL, kBorder);

    m_panel->SetSizer(card);
    sizer->Add(m_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kBorder);
}

int ServiceStatsCard::ReportWidth() const {
    // A line with the longest status word and a six-digit latency, in the
    // report's own font, beside a vertical scroll bar.
    std::size_t longestWord = kStatusWordWidth;
    for (ProbeStatus status :
         {ProbeStatus::Available, ProbeStatus::Timeout, ProbeStatus::Refused, ProbeStatus::Error}) {
        longestWord = std::max(longestWord, probeStatusWord(status).length());
    }
    longestWord = std::max(longestWord, tr("probe.degraded").length());
    ScanResult sample;
    // A time other than 0 makes the sample line hold a full clock time instead of the short "--".
    // The latency stands for 99,999 ms.
    sample.scannedAt = 1;
    sample.latencyUs = 99'999'000;
    wxString line = statsReportText({sample}, 1);
    // Trim takes off the line break that statsReportText puts after each line, so that it is not
    // counted.
    line.Trim();
    // The sample's status word is already padded to kStatusWordWidth, so only the excess is added:
    // 3 characters for a longest word of 13. longestWord starts at that width, which keeps this
    // unsigned subtraction from wrapping round.
    line.append(longestWord - kStatusWordWidth, '0');
    int width = 0;
    int height = 0;
    const wxFont font = m_report->GetFont();
    // In a fixed-pitch font only the number of characters matters, so a row of zeros of the same
    // length is measured. Details are not part of the sample; a longer line is reached by
    // scrolling sideways.
    m_report->GetTextExtent(wxString(line.length(), '0'), &width, &height, nullptr, nullptr, &font);
    return width + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_report) + m_report->FromDIP(16);
}

void ServiceStatsCard::SetDotColour(const wxColour& colour) {
    m_dot->SetForegroundColour(colour);
    m_dot->SetLabel(wxString(kDot));
    m_dot->Refresh();
}

void ServiceStatsCard::ShowStats(const ServiceStats& stats, const std::vector<ScanResult>& recent,
                                 std::int64_t now) {
    // The newest check tells whether the service answers degraded now.
    if (!recent.empty() && isDegraded(recent.front())) {
        SetDotColour(degradedPointColour());
        m_status->SetLabel(trFormat("stats.current_status",
                                    tr("probe.degraded") + " (" + degradedText(recent.front()) + ")"));
    } else {
        SetDotColour(probeStatusColour(stats.currentStatus));
        m_status->SetLabel(trFormat("stats.current_status", probeStatusWord(stats.currentStatus)));
    }

    // No checks at all give 0 instead of a division by zero. The factor 100.0 makes the sum a
    // floating-point one: 45 of 60 gives 75.
    const double uptime = stats.total > 0 ? stats.available * 100.0 / stats.total : 0.0;
    m_uptime->SetLabel(trFormat("stats.uptime", uptime, stats.total));

    const wxString seen = stats.lastAvailableAt < 1 ? tr("stats.never_seen")
                                                    : statsAgeText(stats.lastAvailableAt, now) + "  (" +
                                                          statsClockText(stats.lastAvailableAt) + ")";
    m_lastSeen->SetLabel(trFormat("stats.last_seen", seen));

    // A negative minimum stands for no measured latency at all, so the average and the maximum are
    // not used then.
    if (stats.minLatencyUs < 0) {
        m_responseTime->SetLabel(tr("stats.no_latency_data"));
    } else {
        m_responseTime->SetLabel(trFormat("stats.response_time", localLatencyText(stats.minLatencyUs),
                                          localLatencyText(stats.avgLatencyUs),
                                          localLatencyText(stats.maxLatencyUs)));
    }
    m_breakdown->SetLabel(
        trFormat("stats.breakdown", stats.available, stats.timeouts, stats.refused, stats.errors));
    m_quality->SetLabel(qualityText(stats));
    m_certificate->SetLabel(certificateText(recent, now));

    // The chart draws oldest first (keeping a zoom on its times); the report
    // lists the newest first.
    m_chart->UpdateData(std::vector<ScanResult>(recent.rbegin(), recent.rend()));
    // ChangeValue sets the text without sending a text event.
    m_report->ChangeValue(statsReportText(recent, kReportLines));
    // The new labels can differ in size from the old ones, so the card is laid out again once all
    // of them are set.
    m_panel->Layout();
}

void ServiceStatsCard::ShowNoData() {
    SetDotColour(kNoDataGrey);
    m_status->SetLabel(tr("stats.no_data"));
    // The labels are emptied rather than hidden, so the next ShowStats only has to set their texts
    // again.
    for (wxStaticText* text : {m_uptime, m_lastSeen, m_responseTime, m_breakdown, m_quality, m_certificate}) {
        text->SetLabel(wxString());
    }
    m_report->ChangeValue(wxString());
    m_panel->Layout();
}
