#pragma once

#include "scan/ScanResult.h"
#include "ui/windows/AlarmTracker.h"

#include <wx/colour.h>
#include <wx/menu.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class AppConfig;
class DatabaseManager;
class ThemeManager;
class wxCellView;
class wxCellViewDefaultDataSource;

// The host list of the main window: builds its columns and rows from the target registry (one
// row per target under its group heading, one cell per service), colours them by the theme and
// by the newest results, shows the uptime column, regroups after a header sort and turns each
// batch of scan results into cell texts, colours and the outages that need an alarm. The window
// owns the view and the data source; this object only fills them.
class HostList {
public:
    // Column indexes and what the uptime column needs.
    static constexpr int kHostColumn = 0;
    static constexpr int kAddressColumn = 1;
    static constexpr int kUptimeColumn = 2;
    static constexpr int kColumnWidth = 100;

    // `isPaused` answers whether the scheduler exists and is stopped (faded colours).
    HostList(wxCellView* view, wxCellViewDefaultDataSource* data, std::shared_ptr<AppConfig> config,
             std::shared_ptr<ThemeManager> themes, std::shared_ptr<DatabaseManager> database,
             std::function<bool()> isPaused);
    // Waits for an uptime read that is still running.
    ~HostList();
    HostList(const HostList&) = delete;
    HostList& operator=(const HostList&) = delete;

    // Remembers the data source's sort state for the next rebuild.
    void saveSortState();
    // Builds columns and rows again; with `reload` the newest results and the uptimes are read
    // from the database first.
    void rebuild(bool reload);
    void applyThemeColours();
    void applyStatusColours();
    void applyFonts();
    // Reads every host's uptime again, at most once a minute unless forced. A forced read
    // (rebuild, monitoring toggle) is done at once; the minute's read runs on a thread of its
    // own and its figures are shown when it ends, so a long history never stalls the window.
    void refreshUptime(bool force);
    // Whether the minute's uptime read is still running.
    bool readingUptime() const { return uptimeReading_; }
    void showUptime();
    // Puts the rows back under their group headings after a header click sorted them.
    void regroupAfterSort();

    // Takes a batch of results: stores each as the newest of its host and service, rewrites the
    // shown cells and evaluates the alarm rule. Returns the outages that raise an alarm.
    // `now` is in seconds.
    std::vector<OutageKey> applyResults(const std::vector<ScanResult>& results, std::int64_t now);

    // Enables or disables monitoring of the host in `row` (no effect on a heading row). True when
    // a target changed.
    bool toggleMonitoring(int row);
    // The list's context menu for the selected row (-1: none).
    std::unique_ptr<wxMenu> buildContextMenu(int selectedRow) const;

    // The overall state for the icons: 1 no data, 2 all available, 3 a problem, 4 paused.
    int iconState() const;

    // The colour faded towards the button face while paused, else unchanged.
    wxColour dimIfPaused(const wxColour& colour) const;

    // The registry index of the row's target, or -1 for a heading or a row out of range.
    int targetIndexOfRow(int row) const;
    const std::vector<int>& rowTargets() const { return rowTargets_; }
    bool showUptimeColumn() const { return showUptimeColumn_; }
    unsigned firstServiceColumn() const { return showUptimeColumn_ ? 3 : 2; }
    using LatestResults = std::unordered_map<OutageKey, ScanResult, OutageKeyHash>;
    const LatestResults& latestResults() const { return latestResults_; }
    const std::unordered_map<std::string, double>& hostUptime() const { return hostUptime_; }
    AlarmTracker& alarms() { return alarms_; }
    int savedSortColumn() const { return savedSortColumn_; }
    int savedSortDirection() const { return savedSortDirection_; }

private:
    // The newest result of each target's service cells: `cells[index * titles + t]` for the
    // target at registry index `index` and the t-th service title; nullptr where the target has
    // no such service or no result is known.
    struct ResultGrid {
        std::size_t titles = 0;
        std::vector<const ScanResult*> cells;
        const ScanResult* at(std::size_t index, std::size_t title) const {
            return cells[index * titles + title];
        }
    };

    // Reads the newest results into the table; the caller recounts.
    void loadLatestResults();
    // Keeps the figures of a read for every host and shows them.
    void applyUptime(const std::map<std::string, double>& all);
    void addColumns();
    // One pass over the results table: finds the result of each cell (the titles as
    // serviceTitles gives them) and, with `recount`, counts the known and the failed results of
    // the enabled hosts' services again.
    ResultGrid indexResults(const std::vector<std::string>& titles, bool recount);
    void addRows(const ResultGrid& grid);
    // Paints the status colours of the enabled hosts' cells that have a result (not with
    // ThemeColorsOnly).
    void colourStatusCells(const ResultGrid& grid);
    bool isHeadingRow(unsigned row) const;
    bool paused() const { return isPaused_ && isPaused_(); }
    // Column-0 text of a host row: the hostname, marked when monitoring is off.
    static wxString hostCellText(const std::string& hostname, bool enabled);
    // The service column titles in UTF-8 (the keys of the results), from the first service column.
    std::vector<std::string> serviceTitles() const;
    // Counts the known and the failed results of the enabled hosts' services again.
    void recountResults();
    // Stores a result as the newest of its key, keeping the counts.
    void storeResult(const ScanResult& result);
    // Whether the key's result decides the icon state: an enabled target of that hostname has
    // a service of that name.
    bool isCounted(const std::string& hostname, const std::string& serviceName) const;

    wxCellView* view_;
    wxCellViewDefaultDataSource* data_;
    std::shared_ptr<AppConfig> config_;
    std::shared_ptr<ThemeManager> themes_;
    std::shared_ptr<DatabaseManager> database_;
    std::function<bool()> isPaused_;

    std::vector<int> rowTargets_;
    int savedSortColumn_ = -1;
    int savedSortDirection_ = 0;
    bool showUptimeColumn_ = false;
    std::unordered_map<std::string, double> hostUptime_;
    std::int64_t lastUptimeRefresh_ = 0;
    std::thread uptimeReader_;
    std::atomic<bool> uptimeReading_{false};
    // Expires with the list, so a read's figures that arrive later are dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    LatestResults latestResults_;
    AlarmTracker alarms_;
    // The registry indexes of the enabled targets by hostname (whose services' results decide the
    // icon state), and how many of those results are known and not available: the state is then
    // read without a search.
    std::unordered_map<std::string, std::vector<std::size_t>> enabledByHost_;
    std::size_t knownCount_ = 0;
    std::size_t failedCount_ = 0;
};

// The cell text of a result: its status (with the latency when available) and its details in
// brackets.
wxString statusText(const ScanResult& result);
// The cell colour of a status: available, timeout, refused or error; invalid for other values.
wxColour statusColour(int status);
// The colour of an uptime percentage: 95 and above, 80 and above, below 80.
wxColour uptimeColour(double percent);
// `colour` moved 62 % of the way to `face` (the faded look of a paused window).
wxColour fadeTowards(const wxColour& colour, const wxColour& face);
// The group order of the list: non-empty names byte-wise ascending, the empty name last.
bool groupBefore(const std::string& a, const std::string& b);
