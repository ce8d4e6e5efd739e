/*
 * Shows one host's statistics per service over a chosen time range in a frame of its own, and
 * writes that range's results as CSV. The constructor builds the controls, fills the cards through
 * Reload and then sizes the frame from the filled cards, so these steps keep their order. A timer
 * drives RefreshIfNew, which reloads when enough time has passed or a chart lags behind the
 * database; choosing another range reloads at once. Export goes its own way: it queries the range
 * afresh through ResultsOfRange and passes the rows to resultsCsv, so the file is not bound to the
 * results the cards hold.
 */
#include "ui/windows/HostStatisticsWindow.h"

#include "app/LatencyText.h"
#include "app/Translator.h"
#include "model/TextCheck.h"
#include "monitor/NotificationText.h"
#include "store/DatabaseManager.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxLatencyChart.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/DialogLayout.h"
#include "ui/windows/ServiceStatsCard.h"

#include <wx/choice.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

constexpr int kOuterBorder = 8;
constexpr int kHostLineBorder = 4;
constexpr int kScrollStep = 20;
// The most results asked for per card for its chart and list; the chosen range does not change it.
constexpr int kRecentResults = 60;

// A stored text on one line, its control characters as spaces (a text
// stored before they were refused would break or reorder the line).
wxString orDashes(const std::string& text) {
    return text.empty() ? wxString("--") : wxString::FromUTF8(displayableText(text));
}

} // namespace

HostStatisticsWindow::HostStatisticsWindow(wxWindow* parent, const Target& target,
                                           std::shared_ptr<DatabaseManager> database,
                                           std::shared_ptr<ThemeManager> themes, Clock clock)
    : wxFrame(parent, wxID_ANY, trFormat("stats.title", hostTitle(target))), m_target(target),
      m_database(std::move(database)), m_themes(std::move(themes)), m_clock(std::move(clock)),
      m_refreshTimer(this) {
    // An empty clock falls back to the system time in whole seconds, the unit RangeStart and the
    // reload interval count in.
    if (!m_clock) {
        m_clock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    }
    if (parent) {
        // Takes over the icons of the window the parent sits in, whether that is a frame or a
        // dialog.
        if (const auto* top = dynamic_cast<const wxTopLevelWindow*>(wxGetTopLevelParent(parent))) {
            SetIcons(top->GetIcons());
        }
    }
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    BuildLayout();
    // The cards are filled before SizeToContent measures them, since their minimum sizes depend on
    // what they show.
    Reload();
    SizeToContent();
    Centre();
    // Destroy deletes a frame later, from idle time, so the timer is stopped first and no tick
    // reloads a window that is already closing.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        m_refreshTimer.Stop();
        Destroy();
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            Close();
            return;
        }
        // Without Skip the hook would swallow every other key before the focused control saw it.
        event.Skip();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RefreshIfNew(); });
    m_refreshTimer.Start(kRefreshMillis);
}

// Covers the frame being deleted without a close event, for instance together with its parent.
HostStatisticsWindow::~HostStatisticsWindow() {
    m_refreshTimer.Stop();
}

// Turns a range into its first second: with `now` at 1000000, RANGE_HOUR gives 996400 and
// RANGE_WEEK 395200. RANGE_ALL starts at 0. Any other value, including the -1 of a choice without
// a selection, counts as a day.
std::int64_t HostStatisticsWindow::RangeStart(int range, std::int64_t now) {
    switch (range) {
    case RANGE_HOUR:
        return now - 3600;
    case RANGE_WEEK:
        return now - 604800;
    case RANGE_ALL:
        return 0;
    default:
        return now - 86400;
    }
}

