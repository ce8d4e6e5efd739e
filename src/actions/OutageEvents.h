#pragma once

#include "actions/ActionEvent.h"
#include "model/Target.h"
#include "monitor/OutageTracker.h"

#include <optional>
#include <string>

// What an outage's change says to the actions: its start (Raised) is an outage, its end
// (Recovered) a recovery; a change of its failing services while it goes on, or an alarm withdrawn
// because the rule changed while the host still fails, says nothing.
// A host that is gone or has its actions switched off gives nothing. `now` is in seconds.
std::optional<ActionEvent> outageEvent(const OutageChange& change, const Target* target,
                                       const std::string& monitor, std::int64_t now);

// A test event, as "Send a test" and --test-actions send.
ActionEvent testEvent(const std::string& monitor, std::int64_t now);

// This machine's name, as the events name the monitor that saw them.
std::string thisMachineName();
