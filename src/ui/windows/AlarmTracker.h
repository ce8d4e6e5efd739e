#pragma once

#include "model/Target.h"
#include "scan/ScanResult.h"

#include <wx/colour.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// One (hostname, service name) pair: the key of a result, of an outage and of a list cell.
using OutageKey = std::pair<std::string, std::string>;

// Hash of a key, for the tables of a whole list's results (thousands of hosts share long name
// prefixes, which makes ordered comparisons slow).
struct OutageKeyHash {
    std::size_t operator()(const OutageKey& key) const {
        const std::size_t h = std::hash<std::string>()(key.first);
        return h ^ (std::hash<std::string>()(key.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

// Decides which timeout results are outages worth an alarm, by the alarm mode: every timeout,
// the first of an outage, or every timeout once the outage has lasted three scan periods. An
// outage starts with a timeout and ends with the next result that is not one.
class AlarmTracker {
public:
    // Cell colours of a result: an alarm is brighter than a plain timeout.
    static const wxColour kAlarmColour;

    // Records `result` (seen at `now`, seconds) and returns the colour of its cell: the alarm
    // colour when it raises an alarm (and then appends its key to `outages`), the timeout colour,
    // the available or failure colour, or an invalid colour for an unknown status. A mode other
    // than 0, 1 and 2 never alarms; `period` below 1 counts as 1.
    wxColour evaluateAlarm(const ScanResult& result, std::int64_t now, int period, int mode,
                           std::vector<OutageKey>& outages);

    // Forgets every outage (a restart of the window).
    void clear();
    bool inOutage(const OutageKey& key) const { return failureStart_.count(key) != 0; }
    // The time of the outage's first timeout, or -1 when there is none.
    std::int64_t failureStart(const OutageKey& key) const;

private:
    std::map<OutageKey, std::int64_t> failureStart_;
    std::set<OutageKey> alarmedOnce_;
};

// The alarm mode for a host's results: its own override (0, 1 or 2) when it has one, else the
// global mode.
int effectiveAlarmMode(const Target& target, int globalMode);
// The period that "after retries" counts in: the host's own scan period when it has one, else
// the global one; at least 1 second.
int effectiveAlarmPeriod(const Target& target, int globalPeriod);
