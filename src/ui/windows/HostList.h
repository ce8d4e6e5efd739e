#pragma once

#include "model/ScanResult.h"
#include "monitor/HostFilter.h"
#include "monitor/Monitor.h"
#include "monitor/NotificationText.h"
#include "monitor/SortValue.h"
#include "monitor/UptimeRefresher.h"

#include <wx/colour.h>
#include <wx/menu.h>
#include <wx/string.h>

#include <wx/event.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class AppConfig;
class DatabaseManager;
class MonitoringSession;
struct QuietState;
class TargetRegistry;
class ThemeManager;
class UptimeBook;
class wxCellView;
class wxCellViewDefaultDataSource;

// The host list of the main window: builds its columns and rows from the target registry (one
// row per target under its group heading, one cell per service), colours them by the theme and
// by the newest results, shows the uptime column, regroups after a header sort and turns each
// batch of scan results into cell texts and colours. It is a view of the monitoring state (the
// `Monitor`: newest results, alarms, outages), which it hands each batch first. The window owns the
// view and the data source; this object only fills them. Rows are known by their ids, never by
// their texts.
class HostList {
public:
    // Column indexes and what the uptime column needs.
    static constexpr int kHostColumn = 0;
    static constexpr int kAddressColumn = 1;
    static constexpr int kUptimeColumn = 2;
    static constexpr int kColumnWidth = 100;
    // The longest response time (microseconds) a column is made wide enough for when it is built.
    static constexpr std::int64_t kWidestLatency = 9'999'000;

    // `isPaused` answers whether the scheduler exists and is stopped (faded colours). The
    // monitoring state and the uptime figures are the window's (its session's); the list makes
    // its own when none are given (its uptime book then counts the store's saves).
    HostList(wxCellView* view, wxCellViewDefaultDataSource* data, std::shared_ptr<AppConfig> config,
             std::shared_ptr<ThemeManager> themes, TargetRegistry& registry,
             std::shared_ptr<DatabaseManager> database, std::function<bool()> isPaused,
             std::shared_ptr<Monitor> monitor = nullptr, std::shared_ptr<UptimeBook> uptime = nullptr);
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
    // Shows every host's uptime again, at most once a minute unless forced. The figures are kept
    // in memory (every save the store commits is counted), so this reads the database only for
    // the first figures and after the window changed in the settings. That read is done at once
    // when forced (rebuild, monitoring toggle); otherwise it runs on a thread of its own and its
    // figures are shown when it ends. A read overtaken by a newer one is never shown.
    void refreshUptime(bool force);
    // Whether the minute's uptime read is still running.
    bool readingUptime() const { return uptime_->reading(); }
    UptimeRefresher& uptimeRefresher() { return *uptime_; }
    void showUptime();
    // Orders the rows by the clicked column's values (texts case-insensitively, addresses by
    // number, uptimes by percentage, service cells by outcome and response time) and puts them back
    // under their group headings; the selected row stays selected and in view.
    void regroupAfterSort();
    // A column's key for the settings file: "host", "address", "uptime", "description" or the
    // service's (serviceColumnKey); empty out of range.
    std::string columnKey(unsigned col) const;
    // Widths (DIP) the user gave columns, by key: they replace the fitted widths of those columns
    // at every rebuild; the other columns keep fitting their texts.
    const std::map<std::string, int>& keptColumnWidths() const { return keptWidths_; }
    void setColumnWidths(std::map<std::string, int> widths);
    // The user has just set the width of a column: it is kept through later rebuilds.
    void keepColumnWidth(unsigned col);
    // The sorted column's key and direction (empty, 0 without a sort).
    std::string sortColumnKey() const;
    // Sorts by the column with that key (as a header click would); false when no column has it.
    bool restoreSort(const std::string& key, int direction);
    // Which hosts the rows show from the next rebuild on.
    void setFilter(HostFilter filter) { filter_ = std::move(filter); }
    const HostFilter& filter() const { return filter_; }
    // Selects the row of the host and scrolls it into view; false when no row shows it.
    bool selectHost(const std::string& hostname);
    // Selects the first host row (after a load); false when the list shows no host.
    bool selectFirstHost();
    // The hostname of the selected row's target, empty for none or a heading.
    std::string selectedHost() const;
    // The hostname of the first host row in view, empty for none.
    std::string topHost() const;
    // Scrolls the host's row to the top of the view (with its heading above it when it is the
    // group's first host).
    void scrollHostToTop(const std::string& hostname);

