#pragma once

#include "model/ScanResult.h"
#include "model/Target.h"
#include "monitor/OutageTracker.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

// The texts of the desktop notifications and of the cells, in the current language. They call the
// translator, so they are made on the GUI thread only.
class NotificationText {
public:
    wxString title;
    wxString body;

    // "⟨host⟩ (⟨description⟩) is not responding", and every failing service with its outcome.
    static NotificationText outage(const Target& target, const std::vector<ScanResult>& failing);
    // "⟨host⟩ is answering again after ⟨duration⟩".
    static NotificationText recovery(const Target& target, std::int64_t durationSeconds);
    // How many hosts the summary names; the others it counts.
    static constexpr std::size_t kMaxNamedHosts = 10;
    // One notification for the hosts beyond those shown each with their own: "N more hosts are not
    // responding", naming up to kMaxNamedHosts of them and counting the rest ("and N more").
    static NotificationText moreHosts(const std::vector<wxString>& hosts);
};

// The host as the notifications name it: the hostname, with its description in parentheses.
wxString hostTitle(const Target& target);
// The cell text of a result: its status (with the latency when available) and its details in
// brackets.
wxString statusText(const ScanResult& result);
// A duration as people read it: seconds below a minute, minutes below an hour, then hours and
// minutes, then days and hours.
wxString durationText(std::int64_t seconds);