void HostStatisticsWindow::BuildLayout() {
    auto* panel = new wxBeveledPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxBeveledPanel::BEVEL_RAISED, wxBeveledPanel::BEVEL_SUNKEN);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(BuildHostBox(panel), 0, wxEXPAND | wxALL, kOuterBorder);

    auto* scrollFrame = new wxBeveledPanel(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                           wxBeveledPanel::BEVEL_SUNKEN, wxBeveledPanel::BEVEL_RAISED);
    m_scroll = new wxScrolledWindow(scrollFrame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    m_scroll->SetDoubleBuffered(true);
    m_scroll->SetScrollRate(0, kScrollStep);
    auto* cards = new wxBoxSizer(wxVERTICAL);
    // One card per service, in the target's order. The cards are made once here; later reloads
    // refill them and never add or remove one.
    for (const Service& service : m_target.services) {
        m_cards.push_back(std::make_unique<ServiceStatsCard>(m_scroll, cards, service));
    }
    m_scroll->SetSizer(cards);
    auto* scrollSizer = new wxBoxSizer(wxVERTICAL);
    scrollSizer->Add(m_scroll, 1, wxEXPAND | wxALL, 2);
    scrollFrame->SetSizer(scrollSizer);
    column->Add(scrollFrame, 1, wxEXPAND | wxLEFT | wxRIGHT, kOuterBorder);

    column->Add(new wxStaticLine(panel), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kOuterBorder);
    column->Add(BuildBottomBar(panel), 0, wxEXPAND | wxALL, kOuterBorder);
    panel->SetSizer(column);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    SetSizer(frameSizer);
    Layout();
}

wxSizer* HostStatisticsWindow::BuildHostBox(wxWindow* parent) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, tr("stats.host_info"));
    // The labels are children of the static box itself, as wxWidgets advises for controls inside a
    // wxStaticBoxSizer.
    wxStaticBox* frame = box->GetStaticBox();
    m_hostLabel =
        new wxStaticText(frame, wxID_ANY, trFormat("stats.host_label", displayableText(m_target.hostname)));
    m_hostLabel->SetFont(parent->GetFont().Bold());
    m_addressLabel =
        new wxStaticText(frame, wxID_ANY, trFormat("stats.ip_label", orDashes(m_target.ipAddress)));
    m_descriptionLabel =
        new wxStaticText(frame, wxID_ANY, trFormat("stats.desc_label", orDashes(m_target.description)));
    box->Add(m_hostLabel, 0, wxLEFT | wxTOP, kHostLineBorder);
    box->Add(m_addressLabel, 0, wxLEFT | wxTOP, kHostLineBorder);
    box->Add(m_descriptionLabel, 0, wxLEFT | wxTOP | wxBOTTOM, kHostLineBorder);
    return box;
}

wxSizer* HostStatisticsWindow::BuildBottomBar(wxWindow* parent) {
    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    bar->Add(new wxStaticText(parent, wxID_ANY, tr("stats.time_range")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             6);
    // The order matters: the index of the selected entry goes to RangeStart unchanged, so each
    // text must stand at the position of its RANGE_ constant.
    const wxString items[] = {tr("stats.time_range_1h"), tr("stats.time_range_24h"),
                              tr("stats.time_range_7d"), tr("stats.time_range_all")};
    m_range = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(items), items);
    // Setting the selection from code sends no wxEVT_CHOICE, so nothing reloads while the layout
    // is still being built; the constructor does the first load.
    m_range->SetSelection(RANGE_DAY);
    m_range->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Reload(); });
    bar->Add(m_range, 0, wxALIGN_CENTER_VERTICAL);
    bar->AddStretchSpacer(1);
    m_export = new wxGradientButton(parent, wxID_SAVEAS, tr("stats.export"), *m_themes->current());
    m_export->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Export(); });
    bar->Add(m_export, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_close = new wxGradientButton(parent, wxID_CLOSE, tr("common.close"), *m_themes->current());
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    bar->Add(m_close, 0, wxALIGN_CENTER_VERTICAL);
    return bar;
}