    // The session whose quiet rules (acknowledgements, mutes, maintenance windows) and flapping
    // services the rows show; none: nothing is quiet.
    void setSession(const MonitoringSession* session) { session_ = session; }
    // Writes the marks of the quiet hosts ("acknowledged", "muted, 14 min left", "maintenance"),
    // of the muted groups' headings and of the flapping services into the rows, as of now. True
    // when a text changed.
    bool showQuietMarks();
    // The group of the selected row (a heading's, or its host's); empty for none.
    std::string selectedGroup() const;
    std::string groupOfRow(int row) const;
    // Whether a failure of the host's service raises no alarm now: the host is muted or in
    // maintenance, or its outage that this service was part of is acknowledged.
    bool quietFailure(const std::string& hostname, const std::string& group,
                      const std::string& service) const;
    // Whether the host has a failing service whose failure is not quiet.
    bool hasAlarmingFailure(const Target& target) const;

    // Shows a batch of results the monitor has taken (stored as the newest of each host and
    // service, judged by the alarm rule, `report` saying how): the shown cells are rewritten.
    void showResults(const std::vector<ScanResult>& results, const BatchReport& report);

    // The host in `row` with its monitoring switched (enabled ⇄ disabled), for the window to make
    // the change through its session; nothing for a heading row or no row.
    std::optional<Target> withMonitoringToggled(int row) const;
    // Shows the host in `row` after its monitoring was switched: its name, its results, the
    // colours and the uptime.
    void showMonitoringToggled(int row);
    // The list's context menu for the selected row (-1: none).
    std::unique_ptr<wxMenu> buildContextMenu(int selectedRow) const;

    // The overall state for the icons: 1 no data, 2 all available, 3 a problem, 4 paused, 5 a
    // warning (degraded, none failing).
    int iconState() const;
    // How many services of the enabled hosts fail now, leaving out the quiet failures.
    std::size_t failingCount() const;
    // How many answer but are degraded.
    std::size_t degradedCount() const { return monitor_->board().degradedCount(); }

    // What the mouse shows over a cell: its whole text, and for a service whose server presented
    // a certificate the days it has left.
    wxString cellToolTip(unsigned row, unsigned col) const;

    // The colour faded towards the button face while paused, else unchanged.
    wxColour dimIfPaused(const wxColour& colour) const;

    // The registry index of the row's target, or -1 for a heading or a row out of range.
    int targetIndexOfRow(int row) const;
    // The row of the target with that hostname, or -1.
    int rowOfHost(const std::string& hostname) const;
    const std::vector<int>& rowTargets() const { return rowTargets_; }
    bool showUptimeColumn() const { return showUptimeColumn_; }
    bool showDescriptionColumn() const { return showDescriptionColumn_; }
    // The description column follows the address and the uptime.
    unsigned descriptionColumn() const { return showUptimeColumn_ ? 3 : 2; }
    unsigned firstServiceColumn() const {
        return 2 + (showUptimeColumn_ ? 1U : 0U) + (showDescriptionColumn_ ? 1U : 0U);
    }
    using LatestResults = ResultBoard::Results;
    const LatestResults& latestResults() const { return monitor_->board().results(); }
    const std::unordered_map<std::string, double>& hostUptime() const { return hostUptime_; }
    Monitor& monitor() { return *monitor_; }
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

    // What a column shows, for sorting it: the host, the address, the uptime, or the service of
    // serviceTitles()[service].
    struct ColumnRole {
        enum Kind { Host, Address, Uptime, Description, Service } kind = Host;
        std::size_t service = 0;
    };
    // A row's value in the sorted column, compared by rank, then number, then the cell's value.
    struct SortKey {
        int rank = 0;
        double number = 0;
        SortValue value;
    };

