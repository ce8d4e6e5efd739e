/*
 * Turns the registry's hosts, their latest probe results, their uptimes and the quiet rules into
 * the texts, colours, fonts and order of a cell view's rows. rebuild() makes columns and rows anew
 * and fills rowTargets_, which gives each row's target index, negative for a group heading; the
 * other methods find their host through it. Between rebuilds showResults(), showUptime() and
 * showQuietMarks() write into the existing cells. Theme colours are painted before status and
 * uptime colours, since they cover every cell. Uptimes may be read on another thread, but are
 * taken and shown on the GUI thread.
 */
#include "ui/windows/HostList.h"

#include "app/AppConfig.h"
#include "app/Clock.h"
#include "app/LatencyText.h"
#include "app/Translator.h"
#include "app/UserLocale.h"
#include "model/TextCheck.h"
#include "scan/TargetRegistry.h"
#include "session/MonitoringSession.h"
#include "session/UptimeBook.h"
#include "store/DatabaseManager.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/themes/Theme.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/MainMenuBar.h"

#include <wx/settings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int kMenuEditHost = 1004;
constexpr int kMenuDeleteHost = 1005;
constexpr int kMenuViewStatistics = 1016;
constexpr int kMenuToggleMonitoring = 1017;
constexpr int kMenuCopyAddress = 1090;
// The quiet commands, as the main window numbers them.
constexpr int kMenuAcknowledge = 1200;
constexpr int kMenuUnacknowledge = 1201;
// The first argument of MainMenuBar::buildMuteMenu, telling the host's submenu from the group's.
constexpr int kMuteHost = 0;
constexpr int kMuteGroup = 1;
// Between a row's text and its mark.
const wxString kMarkSeparator = wxString::FromUTF8(" — ");
constexpr double kFade = 0.62;
constexpr double kLargeTextScale = 1.2;
// The least time between two unforced uptime refreshes; refreshUptime() ignores calls that come
// sooner.
constexpr std::int64_t kUptimeRefreshSeconds = 60;

bool hasService(const Target& target, const std::string& name) {
    return std::any_of(target.services.begin(), target.services.end(),
                       [&](const Service& s) { return s.name == name; });
}

// dimIfPaused for a pass over many cells: the pause state and the button face are read once.
class Dimmer {
public:
    // The face colour is left invalid when not paused; operator() tests the pause state before it
    // looks at it.
    explicit Dimmer(bool paused) : paused_(paused) {
        if (paused_) {
            face_ = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        }
    }
    // An invalid colour is returned as it came, so callers can still test the result with IsOk().
    wxColour operator()(const wxColour& colour) const {
        return paused_ && colour.IsOk() && face_.IsOk() ? fadeTowards(colour, face_) : colour;
    }

private:
    bool paused_;
    wxColour face_;
};

// A cell's background and the text colour that goes with it.
struct CellColours {
    wxColour background;
    wxColour text;
};

// The colours of a pass: by status (available, timeout, refused, error), then degraded.
constexpr std::size_t kDegradedColours = 4;
using PassColours = std::array<CellColours, 5>;

// The status colours of a pass and the degraded one, faded while paused, with their contrasting
// texts: thousands of cells share these five.
PassColours statusCellColours(const Dimmer& dim) {
    PassColours colours;
    for (int status = 0; status < 4; ++status) {
        const wxColour background = dim(statusColour(status));
        colours[static_cast<std::size_t>(status)] = {background, contrastText(background)};
    }
    const wxColour degraded = dim(degradedColour());
    colours[kDegradedColours] = {degraded, contrastText(degraded)};
    return colours;
}

// Which of a pass's colours a result's cell takes: its status's, or the degraded one.
std::size_t colourIndex(const ScanResult& result) {
    // Degraded is tested first, since such a result would otherwise take the colour of its plain
    // status.
    return isDegraded(result) ? kDegradedColours : static_cast<std::size_t>(result.status);
}

// The colour band of an uptime percentage, as a status: 0 for 95 and above, 1 for 80 and above,
// 2 below 80.
int uptimeBand(double percent) {
    // The exact figure is compared, not the rounded text: 94.97 falls into band 1.
    if (percent >= 95.0) {
        return 0;
    }
    return percent >= 80.0 ? 1 : 2;
}

// The uptime text, "99.5%" with the decimal mark of the user's locale.
wxString uptimeText(double percent) {
    return wxString::FromUTF8(UserLocale::decimal(percent, 1) + "%");
}

// The cell texts of results without details, each worked out once per pass: the thousands of
// cells of a large list share a few dozen texts (one per status, and per latency when available).
class StatusTexts {
public:
    // `warnLatencyMs`: the service's latency warning, for the reason of a slow answer.
    const wxString& operator()(const ScanResult& result, std::int32_t warnLatencyMs = 0) {
        // These texts depend on more than status and latency, so they bypass the map. The
        // reference returned is to one shared member that the next such call overwrites: use or
        // copy the text before calling again.
        if (!result.details.empty() || isDegraded(result)) {
            withDetails_ = statusText(result, warnLatencyMs);
            return withDetails_;
        }
        // Keyed by the figure as shown, so latencies that read the same share one text.
        const std::int64_t latency = result.status == ProbeStatus::Available && result.latencyUs >= 0
                                         ? std::llround(latencyMilliseconds(result.latencyUs) * 100.0)
                                         : -1;
        // A std::map keeps its elements in place, so a reference returned earlier stays good while
        // further texts are added.
        const auto [it, inserted] = texts_.try_emplace({static_cast<int>(result.status), latency});
        if (inserted) {
            it->second = statusText(result);
        }
        return it->second;
    }

private:
    std::map<std::pair<int, std::int64_t>, wxString> texts_;
    wxString withDetails_;
};

// Changes of many cells notify the view once at the end instead of once per cell: the data
// source is detached meanwhile and attached again (which refreshes scroll bars and paint).
class BatchUpdate {
public:
    // Batches may be nested. An inner one finds the source already detached, leaves attached_
    // false and does nothing, so only the outermost attaches it again. That lets rebuild() call
    // methods that open a batch of their own.
    BatchUpdate(wxCellView* view, wxCellViewDefaultDataSource* data) : view_(view), data_(data) {
        attached_ = data_->GetView() == view_ && view_ != nullptr;
        if (attached_) {
            data_->SetView(nullptr);
        }
    }
    ~BatchUpdate() {
        if (attached_) {
            view_->SetDataSource(data_);
        }
    }
    // A copy would attach the source a second time, perhaps in the middle of another batch.
    BatchUpdate(const BatchUpdate&) = delete;
    BatchUpdate& operator=(const BatchUpdate&) = delete;

private:
    wxCellView* view_;
    wxCellViewDefaultDataSource* data_;
    bool attached_ = false;
};

// "muted, 14 min left", or "muted" until unmuted.
wxString muteMark(std::int64_t until, std::int64_t now) {
    // An end of zero or less stands for a mute without an end; any other value is a time in
    // seconds, compared with `now`.
    return until <= 0 ? tr("main.mark_muted_forever") : trFormat("main.mark_muted", timeLeftText(until, now));
}

} // namespace

// Refused (2) and error (3) share one colour. Any other number gives an invalid colour, which
// callers must test with IsOk() before they paint with it.
wxColour statusColour(int status) {
    switch (status) {
    case 0:
        return {160, 230, 160};
    case 1:
        return {255, 235, 140};
    case 2:
    case 3:
        return {255, 170, 170};
    default:
        return {};
    }
}

wxColour alarmColour() {
    return {255, 50, 50};
}

wxColour degradedColour() {
    return {255, 150, 50};
}

wxColour uptimeColour(double percent) {
    return statusColour(uptimeBand(percent));
}

// Moves each channel kFade of the way from the colour to the face and cuts off the fraction: 160
// towards 240 is 160 + 80 * 0.62 = 209.6, so 209. The result is always opaque. Both colours must
// be valid, which Dimmer checks before it calls.
wxColour fadeTowards(const wxColour& colour, const wxColour& face) {
    const auto channel = [](int c, int f) { return static_cast<unsigned char>(c + (f - c) * kFade); };
    return {channel(colour.Red(), face.Red()), channel(colour.Green(), face.Green()),
            channel(colour.Blue(), face.Blue()), 255};
}

// Named groups in byte order, then the hosts without a group. Two empty names compare as equal
// (false both ways), which std::map needs from its comparator; if either call gave true, the
// ungrouped hosts could not be found as one key.
bool groupBefore(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return !a.empty() && b.empty();
    }
    return a < b;
}

