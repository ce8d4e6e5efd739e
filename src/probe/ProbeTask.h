#pragma once

#include "probe/DnsLookup.h"
#include "probe/ProbeAttempt.h"
#include "probe/ProbeLoop.h"
#include "probe/ProbeRequest.h"
#include "probe/Resolution.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One probe on a loop: it looks the host up, then tries its addresses by
// Happy Eyeballs (RFC 8305): the preferred address first, the other family
// next, and a further address whenever 250 ms pass without an answer or the
// last try failed. The first address to answer decides and the other tries
// end; when none answers, the outcome that tells the most wins (a refusal
// over a time-out over an error). All of it within the probe's one limit.
class ProbeTask : public ProbeAttempt::Listener {
public:
    static constexpr std::chrono::milliseconds kNextAddressDelay{250};

    ProbeTask(ProbeLoop& loop, const ProbeRequest& request);
    ~ProbeTask() override;
    ProbeTask(const ProbeTask&) = delete;
    ProbeTask& operator=(const ProbeTask&) = delete;

    void setCompletion(ProbeCompletion done) { completion_ = std::move(done); }
    ProbeCompletion takeCompletion() { return std::move(completion_); }

    void begin();

    // The addresses in the order Happy Eyeballs tries them: the first
    // address's family, then the other, alternating, each family in the
    // order given.
    static std::vector<SocketAddress> interleaveFamilies(const std::vector<SocketAddress>& addresses);

private:
    void resolved(Resolution resolution);
    void startNextAttempt();
    std::unique_ptr<ProbeAttempt> makeAttempt(const SocketAddress& address);
    void answered(ProbeAttempt& attempt) override;
    void ended(ProbeAttempt& attempt, ProbeResult result, bool answered) override;
    void deadlinePassed();
    void consider(const ProbeResult& result);
    bool anyAttemptRunning() const;
    void finish(ProbeResult result);

    ProbeLoop& loop_;
    const ProbeRequest request_;
    ProbeCompletion completion_;
    bool done_ = false;
    std::string webRequest_;
    std::vector<std::uint8_t> datagram_;
    std::unique_ptr<DnsLookup> lookup_;
    std::vector<SocketAddress> addresses_;
    std::size_t nextAddress_ = 0;
    std::vector<std::unique_ptr<ProbeAttempt>> attempts_;
    std::optional<ProbeResult> best_;
    std::optional<ProbeLoop::TimerId> deadline_;
    std::optional<ProbeLoop::TimerId> nextAddressTimer_;
};
