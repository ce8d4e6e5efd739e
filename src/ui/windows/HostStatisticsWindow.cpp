#include "ui/windows/HostStatisticsWindow.h"

#include "app/Translator.h"
#include "store/DatabaseManager.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/ServiceStatsCard.h"

#include <wx/choice.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <ctime>

namespace {

constexpr int kOuterBorder = 8;
constexpr int kHostLineBorder = 4;
constexpr int kScrollStep = 20;
constexpr int kRecentResults = 60;

wxString orDashes(const std::string& text) {
    return text.empty() ? wxString("--") : wxString::FromUTF8(text);
}

} // namespace

HostStatisticsWindow::HostStatisticsWindow(wxWindow* parent, const Target& target,
                                           std::shared_ptr<DatabaseManager> database,
                                           std::shared_ptr<ThemeManager> themes, Clock clock)
    : wxFrame(parent, wxID_ANY, trFormat("stats.title", target.hostname)), m_target(target),
      m_database(std::move(database)), m_themes(std::move(themes)), m_clock(std::move(clock)) {
    if (!m_clock) {
        m_clock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    }
    SetSize(FromDIP(wxSize(640, 540)));
    SetMinSize(FromDIP(wxSize(500, 380)));
    if (parent) {
        if (const auto* top = dynamic_cast<const wxTopLevelWindow*>(wxGetTopLevelParent(parent))) {
            SetIcons(top->GetIcons());
        }
    }
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    Centre();

    BuildLayout();
    Reload();
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
}

HostStatisticsWindow::~HostStatisticsWindow() = default;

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
    wxStaticBox* frame = box->GetStaticBox();
    m_hostLabel = new wxStaticText(frame, wxID_ANY, trFormat("stats.host_label", m_target.hostname));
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
    const wxString items[] = {tr("stats.time_range_1h"), tr("stats.time_range_24h"),
                              tr("stats.time_range_7d"), tr("stats.time_range_all")};
    m_range = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(items), items);
    m_range->SetSelection(RANGE_DAY);
    m_range->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Reload(); });
    bar->Add(m_range, 0, wxALIGN_CENTER_VERTICAL);
    bar->AddStretchSpacer(1);
    m_close = new wxGradientButton(parent, wxID_CLOSE, tr("common.close"), *m_themes->current());
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    bar->Add(m_close, 0, wxALIGN_CENTER_VERTICAL);
    return bar;
}

void HostStatisticsWindow::Reload() {
    const std::int64_t now = m_clock();
    const int range = m_range ? m_range->GetSelection() : RANGE_DAY;
    const std::int64_t since = RangeStart(range, now);

    // Frozen while the cards change, so the queries do not show half-filled cards.
    m_scroll->Freeze();
    for (const auto& card : m_cards) {
        const ServiceStats stats =
            m_database->loadServiceStats(m_target.hostname, card->GetServiceName(), since);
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
    m_scroll->FitInside();
    m_scroll->Thaw();
}