// The monitor and the uptime book may be null, in which case the list makes its own. That way
// monitor_ and uptimeBook_ can be used without a test everywhere else, unlike database_ and
// session_, which may be missing and are checked before use.
HostList::HostList(wxCellView* view, wxCellViewDefaultDataSource* data, std::shared_ptr<AppConfig> config,
                   std::shared_ptr<ThemeManager> themes, TargetRegistry& registry,
                   std::shared_ptr<DatabaseManager> database, std::function<bool()> isPaused,
                   std::shared_ptr<Monitor> monitor, std::shared_ptr<UptimeBook> uptime)
    : view_(view), data_(data), config_(std::move(config)), themes_(std::move(themes)), registry_(registry),
      database_(std::move(database)), isPaused_(std::move(isPaused)),
      monitor_(monitor ? std::move(monitor) : std::make_shared<Monitor>()),
      uptimeBook_(uptime ? std::move(uptime) : std::make_shared<UptimeBook>(database_)) {
    if (view_ != nullptr) {
        // The callback holds `this`, so the destructor takes it away from the view, which may
        // outlive the list.
        view_->SetCellToolTipSource([this](unsigned row, unsigned col) { return cellToolTip(row, col); });
    }
    // Runs on either thread: reads the counts of the window (passed as the refresher's
    // "since") into the book; the figures are taken from there, not from the refresher.
    auto reader = [book = uptimeBook_, loaded = uptimeReadLoaded_](std::int64_t window) {
        *loaded = book->load(window, std::time(nullptr));
        return UptimeRefresher::Figures();
    };
    // Runs on the reader thread: it only queues the taking of the figures for the GUI thread.
    auto wake = [this] { uptimeEvents_.CallAfter([this] { takeUptime(); }); };
    uptime_ = std::make_unique<UptimeRefresher>(std::move(reader), std::move(wake));
}

const std::vector<Target>& HostList::targets() const {
    return registry_.targets();
}

HostList::~HostList() {
    if (view_ != nullptr) {
        view_->SetCellToolTipSource({});
    }
    // Reset by hand while the other members still exist, because its wake callback uses `this` and
    // uptimeEvents_.
    uptime_.reset();
}

// sortTargets() goes by this saved pair and not by the data source, so the order survives a
// rebuild, which removes every row and column and fills new ones.
void HostList::saveSortState() {
    savedSortColumn_ = data_->GetSortColumn();
    savedSortDirection_ = data_->GetSortDirection();
}

wxColour HostList::dimIfPaused(const wxColour& colour) const {
    return Dimmer(paused())(colour);
}

// Gives -1 for a row outside the list, for a heading, and for an index past the registry's present
// end, which can occur when hosts were removed and the rows not yet rebuilt. Callers can use any
// other result as an index into targets() without a further check.
int HostList::targetIndexOfRow(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rowTargets_.size()) {
        return -1;
    }
    const int index = rowTargets_[static_cast<std::size_t>(row)];
    return index >= 0 && static_cast<std::size_t>(index) < targets().size() ? index : -1;
}

