#include "ui/windows/HostLookup.h"

#include "probe/Resolver.h"
#include "scan/ScanScheduler.h"

#include <memory>
#include <mutex>
#include <thread>
#include <utility>

struct HostLookup::State {
    std::mutex mutex;
    std::optional<std::string> answer;
};

std::string resolveHostAddress(const std::string& hostname) {
    // The probes' own resolver (c-ares: the hosts file and the name servers,
    // with the same rules for the form of a name), within one probe time
    // limit: a name accepted here is one the probes can look up.
    static Resolver resolver;
    const Resolution found = resolver.resolve(hostname, Deadline(ScanScheduler::kProbeTimeoutMs));
    return found.resolved() ? found.addresses.front().text() : std::string();
}

HostLookup::HostLookup(const std::string& hostname, HostResolver resolver)
    : state_(std::make_shared<State>()) {
    // Detached: the resolver may block for many seconds and cannot be
    // stopped; the shared state outlives whichever side ends first.
    std::thread([state = state_, hostname, resolver = std::move(resolver)] {
        std::string address = resolver(hostname);
        std::lock_guard lock(state->mutex);
        state->answer = std::move(address);
    }).detach();
}

HostLookup::~HostLookup() = default;

std::optional<std::string> HostLookup::answer() const {
    std::lock_guard lock(state_->mutex);
    return state_->answer;
}
