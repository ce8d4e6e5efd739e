/*
 * Connects outage changes to the dispatcher. Settings are checked before they reach it, and each
 * change is matched to its target by hostname, turned into an event and posted if it yields one. A
 * test goes straight to the dispatcher and waits.
 */
#include "actions/OutageActions.h"

#include "actions/OutageEvents.h"

#include <unordered_map>

OutageActions::OutageActions() : OutageActions(ActionDispatcher::Options{}) {}

OutageActions::OutageActions(ActionDispatcher::Options options)
    : dispatcher_(std::move(options)), monitor_(thisMachineName()) {}

void OutageActions::configure(const AppConfig::Actions& actions) {
    dispatcher_.configure(ActionSettings::fromTexts(actions.program, actions.webhook, actions.header,
                                                    actions.webhookFormat, actions.onWarnings));
}

bool OutageActions::active() const {
    return dispatcher_.settings().any();
}

void OutageActions::apply(const std::vector<OutageChange>& changes, const std::vector<Target>& targets,
                          std::int64_t now) {
    if (changes.empty() || !active()) {
        return;
    }
    std::unordered_map<std::string, const Target*> byName;
    byName.reserve(targets.size());
    for (const Target& target : targets) {
        // The first target wins when hostnames repeat. The pointers refer to the caller's vector,
        // so the map must not outlive this call.
        byName.emplace(target.hostname, &target);
    }
    for (const OutageChange& change : changes) {
        const auto found = byName.find(change.hostname);
        // A host without a target is passed as null, which yields no event.
        if (auto event =
                outageEvent(change, found == byName.end() ? nullptr : found->second, monitor_, now)) {
            dispatcher_.post(*event);
        }
    }
}

std::vector<ActionReport> OutageActions::test(std::int64_t now) {
    return dispatcher_.test(testEvent(monitor_, now));
}