// The topmost row wins when a hostname is listed more than once. A host hidden by the filter has
// no row and gives -1.
int HostList::rowOfHost(const std::string& hostname) const {
    const auto& all = targets();
    for (std::size_t row = 0; row < rowTargets_.size(); ++row) {
        const int index = rowTargets_[row];
        if (index >= 0 && static_cast<std::size_t>(index) < all.size() &&
            all[static_cast<std::size_t>(index)].hostname == hostname) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

// Keeps the two maps in step with the data source: rowTargets_ by position, for quick lookups, and
// targetOfRowId_ by row id, from which regroupAfterSort() restores the positions once the rows
// have moved. Every row must be added through here, or the positions drift apart. A targetIndex of
// -1 makes a heading.
void HostList::addRow(const wxArrayString& cells, int targetIndex) {
    data_->AddRowUnmeasured(cells); // applyFonts measures every row
    const std::string id = data_->GetRowId(data_->GetRowCount() - 1).utf8_string();
    targetOfRowId_[id] = targetIndex;
    rowTargets_.push_back(targetIndex);
}

// Also false for a row past the end, so a false answer does not prove that the row shows a host;
// targetIndexOfRow() tells that.
bool HostList::isHeadingRow(unsigned row) const {
    return row < rowTargets_.size() && rowTargets_[row] < 0;
}

// Without a database the board is loaded with nothing, which clears it. Loading may invalidate
// pointers held in a ResultGrid, so grids are built after it.
void HostList::loadLatestResults() {
    monitor_->board().load(database_ ? database_->loadLatestScanResults() : std::vector<ScanResult>());
}

// Both flags are taken from the configuration here and kept, rather than asked for on each use. A
// changed setting then cannot shift the column numbers under rows that still have the old columns;
// it takes effect with the next rebuild.
void HostList::addColumns() {
    showUptimeColumn_ = config_->uptimeMode() != 0;
    showDescriptionColumn_ = config_->showDescription();
    // This order is what roleOfColumn() reads back: host, address, then uptime and description if
    // shown, then the services. With both optional columns shown the first service is column 4,
    // with neither it is column 2.
    std::vector<wxString> titles{tr("main.col_host_name"), tr("main.col_ip_address")};
    if (showUptimeColumn_) {
        titles.push_back(tr("main.col_uptime"));
    }
    if (showDescriptionColumn_) {
        titles.push_back(tr("main.col_description"));
    }
    // Service columns follow the catalogue's order, so they stand in the same place on every run
    // whatever order the hosts list their services in; a name only a host knows comes after them.
    std::vector<const std::string*> names;
    // Compares by name alone, so services of one name share a column. The list holds pointers into
    // the registry, which is not changed while this method runs.
    const auto addName = [&](const std::string& name) {
        if (std::none_of(names.begin(), names.end(), [&](const std::string* n) { return *n == name; })) {
            names.push_back(&name);
            titles.push_back(wxString::FromUTF8(name));
        }
    };
    std::unordered_set<std::string_view> used;
    for (const Target& target : targets()) {
        for (const Service& service : target.services) {
            used.insert(service.name);
        }
    }
    const std::vector<Service>& catalogue = registry_.services();
    // A catalogue service that no host uses gets no column. Names are taken over all targets,
    // hidden ones included, so a filter does not change the columns.
    for (const Service& service : catalogue) {
        if (used.count(service.name) != 0) {
            addName(service.name);
        }
    }
    for (const Target& target : targets()) {
        for (const Service& service : target.services) {
            addName(service.name);
        }
    }
    // Old columns go only now, after the titles are complete. rebuild() has deleted the rows
    // before it calls this method, so no cells are left to keep in line with the new columns.
    while (data_->GetColumnCount() > 0) {
        data_->RemoveColumn(data_->GetColumnCount() - 1);
    }
    // Every column sorts; the list orders the rows itself by the column's values.
    for (std::size_t c = 0; c < titles.size(); ++c) {
        const bool textColumn = c < 2 || (showDescriptionColumn_ && c == descriptionColumn());
        data_->AddColumn(wxColumn(titles[c], kColumnWidth, textColumn ? AlignLeft : AlignRight, true));
    }
}

wxString HostList::hostCellText(const std::string& hostname, bool enabled) {
    wxString text = wxString::FromUTF8(displayableText(hostname));
    if (!enabled) {
        text << " " << tr("target.monitoring_disabled");
    }
    return text;
}

// Read back from the columns on screen, so that position t here, in a ResultGrid and in column
// firstServiceColumn() + t all mean the same service.
std::vector<std::string> HostList::serviceTitles() const {
    std::vector<std::string> titles;
    for (unsigned col = firstServiceColumn(); col < data_->GetColumnCount(); ++col) {
        titles.push_back(data_->GetColumnTitle(col).utf8_string());
    }
    return titles;
}

// Gives a table with one cell for each target and title, stored target by target: with 3 titles,
// target 1 and title 2 are at 1 * 3 + 2 = 5. A cell points into the board, or is null without a
// result, so the grid is only good until the board or the targets change. Build it, use it and let
// it go within one pass.
HostList::ResultGrid HostList::indexResults(const std::vector<std::string>& titles) const {
    const auto& all = targets();
    ResultGrid grid;
    grid.titles = titles.size();
    grid.cells.assign(all.size() * titles.size(), nullptr);
    if (titles.empty()) {
        return grid;
    }
    // The targets of a hostname: the first index, then a chain through the others of that name.
    constexpr std::size_t kEnd = static_cast<std::size_t>(-1);
    std::unordered_map<std::string_view, std::size_t> firstOf;
    firstOf.reserve(all.size());
    std::vector<std::size_t> next(all.size(), kEnd);
    // Walks backwards so that each chain runs upwards from the lowest index. With targets 0 and 2
    // of one name, 2 is entered first; then 0 gets next[0] = 2 and becomes the start, giving 0, 2,
    // end.
    for (std::size_t i = all.size(); i-- > 0;) {
        const auto [it, inserted] = firstOf.try_emplace(all[i].hostname, i);
        if (!inserted) {
            next[i] = it->second;
            it->second = i;
        }
    }
    // Each result is looked at once: a lookup of its hostname costs less than one of every cell's
    // host and service.
    for (const auto& [key, result] : monitor_->board().results()) {
        // The board can hold results of hosts that are no longer listed, and below, of services
        // without a column; neither has a cell.
        const auto host = firstOf.find(key.first);
        if (host == firstOf.end()) {
            continue;
        }
        const auto title = std::find(titles.begin(), titles.end(), key.second);
        if (title == titles.end()) {
            continue;
        }
        const auto t = static_cast<std::size_t>(title - titles.begin());
        for (std::size_t i = host->second; i != kEnd; i = next[i]) {
            // Results belong to a hostname, not to a target. A second target of that name that
            // does not list the service keeps a null cell, and so reads as not having it.
            if (hasService(all[i], key.second)) {
                grid.cells[i * grid.titles + t] = &result;
            }
        }
    }
    return grid;
}

// Needs the columns in place and a grid made from their titles. Rows are written group by group,
// each group's heading ahead of its hosts, and sorted within the group only, so a sort never
// carries a host out of its group.
void HostList::addRows(const ResultGrid& grid) {
    const auto& all = targets();
    // Headings need both the setting and at least one host with a group; otherwise a single
    // "ungrouped" heading would stand over the whole list. All hosts are asked, not just those the
    // filter lets through.
    const bool showGroups = config_->showGroups() && std::any_of(all.begin(), all.end(), [](const Target& t) {
                                return !t.group.empty();
                            });
    // Only the hosts the filter lets through, and only their groups' headings.
    std::map<std::string, std::vector<int>, decltype(&groupBefore)> groups(&groupBefore);
    // The filter gives indexes into the registry's targets, which are what rowTargets_ stores.
    for (int index : filter_.apply(all, monitor_->board())) {
        groups[all[static_cast<std::size_t>(index)].group].push_back(index);
    }
    const unsigned columns = data_->GetColumnCount();
    const std::vector<std::string> titles = serviceTitles();
    rowTargets_.reserve(all.size() + groups.size());
    const wxString none = tr("common.none");
    const wxString notAvailable = tr("common.not_available");
    StatusTexts texts;
    wxArrayString cells;
    cells.reserve(columns);
    for (auto& [group, members] : groups) {
        if (showGroups) {
            cells.Empty();
            cells.Add(group.empty() ? tr("target.group_ungrouped")
                                    : wxString::FromUTF8(displayableText(group)));
            // The remaining cells of a heading are blank, so that it has as many cells as there
            // are columns.
            cells.Add(wxString(), columns - 1);
            addRow(cells, -1);
            // The stored group name is kept by row id, because the cell may show a translated
            // "ungrouped" or a name altered for display, neither of which leads back to the group.
            groupOfRowId_[data_->GetRowId(data_->GetRowCount() - 1).utf8_string()] = group;
        }
        sortTargets(members, grid);
        for (int index : members) {
            const Target& target = all[static_cast<std::size_t>(index)];
            cells.Empty();
            cells.Add(hostCellText(target.hostname, target.enabled));
            cells.Add(wxString::FromUTF8(displayableText(target.ipAddress)));
            if (showUptimeColumn_) {
                // A placeholder until showUptime() has figures to write over it.
                cells.Add(notAvailable);
            }
            if (showDescriptionColumn_) {
                // Drawn on one line even when stored before control characters were refused.
                cells.Add(wxString::FromUTF8(displayableText(target.description)));
            }
            for (std::size_t t = 0; t < titles.size(); ++t) {
                const ScanResult* result = grid.at(static_cast<std::size_t>(index), t);
                if (result != nullptr) {
                    cells.Add(texts(*result, warnLatencyOf(target, titles[t])));
                } else {
                    // Tells a service that has no result yet from one that the host does not have.
                    cells.Add(hasService(target, titles[t]) ? notAvailable : none);
                }
            }
            addRow(cells, index);
        }
    }
}

// `reload` reads the latest results from the database again; without it the board's present
// results are shown. The steps depend on each other: results before the grid that points to them,
// columns before serviceTitles() reads them, rows before colours, and theme colours before status
// colours.
void HostList::rebuild(bool reload) {
    {
        BatchUpdate batch(view_, data_);
        // The three row tables are emptied together with the rows, because row ids and positions
        // of the old rows mean nothing for the new ones.
        data_->DeleteAllRows();
        rowTargets_.clear();
        targetOfRowId_.clear();
        groupOfRowId_.clear();
        if (reload) {
            loadLatestResults();
        }
        // Counted after the load, so that the counts fit the results and the hosts now listed.
        monitor_->board().recount(targets());
        addColumns();
        // A reload reads the uptimes afresh below: the figures kept from before are not shown first.
        const bool freshUptime = reload && showUptimeColumn_ && database_;
        const ResultGrid grid = indexResults(serviceTitles());
        addRows(grid);
        applyThemeColours();
        if (database_) {
            colourStatusCells(grid);
            if (!freshUptime) {
                showUptime();
            }
        }
    }
    // Outside the batch above, so the view is attached again before a forced read of the uptimes,
    // which can take a while.
    if (reload) {
        refreshUptime(true);
    }
    marksShown_ = false; // the rows are new
    showQuietMarks();
    // Last, because it measures the texts and must see the marks and uptimes written above.
    applyFonts();
}

// Paints every cell, and so wipes status, alarm and uptime colours. Wherever those are wanted,
// applyStatusColours() or its two parts must follow.
void HostList::applyThemeColours() {
    BatchUpdate batch(view_, data_);
    const Theme* theme = themes_->current();
    const Dimmer dim(paused());
    view_->SetHoverColour(dim(theme->rowHoverColour()));
    const unsigned columns = data_->GetColumnCount();
    const auto& all = targets();
    // Host rows of one parity share their colours column by column: worked out once per pass.
    struct HostCellColours {
        wxColour background;
        wxColour text;
        wxColour disabledText;
    };
    std::array<std::vector<HostCellColours>, 2> shades;
    for (std::size_t parity = 0; parity < 2; ++parity) {
        const wxColour base = parity == 0 ? theme->rowColour() : theme->altRowColour();
        for (unsigned col = 0; col < columns; ++col) {
            // Channels that would go below zero stop at zero (very dark rows, many columns).
            const int shade = static_cast<int>(2 * col);
            const wxColour shaded(static_cast<unsigned char>(std::max(base.Red() - shade, 0)),
                                  static_cast<unsigned char>(std::max(base.Green() - shade, 0)), base.Blue());
            const wxColour background = dim(shaded);
            shades[parity].push_back({background, contrastText(background), mutedText(background)});
        }
    }
    const wxColour headingBackground = dim(theme->groupHeaderColour());
    const wxColour headingText = theme->groupHeaderTextColour();
    unsigned hostCount = 0;
    for (unsigned row = 0; row < data_->GetRowCount(); ++row) {
        if (isHeadingRow(row)) {
            for (unsigned col = 0; col < columns; ++col) {
                data_->SetCellBackgroundColour(headingBackground, row, col);
                data_->SetCellTextColour(headingText, row, col);
            }
            continue;
        }
        const int index = targetIndexOfRow(static_cast<int>(row));
        const bool disabled = index >= 0 && !all[static_cast<std::size_t>(index)].enabled;
        // Only host rows are counted, so the two shades alternate from host to host and a heading
        // between them does not upset the pattern.
        const std::vector<HostCellColours>& colours = shades[hostCount++ % 2];
        for (unsigned col = 0; col < columns; ++col) {
            data_->SetCellBackgroundColour(colours[col].background, row, col);
            data_->SetCellTextColour(disabled ? colours[col].disabledText : colours[col].text, row, col);
        }
    }
}

// Paints only cells that have something to show and clears none. To remove the colour of a cell
// whose result or alarm has gone, call applyThemeColours() first.
void HostList::applyStatusColours() {
    if (!database_) {
        return;
    }
    colourStatusCells(indexResults(serviceTitles()));
    showUptime();
}

// The grid must come from the columns now shown, as its title positions are turned into column
// numbers here. With theme colours only, nothing is painted and the cells keep what
// applyThemeColours() gave them.
void HostList::colourStatusCells(const ResultGrid& grid) {
    if (config_->themeColorsOnly() || grid.titles == 0) {
        return;
    }
    BatchUpdate batch(view_, data_);
    const auto& all = targets();
    const Dimmer dim(paused());
    const PassColours colours = statusCellColours(dim);
    const wxColour alarmBackground = dim(alarmColour());
    const CellColours alarm{alarmBackground, contrastText(alarmBackground)};
    std::array<CellColours, 4> quiet;
    for (int status = 0; status < 4; ++status) {
        const wxColour background = dim(quietColour(status));
        quiet[static_cast<std::size_t>(status)] = {background, contrastText(background)};
    }
    const unsigned first = firstServiceColumn();
    for (unsigned row = 0; row < data_->GetRowCount(); ++row) {
        const int index = targetIndexOfRow(static_cast<int>(row));
        // Headings and hosts with monitoring switched off keep the theme's colours.
        if (index < 0 || !all[static_cast<std::size_t>(index)].enabled) {
            continue;
        }
        const Target& target = all[static_cast<std::size_t>(index)];
        for (std::size_t t = 0; t < grid.titles; ++t) {
            const ScanResult* result = grid.at(static_cast<std::size_t>(index), t);
            // A missing result gets an index one past the colours, which the next test turns into
            // "leave the cell as it is". The same test guards the array against a status number
            // beyond its end.
            const std::size_t status = result == nullptr ? colours.size() : colourIndex(*result);
            if (status < colours.size()) {
                const unsigned col = first + static_cast<unsigned>(t);
                // A degraded answer is no failure: never quiet, and it ends the alarm colour.
                const bool failure = status != 0 && status != kDegradedColours;
                const bool silenced =
                    failure && session_ && quietFailure(target.hostname, target.group, result->serviceName);
                // Asking whether the set is empty first saves building a key of two strings for
                // each failing cell when nothing is in alarm.
                const bool alarmed = failure && !silenced && !alarmedCells_.empty() &&
                                     alarmedCells_.count({result->hostname, result->serviceName}) != 0;
                // Quiet outranks alarm, and alarm outranks the plain status: a muted host in an
                // outage shows the pale colour even while its cell is still in alarmedCells_.
                // showResults() uses the same precedence, so a repaint does not change a cell's
                // meaning.
                const CellColours& c = silenced ? quiet[status] : alarmed ? alarm : colours[status];
                data_->SetCellBackgroundColour(c.background, row, col);
                data_->SetCellTextColour(c.text, row, col);
            }
        }
    }
}

// Sets the fonts and then settles the widths in three steps, each able to override the one before:
// measured from the present texts, widened for texts that may still come, then replaced by the
// widths kept for single columns. Run it after the texts are final, as the measuring goes by them.
void HostList::applyFonts() {
    wxFont font = view_->GetFont();
    if (config_->largeText()) {
        font = font.Scaled(static_cast<float>(kLargeTextScale));
    }
    const wxFont heading = font.Bold();
    const unsigned columns = data_->GetColumnCount();
    for (unsigned row = 0; row < data_->GetRowCount(); ++row) {
        const wxFont& cellFont = isHeadingRow(row) ? heading : font;
        for (unsigned col = 0; col < columns; ++col) {
            data_->SetCellFont(cellFont, row, col);
        }
    }
    {
        // Measured without the view (on the shared memory context that remembers texts it has
        // measured), with one notice of the view at the end.
        BatchUpdate batch(view_, data_);
        data_->RecalcRowHeightsAndColumnWidths();
    }
    fitColumnsToTheirTexts();
    if (!keptWidths_.empty()) {
        for (unsigned col = 0; col < columns; ++col) {
            const auto kept = keptWidths_.find(columnKey(col));
            if (kept != keptWidths_.end()) {
                // Kept widths are in device-independent pixels, so they fit a display of another
                // scale: where wxWidgets scales by 1.5, a kept 100 becomes 150. They are applied
                // even when narrower than the texts.
                data_->SetColumnWidth(col, view_->FromDIP(kept->second));
            }
        }
    }
    view_->AdjustScrollbars();
    view_->Refresh();
}

// Names a column by its role instead of its position or its translated title, so a kept width or
// sort still finds it after a change of language or of the columns shown. Empty for a column that
// does not exist.
std::string HostList::columnKey(unsigned col) const {
    if (col >= data_->GetColumnCount()) {
        return {};
    }
    const ColumnRole role = roleOfColumn(static_cast<int>(col));
    switch (role.kind) {
    case ColumnRole::Host:
        return "host";
    case ColumnRole::Address:
        return "address";
    case ColumnRole::Uptime:
        return "uptime";
    case ColumnRole::Description:
        return "description";
    case ColumnRole::Service:
        break;
    }
    return serviceColumnKey(data_->GetColumnTitle(col).utf8_string());
}

// Replaces all kept widths but changes no column on screen; the next applyFonts() puts them to
// use.
void HostList::setColumnWidths(std::map<std::string, int> widths) {
    keptWidths_ = std::move(widths);
}

// Records the width the column has now, so that the next applyFonts() restores it instead of the
// measured one.
void HostList::keepColumnWidth(unsigned col) {
    const std::string key = columnKey(col);
    if (!key.empty()) {
        keptWidths_[key] = view_->ToDIP(data_->GetColumnWidth(col));
    }
}

// Empty when the list is unsorted, and restoreSort() refuses an empty key, so the result can be
// stored and handed back without a special case.
std::string HostList::sortColumnKey() const {
    const int col = data_->GetSortColumn();
    if (col < 0 || data_->GetSortDirection() == SortNone) {
        return {};
    }
    return columnKey(static_cast<unsigned>(col));
}

// Returns false and leaves the order alone when no column has the key, for instance because the
// uptime column is hidden or no host uses the service any more. Other directions than ascending
// and descending are refused too.
bool HostList::restoreSort(const std::string& key, int direction) {
    if (key.empty() || (direction != SortAscending && direction != SortDescending)) {
        return false;
    }
    for (unsigned col = 0; col < data_->GetColumnCount(); ++col) {
        if (columnKey(col) == key && data_->IsColumnSortable(col)) {
            // Sorting the data source first sets its sort column and direction, which
            // regroupAfterSort() saves and then sorts by within the groups.
            data_->SortByColumn(col, direction);
            regroupAfterSort();
            return true;
        }
    }
    return false;
}

// Shows figures from the book when it has the window loaded, and starts a read only when it does
// not. With `force` the interval is ignored and a needed read is finished before the method
// returns; otherwise it runs in the background and takeUptime() shows it later.
void HostList::refreshUptime(bool force) {
    if (!showUptimeColumn_ || !database_) {
        return;
    }
    const std::int64_t now = std::time(nullptr);
    if (!force && lastUptimeRefresh_ != 0 && now - lastUptimeRefresh_ < kUptimeRefreshSeconds) {
        return;
    }
    // Set before the outcome is known, so a read that fails is also not tried again until the
    // interval has passed.
    lastUptimeRefresh_ = now;
    if (applyUptime(now)) {
        return;
    }
    // The first figures, or a new window: one read of the history's hour counts. A forced read
    // overtakes one still running, whose figures are then dropped.
    if (force) {
        uptime_->readNow(uptimeWindow());
        applyUptime(now);
        return;
    }
    uptime_->startRead(uptimeWindow());
}

// Every mode other than 1 and 2 gives the all-time window, mode 0 included. That mode hides the
// column, and refreshUptime() returns before it asks for a window.
std::int64_t HostList::uptimeWindow() const {
    const int mode = config_->uptimeMode();
    return mode == 1 ? UptimeBook::kDay : mode == 2 ? UptimeBook::kWeek : UptimeBook::kAllTime;
}

// Runs on the GUI thread, queued by the wake callback. The setting may have changed while the read
// ran, so applyUptime() asks the book for the window wanted now, not for the one that was read.
void HostList::takeUptime() {
    if (uptime_->takeReady() && !applyUptime(std::time(nullptr)) && *uptimeReadLoaded_ && showUptimeColumn_) {
        // A read of a window no longer asked for ended last: read the one asked for (a failed
        // read waits for the next refresh).
        uptime_->startRead(uptimeWindow());
    }
}

// False means that the book does not have the wanted window yet, and tells the caller to start a
// read. Nothing on screen or in hostUptime_ has changed in that case.
bool HostList::applyUptime(std::int64_t now) {
    UptimeCounters& counters = uptimeBook_->counters(uptimeWindow());
    if (!counters.loaded()) {
        return false;
    }
    // Brought up to `now` before any figure is taken, since the window moves on with time while
    // its counts stay in memory.
    counters.advance(now);
    hostUptime_.clear();
    hostUptime_.reserve(targets().size());
    for (const Target& target : targets()) {
        // A host without results in the window reads as no data.
        hostUptime_[target.hostname] = counters.uptime(target.hostname);
    }
    showUptime();
    return true;
}

// Writes the figures of hostUptime_ into the rows. Before the first figures it returns at once and
// the placeholders of addRows() stay. It can be repeated at will, as after a repaint of the theme
// colours.
void HostList::showUptime() {
    if (!showUptimeColumn_ || hostUptime_.empty()) {
        return;
    }
    {
        BatchUpdate batch(view_, data_);
        const auto& all = targets();
        const bool colour = !config_->themeColorsOnly();
        const Dimmer dim(paused());
        const PassColours colours = statusCellColours(dim);
        const wxString notAvailable = tr("common.not_available");
        for (unsigned row = 0; row < data_->GetRowCount(); ++row) {
            const int index = targetIndexOfRow(static_cast<int>(row));
            if (index < 0) {
                continue;
            }
            const auto it = hostUptime_.find(all[static_cast<std::size_t>(index)].hostname);
            if (it == hostUptime_.end()) {
                continue;
            }
            const double percent = it->second;
            // A negative figure means no data: it gets the text but no colour band, as it would
            // otherwise count as below 80.
            if (percent < 0) {
                data_->SetCellText(notAvailable, row, kUptimeColumn);
                continue;
            }
            data_->SetCellText(uptimeText(percent), row, kUptimeColumn);
            if (colour) {
                const CellColours& c = colours[static_cast<std::size_t>(uptimeBand(percent))];
                data_->SetCellBackgroundColour(c.background, row, kUptimeColumn);
                data_->SetCellTextColour(c.text, row, kUptimeColumn);
            }
        }
    }
    view_->Refresh();
}

// Repairs the list after the data source has sorted all its rows by text, headings and hosts
// mixed. It works out each row's target again from the row ids, gathers the rows by group, sorts
// each group by its real values and moves the rows to match. Colours and fonts depend on the
// position and kind of a row, so they are applied anew at the end.
void HostList::regroupAfterSort() {
    saveSortState();
    const wxString selectedId = view_->GetSelectedRowId();
    // Asked before rowTargets_ is overwritten below. It tells whether the rows on screen were
    // built with headings, whatever the setting says by now.
    const bool hadHeadings = std::any_of(rowTargets_.begin(), rowTargets_.end(), [](int i) { return i < 0; });
    const auto& all = targets();
    // The rows' ids survive the sort; their texts say nothing certain (a group may be named like a
    // host, a host's name carries the disabled mark).
    const unsigned rows = data_->GetRowCount();
    rowTargets_.assign(rows, -1);
    for (unsigned row = 0; row < rows; ++row) {
        const auto it = targetOfRowId_.find(data_->GetRowId(row).utf8_string());
        rowTargets_[row] = it == targetOfRowId_.end() ? -1 : it->second;
    }
    // Headings first within their group, then the group's hosts in the column's order; the rows
    // move in place (a permutation): copying 5,000 rows of cells out and back costs more than
    // everything else of a regroup.
    std::map<std::string, std::pair<std::vector<unsigned>, std::vector<int>>, decltype(&groupBefore)> groups(
        &groupBefore);
    std::unordered_map<int, unsigned> rowOfTarget;
    for (unsigned row = 0; row < rows; ++row) {
        const int index = rowTargets_[row];
        if (index < 0) {
            const auto group = groupOfRowId_.find(data_->GetRowId(row).utf8_string());
            groups[group == groupOfRowId_.end() ? std::string() : group->second].first.push_back(row);
        } else {
            rowOfTarget.emplace(index, row);
            // Without headings the rows are one list across the groups.
            groups[hadHeadings ? all[static_cast<std::size_t>(index)].group : std::string()].second.push_back(
                index);
        }
    }
    const ResultGrid grid = indexResults(serviceTitles());
    // Position i holds the present row that moves to row i. If the sort left host B of group g1,
    // the heading of g2, host C of g2 and the heading of g1 in rows 0 to 3, the order becomes 3,
    // 0, 1, 2.
    std::vector<unsigned> order;
    order.reserve(rows);
    std::vector<int> targetsInOrder;
    targetsInOrder.reserve(rows);
    for (auto& [group, members] : groups) {
        for (unsigned row : members.first) {
            order.push_back(row);
            targetsInOrder.push_back(rowTargets_[row]);
        }
        // Host rows come in the order of the current rows, so equal keys keep their places.
        std::sort(members.second.begin(), members.second.end(),
                  [&](int a, int b) { return rowOfTarget[a] < rowOfTarget[b]; });
        // The data source's sort was only a first step; this one compares latencies, addresses and
        // uptimes by value, and keeps the present order of equal hosts.
        sortTargets(members.second, grid);
        for (int index : members.second) {
            order.push_back(rowOfTarget[index]);
            targetsInOrder.push_back(index);
        }
    }
    {
        BatchUpdate batch(view_, data_);
        // The rows and rowTargets_ change inside one batch, so the view is not told of the new
        // rows until the table fits them again.
        data_->ReorderRows(order);
        rowTargets_ = std::move(targetsInOrder);
    }
    applyThemeColours();
    applyStatusColours();
    applyFonts();
    // Selected again by id, because the row number from before the sort may now belong to another
    // host.
    if (!selectedId.empty() && view_->SelectRowById(selectedId)) {
        view_->EnsureRowVisible(view_->GetSelectedRow());
    }
}

// False, with the selection unchanged, when the host has no row, for example because the filter
// hides it.
bool HostList::selectHost(const std::string& hostname) {
    const int row = rowOfHost(hostname);
    if (row < 0 || !view_->SelectRowById(data_->GetRowId(static_cast<unsigned>(row)))) {
        return false;
    }
    view_->EnsureRowVisible(row);
    return true;
}

bool HostList::selectFirstHost() {
    const auto first =
        std::find_if(rowTargets_.begin(), rowTargets_.end(), [](int index) { return index >= 0; });
    if (first == rowTargets_.end()) {
        return false;
    }
    return selectHost(targets()[static_cast<std::size_t>(*first)].hostname);
}

std::string HostList::selectedHost() const {
    const int index = targetIndexOfRow(view_->GetSelectedRow());
    return index < 0 ? std::string() : targets()[static_cast<std::size_t>(index)].hostname;
}

// A heading at the top stands for the first host below it. Together with scrollHostToTop() this
// keeps the place in the list by hostname, which still holds when rows are added or removed above
// it.
std::string HostList::topHost() const {
    const int first = view_->GetFirstVisibleRow();
    if (first < 0) {
        return {};
    }
    for (std::size_t row = static_cast<std::size_t>(first); row < rowTargets_.size(); ++row) {
        if (rowTargets_[row] >= 0) {
            return targets()[static_cast<std::size_t>(rowTargets_[row])].hostname;
        }
    }
    return {};
}

void HostList::scrollHostToTop(const std::string& hostname) {
    int row = rowOfHost(hostname);
    if (row < 0) {
        return;
    }
    // A heading right above the host is brought into view with it, so the first host of a group is
    // not shown without its group's name.
    if (row > 0 && isHeadingRow(static_cast<unsigned>(row - 1))) {
        --row;
    }
    view_->ScrollRowToTop(row);
}

// Column 0 matches no branch and keeps the role's default kind. The flags are tested along with
// the numbers because a hidden column's number belongs to whichever column moved into its place.
HostList::ColumnRole HostList::roleOfColumn(int col) const {
    ColumnRole role;
    if (col == kAddressColumn) {
        role.kind = ColumnRole::Address;
    } else if (showUptimeColumn_ && col == kUptimeColumn) {
        role.kind = ColumnRole::Uptime;
    } else if (showDescriptionColumn_ && col == static_cast<int>(descriptionColumn())) {
        role.kind = ColumnRole::Description;
    } else if (col >= static_cast<int>(firstServiceColumn())) {
        role.kind = ColumnRole::Service;
        // The position among the services, as used by serviceTitles() and ResultGrid: with four
        // columns before them, column 5 is service 1.
        role.service = static_cast<std::size_t>(col) - firstServiceColumn();
    }
    return role;
}

// Gives a host's value in one column as three parts, compared in turn by sortTargets(): rank
// separates hosts with a value from those without, number orders latencies and uptimes, and value
// orders texts and addresses. Parts a column does not use stay at their defaults and compare as
// equal.
HostList::SortKey HostList::sortKey(int index, const ColumnRole& role, const ResultGrid& grid,
                                    const std::vector<std::string>& titles) const {
    const Target& target = targets()[static_cast<std::size_t>(index)];
    SortKey key;
    switch (role.kind) {
    case ColumnRole::Host:
        key.value = SortValue::of(target.hostname);
        break;
    case ColumnRole::Description:
        // Hosts without a description after those with one.
        key.rank = target.description.empty() ? 1 : 0;
        key.value = SortValue::of(target.description);
        break;
    case ColumnRole::Address:
        // Addresses by value (IPv4, then IPv6), then names; hosts without an address last.
        key.rank = target.ipAddress.empty() ? 1 : 0;
        key.value = SortValue::of(target.ipAddress);
        break;
    case ColumnRole::Uptime: {
        const auto it = hostUptime_.find(target.hostname);
        key.number = it == hostUptime_.end() ? -1.0 : it->second;
        key.rank = key.number < 0 ? 1 : 0; // hosts without figures after those with
        break;
    }
    case ColumnRole::Service: {
        // Answers by response time, then timeouts, refusals and errors, then services without a
        // result, then hosts without the service.
        const ScanResult* result =
            role.service < grid.titles ? grid.at(static_cast<std::size_t>(index), role.service) : nullptr;
        if (result != nullptr) {
            // Ranks 0 to 3 are the statuses, 4 is no result and 5 no such service. An answer after
            // 12,000 microseconds gets rank 0 and number 12000, and a timeout rank 1 and number 0,
            // so even the slowest answer sorts ahead of it.
            key.rank = std::min(static_cast<int>(result->status), 3);
            key.number =
                result->status == ProbeStatus::Available ? static_cast<double>(result->latencyUs) : 0;
        } else {
            key.rank = role.service < titles.size() && hasService(target, titles[role.service]) ? 4 : 5;
        }
        break;
    }
    }
    return key;
}

// Sorts target indexes, not rows, by the saved column and direction. Without a saved sort, or when
// the saved column no longer exists, the indexes stay in the order given, so the caller decides
// what that order is.
void HostList::sortTargets(std::vector<int>& indexes, const ResultGrid& grid) const {
    if (savedSortDirection_ == SortNone || savedSortColumn_ < 0 ||
        savedSortColumn_ >= static_cast<int>(data_->GetColumnCount())) {
        return;
    }
    const ColumnRole role = roleOfColumn(savedSortColumn_);
    // Only a service column needs the titles, so other sorts are spared reading them.
    const std::vector<std::string> titles =
        role.kind == ColumnRole::Service ? serviceTitles() : std::vector<std::string>();
    // The keys are worked out once per host rather than once per comparison.
    std::vector<std::pair<SortKey, int>> keyed;
    keyed.reserve(indexes.size());
    for (int index : indexes) {
        keyed.emplace_back(sortKey(index, role, grid, titles), index);
    }
    const auto less = [](const SortKey& a, const SortKey& b) {
        if (a.rank != b.rank) {
            return a.rank < b.rank;
        }
        if (a.number != b.number) {
            return a.number < b.number;
        }
        return a.value < b.value;
    };
    const bool ascending = savedSortDirection_ == SortAscending;
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        // Descending swaps the two operands instead of negating the result: negation would call
        // equal keys smaller than each other, which std::stable_sort does not allow. Ranks are
        // turned round as well, so hosts without a value then come first.
        return ascending ? less(a.first, b.first) : less(b.first, a.first);
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        indexes[i] = keyed[i].second;
    }
}

// Widens service and uptime columns to their longest usual texts ahead of time, whatever they show
// now. The columns then do not jump while results arrive, and showResults() can skip measuring
// ordinary texts.
void HostList::fitColumnsToTheirTexts() {
    const unsigned columns = data_->GetColumnCount();
    if (columns <= firstServiceColumn() && !showUptimeColumn_) {
        return;
    }
    // Must be the same font that applyFonts() gives the host rows, or the measured widths would
    // not fit the cells.
    wxFont font = view_->GetFont();
    if (config_->largeText()) {
        font = font.Scaled(static_cast<float>(kLargeTextScale));
    }
    ScanResult widest;
    widest.status = ProbeStatus::Available;
    // A made-up answer with the longest latency provided for, so that its text stands for those of
    // all real answers.
    widest.latencyUs = kWidestLatency;
    int serviceWidth = 0;
    for (const wxString& text : {statusText(widest), tr("probe.timeout"), tr("probe.refused"),
                                 tr("probe.error"), tr("common.none"), tr("common.not_available")}) {
        serviceWidth = std::max(serviceWidth, MeasureTextWidth(text, font, view_));
    }
    const auto widen = [&](unsigned col, int width) {
        // Only ever widens: a column that applyFonts() measured wider for a longer text keeps that
        // width.
        if (col < columns && data_->GetColumnWidth(col) < width) {
            data_->SetColumnWidth(col, width);
        }
    };
    BatchUpdate batch(view_, data_);
    for (unsigned col = firstServiceColumn(); col < columns; ++col) {
        widen(col, serviceWidth);
    }
    if (showUptimeColumn_) {
        widen(kUptimeColumn, std::max(MeasureTextWidth(uptimeText(100.0), font, view_),
                                      MeasureTextWidth(tr("common.not_available"), font, view_)));
    }
}

// Writes a batch of fresh results into the cells without rebuilding anything. report.shown and
// report.verdicts run parallel to `results`; an entry with shown false is passed over entirely.
// Row and column are looked up in maps made once, so the cost does not grow with the rows for each
// result.
void HostList::showResults(const std::vector<ScanResult>& results, const BatchReport& report) {
    if (results.empty() || report.shown.size() != results.size()) {
        return;
    }
    const auto& all = targets();

    // The keys are views of the hostnames in the registry, and targetOf points into it too, so
    // both hold only while the targets stay unchanged, as they do here.
    std::unordered_map<std::string_view, unsigned> rowOf;
    std::unordered_map<std::string_view, const Target*> targetOf;
    for (unsigned row = 0; row < rowTargets_.size() && row < data_->GetRowCount(); ++row) {
        const int index = targetIndexOfRow(static_cast<int>(row));
        if (index >= 0) {
            const Target& target = all[static_cast<std::size_t>(index)];
            rowOf.emplace(target.hostname, row);
            targetOf.emplace(target.hostname, &target);
        }
    }
    std::unordered_map<std::string, unsigned> columnOf;
    for (unsigned col = firstServiceColumn(); col < data_->GetColumnCount(); ++col) {
        columnOf.emplace(data_->GetColumnTitle(col).utf8_string(), col);
    }
    // Columns are fitted once per rebuild to every text they can show; only a longer text (an HTTP
    // probe's details) widens its column, and nothing ever narrows one between rebuilds.
    std::map<unsigned, int> widerColumns;
    wxFont font = view_->GetFont();
    if (config_->largeText()) {
        font = font.Scaled(static_cast<float>(kLargeTextScale));
    }
    {
        BatchUpdate batch(view_, data_);
        StatusTexts texts;
        for (std::size_t i = 0; i < results.size(); ++i) {
            const ScanResult& result = results[i];
            const auto row = rowOf.find(result.hostname);
            const auto col = columnOf.find(result.serviceName);
            // Hidden rows (a filter) follow their outages too.
            const bool alarmed = report.shown[i] && alarmedAfter(result, report.verdicts[i]);
            if (!report.shown[i] || row == rowOf.end() || col == columnOf.end()) {
                continue;
            }
            // at() cannot fail here: targetOf is filled together with rowOf, in which the hostname
            // has just been found.
            const wxString base =
                texts(result, warnLatencyOf(*targetOf.at(result.hostname), result.serviceName));
            const wxString text = serviceCellText(result, base);
            // Only these texts can be longer than what the column was fitted to; measuring each
            // ordinary text would slow down large batches for nothing.
            if (!result.details.empty() || isDegraded(result) || text.length() != base.length()) {
                const int width = MeasureTextWidth(text, font, view_);
                if (width > data_->GetColumnWidth(col->second)) {
                    // The widest text wins when several cells of a column need more room. The
                    // widths are set once, after all the cells are written.
                    int& wanted = widerColumns[col->second];
                    wanted = std::max(wanted, width);
                }
            }
            data_->SetCellText(text, row->second, col->second);
            const int index = targetIndexOfRow(static_cast<int>(row->second));
            const bool silenced =
                result.status != ProbeStatus::Available && session_ && index >= 0 &&
                quietFailure(result.hostname, all[static_cast<std::size_t>(index)].group, result.serviceName);
            const wxColour colour = silenced             ? quietColour(static_cast<int>(result.status))
                                    : alarmed            ? alarmColour()
                                    : isDegraded(result) ? degradedColour()
                                                         : statusColour(static_cast<int>(result.status));
            if (colour.IsOk() && !config_->themeColorsOnly()) {
                // Fresh results show unfaded; a stopped window fades them again below.
                data_->SetCellBackgroundColour(colour, row->second, col->second);
                data_->SetCellTextColour(contrastText(colour), row->second, col->second);
            }
        }
    }
    if (isPaused_ && isPaused_()) {
        // Theme colours first, then status colours from the board, both of which fade while
        // paused.
        applyThemeColours();
        applyStatusColours();
    }
    if (!widerColumns.empty()) {
        BatchUpdate batch(view_, data_);
        for (const auto& [col, width] : widerColumns) {
            data_->SetColumnWidth(col, width);
        }
    }
    view_->Refresh();
}

// Starts from the cell's own text, which helps where the column is too narrow to show it. Headings
// and the columns before the services get nothing more.
wxString HostList::cellToolTip(unsigned row, unsigned col) const {
    wxString text = data_->GetCellText(row, col);
    const int index = targetIndexOfRow(static_cast<int>(row));
    if (index < 0 || col < firstServiceColumn() || col >= data_->GetColumnCount()) {
        return text;
    }
    const Target& target = targets()[static_cast<std::size_t>(index)];
    const ScanResult* result =
        monitor_->board().find(target.hostname, data_->GetColumnTitle(col).utf8_string());
    // A date of zero or less means that no certificate date is known. From the days left, below 0
    // reads as expired, while 0 still gets the line with the count.
    if (result != nullptr && result->certificateNotAfter > 0) {
        const long long days = certificateDaysLeft(result->certificateNotAfter, std::time(nullptr));
        text << "\n"
             << (days < 0 ? tr("main.certificate_expired") : trPlural("main.certificate_days", days, days));
    }
    return text;
}

// Remembers which cells are in alarm and says whether this one is now. A failure with the verdict
// Alarm enters the cell; further failures with other verdicts leave it there and still give true;
// a Clear verdict or an answer removes it. Call it once for each result and in order, as every
// call may change the set.
bool HostList::alarmedAfter(const ScanResult& result, AlarmVerdict verdict) {
    OutageKey key{result.hostname, result.serviceName};
    if (verdict == AlarmVerdict::Alarm) {
        alarmedCells_.insert(std::move(key));
        return true;
    }
    if (verdict == AlarmVerdict::Clear || result.status == ProbeStatus::Available) {
        alarmedCells_.erase(key);
        return false;
    }
    return alarmedCells_.count(key) != 0;
}

// Returns a changed copy and leaves the registry as it is. The copy has to be stored there before
// showMonitoringToggled() is called, which reads the host from the registry.
std::optional<Target> HostList::withMonitoringToggled(int row) const {
    const int index = targetIndexOfRow(row);
    if (index < 0) {
        return std::nullopt;
    }
    Target changed = targets()[static_cast<std::size_t>(index)];
    changed.enabled = !changed.enabled;
    return changed;
}

// Updates the list in place after the change is stored, without new rows, so selection and scroll
// position stay.
void HostList::showMonitoringToggled(int row) {
    const int index = targetIndexOfRow(row);
    if (index < 0) {
        return;
    }
    const Target& shown = targets()[static_cast<std::size_t>(index)];
    data_->SetCellText(hostCellText(shown.hostname, shown.enabled), static_cast<unsigned>(row), kHostColumn);
    marksShown_ = true; // the host's mark goes with a disabled host, and comes back
    showQuietMarks();
    loadLatestResults();
    // Counted again once the results are loaded, because the host's failures count differently now
    // that its monitoring has been switched.
    monitor_->board().recount(targets());
    applyThemeColours();
    applyStatusColours();
    refreshUptime(true);
    applyFonts();
    view_->Refresh();
}

// For a heading `index` is negative while the row still has a group, so only the group's mute can
// be used there. The caller has checked that there is a session.
void HostList::appendQuietItems(wxMenu& menu, int selectedRow, int index) const {
    // Acknowledge a host whose failure alarms, or take a host's acknowledgement back.
    const Target* target = index >= 0 ? &targets()[static_cast<std::size_t>(index)] : nullptr;
    const bool acknowledged = target && session_ && session_->quiet().acknowledged(target->hostname);
    if (acknowledged) {
        menu.Append(kMenuUnacknowledge, tr("menu.unacknowledge"));
    } else {
        menu.Append(kMenuAcknowledge, tr("menu.acknowledge"));
        // Needs a failure that still alarms; one that is already quiet leaves nothing to
        // acknowledge.
        menu.Enable(kMenuAcknowledge, target && target->enabled && hasAlarmingFailure(*target));
    }
    const std::int64_t now = session_ ? session_->clock().now() : 0;
    const std::string group = groupOfRow(selectedRow);
    const auto muted = [&](MuteScope scope, const std::string& name) {
        return session_ && session_->quiet().muteOf(scope, name, now).has_value();
    };
    menu.AppendSubMenu(MainMenuBar::buildMuteMenu(kMuteHost, target != nullptr,
                                                  target && muted(MuteScope::Host, target->hostname)),
                       tr("menu.mute_host"));
    menu.AppendSubMenu(MainMenuBar::buildMuteMenu(kMuteGroup, !group.empty(),
                                                  !group.empty() && muted(MuteScope::Group, group)),
                       tr("menu.mute_group"));
    menu.AppendSeparator();
}

// `enable` is true only for a host that is switched off; for a heading or no selection the item
// reads as "disable".
std::unique_ptr<wxMenu> HostList::buildContextMenu(int selectedRow) const {
    auto menu = std::make_unique<wxMenu>();
    const int index = targetIndexOfRow(selectedRow);
    const bool enable = index >= 0 && !targets()[static_cast<std::size_t>(index)].enabled;
    menu->Append(kMenuEditHost, tr("menu.edit_host"));
    menu->Append(kMenuViewStatistics, tr("menu.view_statistics"));
    menu->Append(kMenuCopyAddress, tr("menu.copy_address"));
    menu->Enable(kMenuCopyAddress, index >= 0);
    menu->AppendSeparator();
    menu->Append(kMenuToggleMonitoring, tr(enable ? "menu.enable_monitoring" : "menu.disable_monitoring"));
    menu->AppendSeparator();
    if (session_) {
        appendQuietItems(*menu, selectedRow, index);
    }
    menu->Append(kMenuDeleteHost, tr("menu.delete_host"));
    const bool any = selectedRow >= 0 && static_cast<unsigned>(selectedRow) < data_->GetRowCount();
    for (int id : {kMenuEditHost, kMenuViewStatistics, kMenuToggleMonitoring, kMenuDeleteHost}) {
        menu->Enable(id, any);
    }
    return menu;
}

// Starts from the board's state, which knows nothing of quiet rules, and corrects only the problem
// state: when all failures are quiet, a degraded service still gives a warning. Other states, such
// as the paused one, pass through.
int HostList::iconState() const {
    const int state = monitor_->board().iconState(isPaused_ && isPaused_());
    // Failures that raise no alarm leave the badge as if they answered.
    if (state == IconStateProblem && failingCount() == 0) {
        return degradedCount() > 0 ? IconStateWarning : IconStateAllGood;
    }
    return state;
}

// Counts failing services, not hosts. Without a session, or when the board has no failure at all,
// the board's own number is right and the walk is saved.
std::size_t HostList::failingCount() const {
    const ResultBoard& board = monitor_->board();
    if (!session_ || board.failingCount() == 0) {
        return board.failingCount();
    }
    std::size_t failing = 0;
    std::unordered_set<std::string_view> seen;
    for (const Target& target : targets()) {
        // Results are kept by hostname, so a host listed twice would have its failures counted
        // twice without `seen`.
        if (!target.enabled || !seen.insert(target.hostname).second) {
            continue;
        }
        for (const Service& service : target.services) {
            const ScanResult* result = board.find(target.hostname, service.name);
            if (result && result->status != ProbeStatus::Available &&
                !quietFailure(target.hostname, target.group, service.name)) {
                ++failing;
            }
        }
    }
    return failing;
}

// Says whether a failure of this service is to be shown without alarm. A mute or a maintenance
// window covers the whole host, while an acknowledgement is asked service by service. Without a
// session nothing is quiet.
bool HostList::quietFailure(const std::string& hostname, const std::string& group,
                            const std::string& service) const {
    if (!session_) {
        return false;
    }
    (void)group;
    const QuietState state = session_->quietState(hostname);
    switch (state.reason) {
    case QuietReason::None:
        return false;
    case QuietReason::Acknowledged:
        // A service that fails after the acknowledgement alarms anew.
        return session_->quiet().acknowledgementCovers(hostname, service);
    case QuietReason::Muted:
    case QuietReason::Maintenance:
        break;
    }
    return true;
}

// Stops at the first failure that is not quiet, as one is enough to make acknowledging worthwhile.
bool HostList::hasAlarmingFailure(const Target& target) const {
    for (const Service& service : target.services) {
        const ScanResult* result = monitor_->board().find(target.hostname, service.name);
        if (result && result->status != ProbeStatus::Available &&
            !quietFailure(target.hostname, target.group, service.name)) {
            return true;
        }
    }
    return false;
}

// Blends the status colour with the theme's row colour, so a quiet failure can still be told by
// its tint. An unknown status stays an invalid colour and is not mixed.
wxColour HostList::quietColour(int status) const {
    const wxColour colour = statusColour(status);
    return colour.IsOk() ? mix(colour, themes_->current()->rowColour(), 0.6) : colour;
}

// Returns the text unchanged unless the service is flapping. showResults() compares the lengths
// before and after to learn whether a mark was added and the cell needs measuring.
wxString HostList::serviceCellText(const ScanResult& result, const wxString& text) const {
    if (session_ && session_->flapping(result.hostname, result.serviceName)) {
        return text + kMarkSeparator + tr("main.mark_flapping");
    }
    return text;
}

// Gives one mark at most, and only what the row alone can tell. Needs a session, which
// showQuietMarks() checks. `headings` says whether group headings are on screen to carry a group's
// mute.
wxString HostList::quietMark(const Target& target, bool headings, std::int64_t now) const {
    const QuietState state = session_->quietState(target.hostname);
    switch (state.reason) {
    case QuietReason::None:
        return {};
    case QuietReason::Acknowledged:
        return tr("main.mark_acknowledged");
    case QuietReason::Maintenance:
        return tr("main.mark_maintenance");
    case QuietReason::Muted:
        break;
    }
    // A mute of everything shows in the status bar, one of the group on its heading.
    // The host's own mute is told on its row, with its own time left.
    if (const auto own = session_->quiet().muteOf(MuteScope::Host, target.hostname, now)) {
        return muteMark(own->until, now);
    }
    const auto group = session_->quiet().muteOf(MuteScope::Group, target.group, now);
    if (group && !headings && !target.group.empty()) {
        return muteMark(group->until, now);
    }
    // Reached when the mute is told elsewhere; an acknowledgement that it covers is then shown
    // rather than nothing.
    return session_->quiet().acknowledged(target.hostname) ? tr("main.mark_acknowledged") : wxString();
}

wxString timeLeftText(std::int64_t until, std::int64_t now) {
    // Whole minutes rounded up, so a fresh mute of 15 minutes reads "15 min".
    const std::int64_t left = std::max<std::int64_t>(until - now, 0);
    // Adding 59 before the whole-number division rounds up: 841 seconds give 900 / 60 = 15, so 900
    // seconds, and 61 give 120. Below a minute the seconds stay exact, and an end already past
    // counts as 0.
    return durationText(left >= 60 ? (left + 59) / 60 * 60 : left);
}

// Brings the marks of headings, hosts and flapping services up to date and returns true when a
// text changed. Each text is built from scratch, so a mark whose time has run out disappears and
// the minutes left count down without any record of what was shown before.
bool HostList::showQuietMarks() {
    if (!session_) {
        return false;
    }
    // Nothing quiet and no mark shown: nothing to write (a large list is not walked each second).
    const QuietRules& rules = session_->quiet();
    const bool anyQuiet = !rules.mutes().empty() || !rules.acknowledgements().empty() ||
                          !rules.windows().empty() || !monitor_->flaps().flappingServices().empty();
    if (!anyQuiet && !marksShown_) {
        return false;
    }
    // When the last rule ends, anyQuiet is false but marksShown_ still true. This pass then runs
    // once more to take the marks off, and the next call returns early.
    marksShown_ = anyQuiet;
    const std::int64_t now = session_->clock().now();
    const auto& all = targets();
    const bool headings = std::any_of(rowTargets_.begin(), rowTargets_.end(), [](int i) { return i < 0; });
    const unsigned first = firstServiceColumn();
    const unsigned columns = data_->GetColumnCount();
    const std::vector<std::string> titles = serviceTitles();
    bool changed = false;
    // The columns whose texts changed: a mark makes a text longer than its column was fitted to.
    std::set<unsigned> changedColumns;
    // Writes only texts that differ, so a pass in which nothing changed causes no repaint and no
    // measuring.
    const auto put = [&](const wxString& text, unsigned row, unsigned col) {
        if (data_->GetCellText(row, col) != text) {
            data_->SetCellText(text, row, col);
            changed = true;
            changedColumns.insert(col);
        }
    };
    StatusTexts texts;
    {
        BatchUpdate batch(view_, data_);
        for (unsigned row = 0; row < data_->GetRowCount() && row < rowTargets_.size(); ++row) {
            if (isHeadingRow(row)) {
                const auto group = groupOfRowId_.find(data_->GetRowId(row).utf8_string());
                const std::string name = group == groupOfRowId_.end() ? std::string() : group->second;
                wxString text = name.empty() ? tr("target.group_ungrouped") : wxString::FromUTF8(name);
                if (const auto mute = session_->quiet().muteOf(MuteScope::Group, name, now);
                    mute && !name.empty()) {
                    text << kMarkSeparator << muteMark(mute->until, now);
                }
                put(text, row, kHostColumn);
                continue;
            }
            const int index = targetIndexOfRow(static_cast<int>(row));
            if (index < 0) {
                continue;
            }
            const Target& target = all[static_cast<std::size_t>(index)];
            wxString text = hostCellText(target.hostname, target.enabled);
            // A host with monitoring switched off carries the disabled note from hostCellText()
            // and no quiet mark.
            if (target.enabled) {
                const wxString mark = quietMark(target, headings, now);
                if (!mark.empty()) {
                    text << kMarkSeparator << mark;
                }
            }
            put(text, row, kHostColumn);
            for (std::size_t t = 0; t < titles.size() && first + t < columns; ++t) {
                const ScanResult* result = monitor_->board().find(target.hostname, titles[t]);
                if (result != nullptr && hasService(target, titles[t])) {
                    put(serviceCellText(*result, texts(*result)), row, first + static_cast<unsigned>(t));
                }
            }
        }
    }
    if (changed) {
        // Grown to fit the marks, never narrowed: a mark that goes leaves the column as it was.
        BatchUpdate batch(view_, data_);
        for (const unsigned col : changedColumns) {
            // AutoSizeColumn() fits the column to its present texts and can make it narrower, so
            // the earlier width is put back in that case.
            const int before = data_->GetColumnWidth(col);
            data_->AutoSizeColumn(col);
            if (data_->GetColumnWidth(col) < before) {
                data_->SetColumnWidth(col, before);
            }
        }
    }
    if (changed) {
        view_->Refresh();
    }
    return changed;
}

std::string HostList::selectedGroup() const {
    return groupOfRow(view_->GetSelectedRow());
}

// Works for headings, through their row id, and for hosts, through their target. The result is
// empty both for no row and for hosts without a group; callers take it as "no group to act on", as
// the menu does when it disables the group's mute.
std::string HostList::groupOfRow(int row) const {
    if (row < 0 || static_cast<unsigned>(row) >= data_->GetRowCount()) {
        return {};
    }
    if (isHeadingRow(static_cast<unsigned>(row))) {
        const auto group = groupOfRowId_.find(data_->GetRowId(static_cast<unsigned>(row)).utf8_string());
        return group == groupOfRowId_.end() ? std::string() : group->second;
    }
    const int index = targetIndexOfRow(row);
    return index < 0 ? std::string() : targets()[static_cast<std::size_t>(index)].group;
}
