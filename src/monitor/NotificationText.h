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

    // "⟨host⟩ (⟨description⟩) is not responding", and every failing service with its outcome and
    // reason; "⟨host⟩ has a warning" when every one of them answered but crossed a threshold.
    static NotificationText outage(const Target& target, const std::vector<ScanResult>& failing);
    // "⟨host⟩ is answering again after ⟨duration⟩"; after a warning (every service answered),
    // "⟨host⟩ is back to normal after ⟨duration⟩".
    static NotificationText recovery(const Target& target, std::int64_t durationSeconds,
                                     bool warningOnly = false);
    // How many hosts the summary names; the others it counts.
    static constexpr std::size_t kMaxNamedHosts = 10;
    // One notification for the hosts beyond those shown each with their own: "N more hosts are not
    // responding", naming up to kMaxNamedHosts of them and counting the rest ("and N more").
    static NotificationText moreHosts(const std::vector<wxString>& hosts);
};

// The host as the notifications name it: the hostname, with its description in parentheses.
wxString hostTitle(const Target& target);
// The cell text of a result: its status (with the latency when available) and its details in
// brackets. A degraded result reads "Degraded (12.3 ms) [loss 33 %]": the reason in the current
// language from its kind and figures (the slow threshold is the service's, 0 when unknown); the
// stored English reason stays for the log, the CSV and the plugin line.
wxString statusText(const ScanResult& result, std::int32_t warnLatencyMs = 0);
// The reason of a degraded result in the current language.
wxString degradedText(const ScanResult& result, std::int32_t warnLatencyMs = 0);
// The days from `now` to a certificate's expiry (both Unix seconds) as the degradation rule counts
// them, a part day as one; once it has expired, the days since as a negative number (-1 on the
// first day after).
long long certificateDaysLeft(std::int64_t notAfter, std::int64_t now);
// The latency warning (ms, 0 none) of the target's service of that name.
std::int32_t warnLatencyOf(const Target& target, const std::string& serviceName);
// A duration as people read it: seconds below a minute, minutes below an hour, then hours and
// minutes, then days and hours.
wxString durationText(std::int64_t seconds);
