#pragma once

#include "model/Target.h"

#include <wx/frame.h>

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
// It reads the store when it opens and whenever the range changes, and works
// on its own copy of the target: later edits, or the deletion of the host,
// never reach it, and it never touches the target registry. It deletes itself
// when closed.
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

    // Reads the selected range from the store into every card.
    void Reload();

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

private:
    void BuildLayout();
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
    wxGradientButton* m_close = nullptr;
    std::vector<std::unique_ptr<ServiceStatsCard>> m_cards;
};
