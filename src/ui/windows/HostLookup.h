#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Resolves a host name (UTF-8) to the text of its first address, or an empty
// text when it does not resolve. Runs on a worker thread.
using HostResolver = std::function<std::string(const std::string& hostname)>;

// The probes' resolver (both families, the hosts file and the name servers
// through c-ares): the first address in the order the probes try them, as
// IPv4 or IPv6 text; empty when the lookup fails or finds nothing in time.
std::string resolveHostAddress(const std::string& hostname);

// One host name lookup on a thread of its own, so a window stays responsive
// while the system resolver waits. The thread shares only a small state with
// this object and never touches a window: the owner polls `answer` from the
// GUI thread. Dropping the object abandons the lookup; the thread finishes
// on its own (a resolver call cannot be interrupted) and its answer is lost.
class HostLookup {
public:
    HostLookup(const std::string& hostname, HostResolver resolver);
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // The address text once the lookup has finished (empty: it failed);
    // nothing while it runs.
    std::optional<std::string> answer() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
