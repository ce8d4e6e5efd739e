#pragma once

#include "model/Target.h"
#include "scan/ScanResult.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DatabaseManager;
class ServiceStatsCard;
class ThemeManager;
class wxChoice;
class wxGradientButton;
class wxScrolledWindow;
class wxStaticText;

// A modeless frame with the statistics of one host: per service its current
// status, uptime, last time seen answering, response times and outcome counts
// over the chosen time range, a latency chart and a list of the newest probes.
// It reads the store when it opens, whenever the range changes and whenever
// new results of its host have been stored (it looks every few seconds), and
// Export… writes the results of the range to a CSV file. It works on its own
// copy of the target: later edits, or the deletion of the host, never reach
// it, and it never touches the target registry. Escape closes it; it deletes
// itself when closed.
class HostStatisticsWindow : public wxFrame {
public:
    // The time-range choice: last hour, last 24 hours, last 7 days, all.
    enum Range { RANGE_HOUR = 0, RANGE_DAY = 1, RANGE_WEEK = 2, RANGE_ALL = 3 };
    // Seconds since the epoch, now.
    using Clock = std::function<std::int64_t()>;

    // `clock` defaults to the system clock.
    HostStatisticsWindow(wxWindow* parent, const Target& target, std::shared_ptr<DatabaseManager> database,
                         std::shared_ptr<ThemeManager> themes, Clock clock = {});
    ~HostStatisticsWindow() override;

    // How often the window looks for new results, and how often it reloads
    // anyway (the ages in its texts move on).
    static constexpr int kRefreshMillis = 5000;
    static constexpr std::int64_t kReloadSeconds = 60;

    // Reads the selected range from the store into every card.
    void Reload();
    // Reloads when a service has a result newer than its card shows, or when
    // the last reload is a minute old; what the refresh timer calls.
    void RefreshIfNew();
    // The results of the selected range, every service, oldest first.
    std::vector<ScanResult> ResultsOfRange() const;
    // Writes ResultsOfRange() as CSV to `path`; false when it cannot.
    bool ExportTo(const wxString& path) const;
    // Asks for a file and exports to it, with a message when that fails.
    void Export();

    // The first second of `range` at `now`; 0 for all history.
    static std::int64_t RangeStart(int range, std::int64_t now);

    const Target& GetTarget() const { return m_target; }
    const std::vector<std::unique_ptr<ServiceStatsCard>>& GetCards() const { return m_cards; }
    wxChoice* GetRangeChoice() const { return m_range; }
    wxStaticText* GetHostLabel() const { return m_hostLabel; }
    wxStaticText* GetAddressLabel() const { return m_addressLabel; }
    wxStaticText* GetDescriptionLabel() const { return m_descriptionLabel; }
    wxScrolledWindow* GetScrollArea() const { return m_scroll; }
    wxGradientButton* GetCloseButton() const { return m_close; }
    wxGradientButton* GetExportButton() const { return m_export; }
    const wxTimer& GetRefreshTimer() const { return m_refreshTimer; }

private:
    void BuildLayout();
    // A size that shows the host box and the first two cards whole.
    void SizeToContent();
    wxSizer* BuildHostBox(wxWindow* parent);
    wxSizer* BuildBottomBar(wxWindow* parent);

    Target m_target;
    std::shared_ptr<DatabaseManager> m_database;
    std::shared_ptr<ThemeManager> m_themes;
    Clock m_clock;

    wxStaticText* m_hostLabel = nullptr;
    wxStaticText* m_addressLabel = nullptr;
    wxStaticText* m_descriptionLabel = nullptr;
    wxScrolledWindow* m_scroll = nullptr;
    wxChoice* m_range = nullptr;
    wxGradientButton* m_export = nullptr;
    wxGradientButton* m_close = nullptr;
    std::vector<std::unique_ptr<ServiceStatsCard>> m_cards;
    wxTimer m_refreshTimer;
    std::int64_t m_reloadedAt = 0;
};

// The results as CSV (RFC 4180): a header line "timestamp,service,status,
// latency_ms,details,loss_percent,jitter_ms,degraded,http_status,
// certificate_expires", then one line per result: the local time in ISO 8601
// with its offset from UTC, the service name (quoted when it needs to be), the
// status in English ("Available", "Timeout", "Refused", "Error"), the latency
// in milliseconds with the digits the window shows ("0.04", "12.3", "123"),
// the failure's reason, the ICMP loss and jitter, why the answer was degraded
// ("loss 33 %"), the HTTP status and the certificate's end in ISO 8601; a
// figure the result lacks is empty. Lines end in CR LF.
std::string resultsCsv(const std::vector<ScanResult>& results);