void HostStatisticsWindow::SizeToContent() {
    // The scroll area asks for the first two cards (or all, when fewer),
    // just to size the window; afterwards it may shrink and scroll again.
    wxSizer* cards = m_scroll->GetSizer();
    int cardsHeight = 0;
    int cardsWidth = 0;
    // With three services the sizer holds six items and the first four give the height; with one
    // service both of its items do. The width is taken over all items, so cards further down fit
    // as well.
    const std::size_t shown = std::min<std::size_t>(cards->GetItemCount(), 4); // title and panel per card
    for (std::size_t i = 0; i < cards->GetItemCount(); ++i) {
        const wxSize item = cards->GetItem(i)->CalcMin();
        const int border = cards->GetItem(i)->GetBorder();
        cardsWidth = std::max(cardsWidth, item.x + 2 * border);
        if (i < shown) {
            cardsHeight += item.y;
        }
    }
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    m_scroll->SetMinSize(wxSize(cardsWidth + scrollBar, cardsHeight));
    // Measured while the scroll area still demands the full height of those cards; this becomes
    // the opening size.
    const wxSize fitting = GetSizer()->ComputeFittingWindowSize(this);
    // The demand drops to 120 DIP before the frame's minimum is computed below. Otherwise the user
    // could not make the window smaller than its opening cards.
    m_scroll->SetMinSize(wxSize(cardsWidth + scrollBar, FromDIP(120)));
    SetMinSize(dialog_layout::atLeast(FromDIP(wxSize(500, 380)), GetSizer()->ComputeFittingWindowSize(this)));
    // Wide enough for a chart of an hour to be read beside its list.
    wxSize size = dialog_layout::atLeast(FromDIP(wxSize(760, 540)), fitting);
    // Never taller or wider than the screen's work area.
    const int display = wxDisplay::GetFromWindow(GetParent() ? GetParent() : this);
    // A window that lies on no display gives wxNOT_FOUND; the first display's work area is used
    // then.
    const wxRect area =
        wxDisplay(display == wxNOT_FOUND ? 0U : static_cast<unsigned>(display)).GetClientArea();
    size.x = std::min(size.x, area.width);
    size.y = std::min(size.y, area.height);
    SetSize(size);
    Layout();
}

// Runs on each timer tick. After kReloadSeconds it reloads even without new results, because the
// range's start moves along with the clock. Before that it asks the database for one newest result
// per card, and the first card that differs reloads them all.
void HostStatisticsWindow::RefreshIfNew() {
    if (m_clock() - m_reloadedAt >= kReloadSeconds) {
        Reload();
        return;
    }
    for (const auto& card : m_cards) {
        const std::vector<ScanResult> newest =
            m_database->loadRecentScanResults(m_target.hostname, card->GetServiceName(), 1);
        const std::vector<ScanResult>& shown = card->GetChart()->GetData();
        // The chart's last entry is taken as its newest, so the data given to it must run from
        // oldest to newest. An empty chart counts as time 0, which any stored result with a real
        // time differs from.
        const std::int64_t shownAt = shown.empty() ? 0 : shown.back().scannedAt;
        if (!newest.empty() && newest.front().scannedAt != shownAt) {
            Reload();
            return;
        }
    }
}

// Collects every result of the selected range, service by service, then merges them by time. The
// start is worked out from the clock at the moment of the call, not from the last reload.
std::vector<ScanResult> HostStatisticsWindow::ResultsOfRange() const {
    const int range = m_range ? m_range->GetSelection() : RANGE_DAY;
    const std::int64_t since = RangeStart(range, m_clock());
    std::vector<ScanResult> results;
    for (const Service& service : m_target.services) {
        std::vector<ScanResult> some =
            m_database->loadScanResultsSince(m_target.hostname, service.name, since);
        results.insert(results.end(), some.begin(), some.end());
    }
    // Services in the target's order within one second.
    std::stable_sort(results.begin(), results.end(),
                     [](const ScanResult& a, const ScanResult& b) { return a.scannedAt < b.scannedAt; });
    return results;
}

bool HostStatisticsWindow::ExportTo(const wxString& path) const {
    // Binary mode keeps the CRLF line ends of resultsCsv as they are; an existing file is
    // replaced.
    std::ofstream file(path.utf8_string(), std::ios::binary | std::ios::trunc);
    if (!file) {
        return false;
    }
    file << resultsCsv(ResultsOfRange());
    // Closed before the check because buffered data may reach the disk only now: a full disk can
    // show up here as a failure and not at the write above.
    file.close();
    return !file.fail();
}

