#pragma once

#include "actions/ActionDispatcher.h"
#include "app/AppConfig.h"
#include "model/Target.h"
#include "monitor/OutageTracker.h"

#include <cstdint>
#include <string>
#include <vector>

// The actions of a monitoring program: takes the outages' changes of each batch of results and
// hands their starts and ends to the configured program and webhook, skipping hosts whose actions
// are off. Both the desktop and the headless program feed it; it never makes them wait.
class OutageActions {
public:
    OutageActions();
    explicit OutageActions(ActionDispatcher::Options options);

    // The settings file's actions, checked (unusable values are logged and left out).
    void configure(const AppConfig::Actions& actions);
    void apply(const std::vector<OutageChange>& changes, const std::vector<Target>& targets,
               std::int64_t now);
    // Runs each configured action with a test event and waits for it; a line an action.
    std::vector<ActionReport> test(std::int64_t now);
    // Whether any action is configured.
    bool active() const;

private:
    ActionDispatcher dispatcher_;
    std::string monitor_;
};
