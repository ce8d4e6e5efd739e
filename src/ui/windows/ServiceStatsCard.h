#pragma once

#include "model/Service.h"
#include "scan/ScanResult.h"
#include "store/ServiceStats.h"

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

class wxBeveledPanel;
class wxColour;
class wxLatencyChart;
class wxSizer;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

// The texts of the statistics window that do not come from the language
// files. `now` and every time are seconds since the epoch; clock times are
// local.

// "< 1 min ago", "5 min ago", "2 h ago", "1 day ago", "3 days ago" in the
// current language; "never" for time 0.
wxString statsAgeText(std::int64_t time, std::int64_t now);
// "%H:%M:%S" in local time, or "--" for time 0.
wxString statsClockText(std::int64_t time);
// The translated word of a status; any value outside the four is an error.
wxString probeStatusWord(ProbeStatus status);
// `text` padded with blanks to `width` characters (code points, not bytes,
// so that translated words with accents keep the columns straight).
wxString padToWidth(const wxString& text, std::size_t width);
// One line per result, newest first as given, for at most `maxLines` results:
// clock time, a check or cross mark, the status word padded to ten
// characters and the latency ("  12.3 ms", or "  —" without one).
wxString statsReportText(const std::vector<ScanResult>& newestFirst, std::size_t maxLines);

// The controls of one service in the statistics window: a bold title and a
// card with the status dot and texts, the latency chart and the report of the
// newest probes. The windows belong to their parent; this object only keeps
// pointers to them and fills them.
class ServiceStatsCard {
public:
    static constexpr int kReportLines = 20;
    static constexpr wchar_t kDot = L'\u25CF';

    // Builds the title and the card in `parent` and adds both to `sizer`.
    ServiceStatsCard(wxWindow* parent, wxSizer* sizer, const Service& service);

    // Shows figures of a range with probes, and the newest probes (newest
    // first); a zoom of the chart stays on its times.
    void ShowStats(const ServiceStats& stats, const std::vector<ScanResult>& recent, std::int64_t now);
    // Shows that the range has no probes; the chart keeps what it showed.
    void ShowNoData();

    const std::string& GetServiceName() const { return m_serviceName; }
    wxStaticText* GetTitle() const { return m_title; }
    wxBeveledPanel* GetPanel() const { return m_panel; }
    wxStaticText* GetDot() const { return m_dot; }
    wxStaticText* GetStatusText() const { return m_status; }
    wxStaticText* GetUptimeText() const { return m_uptime; }
    wxStaticText* GetLastSeenText() const { return m_lastSeen; }
    wxStaticText* GetResponseTimeText() const { return m_responseTime; }
    wxStaticText* GetBreakdownText() const { return m_breakdown; }
    wxStaticText* GetQualityText() const { return m_quality; }
    wxStaticText* GetCertificateText() const { return m_certificate; }
    wxLatencyChart* GetChart() const { return m_chart; }
    wxTextCtrl* GetReport() const { return m_report; }

private:
    void SetDotColour(const wxColour& colour);
    // Wide enough for a report line in any language.
    int ReportWidth() const;

    std::string m_serviceName;
    wxStaticText* m_title = nullptr;
    wxBeveledPanel* m_panel = nullptr;
    wxStaticText* m_dot = nullptr;
    wxStaticText* m_status = nullptr;
    wxStaticText* m_uptime = nullptr;
    wxStaticText* m_lastSeen = nullptr;
    wxStaticText* m_responseTime = nullptr;
    wxStaticText* m_breakdown = nullptr;
    wxStaticText* m_quality = nullptr;     // loss, jitter and degraded checks over the range
    wxStaticText* m_certificate = nullptr; // the days the server's certificate has left
    wxLatencyChart* m_chart = nullptr;
    wxTextCtrl* m_report = nullptr;
};

// "Loss: 12.5 %, jitter: 0.30 ms, degraded checks: 4" over a range; empty when the range has
// none of these figures.
wxString qualityText(const ServiceStats& stats);
// "Certificate: 80 days left (expires 3/23/27)" from the newest check that saw a certificate,
// "Certificate expired on …" after its expiry; empty when none did.
wxString certificateText(const std::vector<ScanResult>& newestFirst, std::int64_t now);
// "SSH (TCP:22)", "ICMP Ping (ICMP)": the service and where it probes.
wxString serviceTitle(const Service& service);