    // Reads the newest results into the table; the caller recounts.
    void loadLatestResults();
    // Takes every host's figure from the kept counts as of now and shows them; false, changing
    // nothing, when the counts are not of the window the settings ask for.
    bool applyUptime(std::int64_t now);
    // The uptime window the settings ask for, in seconds (0 for all time).
    std::int64_t uptimeWindow() const;
    void addColumns();
    // One pass over the results table: finds the result of each cell (the titles as
    // serviceTitles gives them).
    ResultGrid indexResults(const std::vector<std::string>& titles) const;
    void addRows(const ResultGrid& grid);
    ColumnRole roleOfColumn(int col) const;
    SortKey sortKey(int index, const ColumnRole& role, const ResultGrid& grid,
                    const std::vector<std::string>& titles) const;
    // Orders the targets (registry indexes) by the saved sort state; registry order without one.
    void sortTargets(std::vector<int>& indexes, const ResultGrid& grid) const;
    // Widens the service and uptime columns to the widest text they can show (every outcome,
    // a four-digit response time), so texts arriving later fit without moving the columns.
    void fitColumnsToTheirTexts();
    // Paints the status colours of the enabled hosts' cells that have a result (not with
    // ThemeColorsOnly).
    void colourStatusCells(const ResultGrid& grid);
    bool isHeadingRow(unsigned row) const;
    // Whether the result's cell shows the alarm colour: from the failure that alarmed to the next
    // answer, every failure of the outage does.
    bool alarmedAfter(const ScanResult& result, AlarmVerdict verdict);
    bool paused() const { return isPaused_ && isPaused_(); }
    // Column-0 text of a host row: the hostname, marked when monitoring is off.
    static wxString hostCellText(const std::string& hostname, bool enabled);
    // The mark of a quiet host's row, empty when it has none; a mute of its group shows on the
    // heading when there are headings, a mute of everything in the status bar.
    wxString quietMark(const Target& target, bool headings, std::int64_t now) const;
    // The context menu's acknowledge and mute items for the row's host (`index`, -1 for none).
    void appendQuietItems(wxMenu& menu, int selectedRow, int index) const;
    // A service cell's text: the result's, marked while the service flaps.
    wxString serviceCellText(const ScanResult& result, const wxString& text) const;
    // The colours of a failing cell whose failure is quiet: the status colour moved towards the
    // theme's row colour, so it reads as set aside in light and dark themes alike.
    wxColour quietColour(int status) const;
    // The service column titles in UTF-8 (the keys of the results), from the first service column.
    std::vector<std::string> serviceTitles() const;
    const std::vector<Target>& targets() const;
    // Adds a row and remembers its target (-1 for a group heading) under the row's id.
    void addRow(const wxArrayString& cells, int targetIndex);
    // Takes the figures of a background uptime read, unless a newer read was shown meanwhile.
    void takeUptime();

    wxCellView* view_;
    wxCellViewDefaultDataSource* data_;
    std::shared_ptr<AppConfig> config_;
    std::shared_ptr<ThemeManager> themes_;
    TargetRegistry& registry_; // the hosts the list shows, in their order
    std::shared_ptr<DatabaseManager> database_;
    std::function<bool()> isPaused_;

    std::shared_ptr<Monitor> monitor_;
    const MonitoringSession* session_ = nullptr;
    bool marksShown_ = true; // a mark may be in a row: the next pass writes every row
    HostFilter filter_;
    // The cells whose outage has raised its alarm: every failure of it shows the alarm colour
    // until the service answers again.
    std::unordered_set<OutageKey, OutageKeyHash> alarmedCells_;
    std::vector<int> rowTargets_;
    // The target of each row by the row's id (which survives sorting), -1 for a heading, and the
    // group of each heading row by its id.
    std::unordered_map<std::string, int> targetOfRowId_;
    std::unordered_map<std::string, std::string> groupOfRowId_;
    std::map<std::string, int> keptWidths_; // by column key
    int savedSortColumn_ = -1;
    int savedSortDirection_ = 0;
    bool showUptimeColumn_ = false;
    bool showDescriptionColumn_ = false;
    std::unordered_map<std::string, double> hostUptime_;
    std::int64_t lastUptimeRefresh_ = 0;
    // Every host's uptime counts, told of each save by the store; loaded by uptime_'s thread,
    // which says here whether its newest read succeeded.
    std::shared_ptr<UptimeBook> uptimeBook_;
    std::shared_ptr<std::atomic<bool>> uptimeReadLoaded_ = std::make_shared<std::atomic<bool>>(false);
    // The uptime reader's figures reach the GUI thread as a call queued here; it goes with the
    // list (after the reader thread, declared below it, has ended).
    wxEvtHandler uptimeEvents_;
    std::unique_ptr<UptimeRefresher> uptime_;
};

// The cell colour of a status: available, timeout, refused or error; invalid for other values.
wxColour statusColour(int status);
// The cell colour of a result that raised an alarm: brighter than any status.
wxColour alarmColour();
// The cell colour of an answer that crossed a threshold (degraded): an orange apart from the
// statuses, the alarm and every theme's rows.
wxColour degradedColour();
// The colour of an uptime percentage: 95 and above, 80 and above, below 80.
wxColour uptimeColour(double percent);
// `colour` moved 62 % of the way to `face` (the faded look of a paused window).
wxColour fadeTowards(const wxColour& colour, const wxColour& face);
// The time from `now` to `until` as the marks give it: whole minutes rounded up, seconds in the
// last minute.
wxString timeLeftText(std::int64_t until, std::int64_t now);
// The group order of the list: non-empty names byte-wise ascending, the empty name last.
bool groupBefore(const std::string& a, const std::string& b);