void HostStatisticsWindow::Export() {
    wxFileDialog chooser(this, tr("stats.export_title"), wxString(),
                         wxString::FromUTF8(m_target.hostname) + ".csv", tr("stats.export_files"),
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chooser.ShowModal() != wxID_OK) {
        return;
    }
    // GTK may leave the path empty where the folder and the name are set.
    wxString path = chooser.GetPath();
    if (path.empty()) {
        path = wxFileName(chooser.GetDirectory(), chooser.GetFilename()).GetFullPath();
    }
    if (!ExportTo(path)) {
        wxMessageBoxEx(trFormat("stats.export_failed", path), tr("dialog.error"),
                       wxOK | wxICON_ERROR | wxCENTRE, this);
    }
}

namespace {

// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string csvField(const std::string& text) {
    // Text without special characters passes unchanged. Otherwise it is wrapped in quotes and each
    // inner quote is doubled: a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// "2026-12-16T00:47:16+01:00": the local time with its offset.
std::string isoLocalTime(std::int64_t t) {
    const auto time = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // Seconds east of UTC as they apply at that moment, so rows on either side of a daylight
    // saving change carry different offsets.
    const long offset = local.tm_gmtoff;
    // Offsets are below a day: two digits of hours and of minutes.
    const auto minutes = static_cast<int>(std::labs(offset) / 60 % 1440);
    char zone[16];
    // The sign is written apart from the absolute value: an offset of -12600 seconds gives 210
    // minutes and so "-03:30".
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return std::string(text) + zone;
}

} // namespace

namespace {

// A latency as shown ("0.04", "12.3", "123"), a point since the comma
// separates fields; empty without one.
std::string csvMilliseconds(std::int64_t us) {
    if (us < 0) {
        return {};
    }
    const std::string text = latencyText(us);
    // Cuts off the last three characters, so the field is a bare number only as long as
    // latencyText ends in a suffix of exactly that length.
    return text.substr(0, text.size() - 3);
}

} // namespace

// Writes ten columns in the header's order. Values that are absent leave their field empty while
// the commas are still written, so each row keeps its nine separators; a new column needs its
// place in both the header and the loop.
std::string resultsCsv(const std::vector<ScanResult>& results) {
    std::string csv =
        "timestamp,service,status,latency_ms,details,loss_percent,jitter_ms,degraded,http_status,"
        "certificate_expires\r\n";
    for (const ScanResult& r : results) {
        csv += isoLocalTime(r.scannedAt) + "," + csvField(r.serviceName) + "," + probeStatusName(r.status) +
               "," + csvMilliseconds(r.latencyUs) + "," + csvField(r.details) + ",";
        // Zero is a real measurement and is written as 0; a negative value stands for none.
        if (r.lossPercent >= 0) {
            csv += std::to_string(r.lossPercent);
        }
        csv += "," + csvMilliseconds(r.jitterUs) + "," + csvField(r.degradedReason) + ",";
        if (r.httpStatus > 0) {
            csv += std::to_string(r.httpStatus);
        }
        csv += ",";
        if (r.certificateNotAfter > 0) {
            csv += isoLocalTime(r.certificateNotAfter);
        }
        csv += "\r\n";
    }
    return csv;
}

void HostStatisticsWindow::Reload() {
    const std::int64_t now = m_clock();
    // Noted before the queries, so the interval RefreshIfNew checks starts anew whatever caused
    // this reload.
    m_reloadedAt = now;
    const int range = m_range ? m_range->GetSelection() : RANGE_DAY;
    const std::int64_t since = RangeStart(range, now);

    // Frozen while the cards change, so the queries do not show half-filled cards.
    m_scroll->Freeze();
    for (const auto& card : m_cards) {
        const ServiceStats stats =
            m_database->loadServiceStats(m_target.hostname, card->GetServiceName(), since);
        // The figures cover the chosen range, but the recent results are loaded without its start
        // and may reach further back. A service without data in the range shows no chart data from
        // before it either.
        if (stats.hasData) {
            card->ShowStats(
                stats,
                m_database->loadRecentScanResults(m_target.hostname, card->GetServiceName(), kRecentResults),
                now);
        } else {
            card->ShowNoData();
        }
    }
    m_scroll->Layout();
    // The cards may have changed height, so the scrollable area is fitted to them again after the
    // layout.
    m_scroll->FitInside();
    m_scroll->Thaw();
}
