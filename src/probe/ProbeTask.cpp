/*
 * Carries one probe from begin() to a single outcome for the loop. The host's addresses come from
 * the resolver at once or from a DnsLookup, resolved() puts them in order, and startNextAttempt()
 * opens tries that report back through answered() and ended(). Failures are weighed into best_,
 * while an answer or the deadline leads straight to finish(). Since finish() sets done_ and the
 * callbacks that could end the probe check it, a late event cannot hand over a second outcome. The
 * state is unlocked because it belongs to the loop's thread.
 */
#include "probe/ProbeTask.h"

#include "probe/DatagramAttempt.h"
#include "probe/FailureReason.h"
#include "probe/IcmpAttempt.h"
#include "probe/Resolver.h"
#include "probe/StreamAttempt.h"
#include "probe/UdpPayloadStrategy.h"
#include "probe/WebResponse.h"

#include <openssl/ssl.h>

#include <algorithm>

namespace {

// When no address answers, the outcome that tells the most: a refusal shows
// a live host, a time-out a silent or unreachable one.
int weight(ProbeStatus status) {
    switch (status) {
    case ProbeStatus::Refused:
        return 3;
    case ProbeStatus::Timeout:
        return 2;
    default:
        return 1;
    }
}

} // namespace

ProbeTask::ProbeTask(ProbeLoop& loop, const ProbeRequest& request) : loop_(loop), request_(request) {
    // The request text and the datagram depend on the probe and not on the address, so they are
    // built once here and used by each try.
    if (request_.protocol == Protocol::HTTP || request_.protocol == Protocol::HTTPS) {
        const std::uint16_t defaultPort = request_.protocol == Protocol::HTTP ? 80 : 443;
        webRequest_ = webRequest(webHost(request_.host, request_.port, defaultPort), request_.httpPath);
    } else if (request_.protocol == Protocol::UDP) {
        datagram_ = payloadForPort(request_.port);
    }
}

// The tries and the lookup go before the timers they may still hold.
ProbeTask::~ProbeTask() {
    // Set first, so that a callback arriving during the teardown finds the probe done and returns.
    done_ = true;
    attempts_.clear();
    lookup_.reset();
    // The timer actions hold a bare `this`; one left in the loop would run on a destroyed task.
    if (deadline_) {
        loop_.cancelTimer(*deadline_);
    }
    if (nextAddressTimer_) {
        loop_.cancelTimer(*nextAddressTimer_);
    }
}

void ProbeTask::begin() {
    // The path goes into the request line: one that would break it is refused, not sent.
    const bool web = request_.protocol == Protocol::HTTP || request_.protocol == Protocol::HTTPS;
    if (web && !isRequestTarget(request_.httpPath)) {
        finish(ProbeResult{ProbeStatus::Error, -1, "HTTP path unusable in a request"});
        return;
    }
    const auto limit = std::chrono::milliseconds(request_.timeoutMs < 0 ? 0 : request_.timeoutMs);
    // Set before the lookup, so that looking the name up uses the same limit: of 5000 ms, a lookup
    // of 1200 ms leaves 3800 ms for the tries. A negative limit counts as 0 and is due at once.
    deadline_ = loop_.addTimer(ProbeLoop::Clock::now() + limit, [this] {
        // This timer has fired, so its id is forgotten before finish() could try to cancel it.
        deadline_.reset();
        deadlinePassed();
    });
    // A protocol value ordered after HTTPS gets a default Resolution, whose outcome is Failed, so
    // resolved() ends the probe in Error without a lookup.
    const auto known = request_.protocol > Protocol::HTTPS
                           ? std::optional<Resolution>(Resolution{})
                           : loop_.context().resolver->answerAtOnce(request_.host);
    if (known) {
        resolved(*known);
        return;
    }
    lookup_ = std::make_unique<DnsLookup>(loop_, *loop_.context().resolver, request_.host,
                                          [this](Resolution r) { resolved(std::move(r)); });
}

std::vector<SocketAddress> ProbeTask::interleaveFamilies(const std::vector<SocketAddress>& addresses) {
    if (addresses.empty()) {
        return {};
    }
    const int first = addresses.front().family();
    std::vector<SocketAddress> preferred;
    std::vector<SocketAddress> other;
    for (const SocketAddress& a : addresses) {
        (a.family() == first ? preferred : other).push_back(a);
    }
    std::vector<SocketAddress> order;
    // With three addresses of the first family and one of the other, the order is first, other,
    // first, first: once a family runs out, the rest of the longer one follow in turn.
    for (std::size_t i = 0; i < std::max(preferred.size(), other.size()); ++i) {
        if (i < preferred.size()) {
            order.push_back(preferred[i]);
        }
        if (i < other.size()) {
            order.push_back(other[i]);
        }
    }
    return order;
}

void ProbeTask::resolved(Resolution resolution) {
    // An answer that comes after the probe has ended must not open new tries.
    if (done_) {
        return;
    }
    if (!resolution.resolved()) {
        // A name server that did not answer in time is no answer; a name
        // that does not resolve is an error.
        finish(ProbeResult{resolution.outcome == Resolution::Outcome::TimedOut ? ProbeStatus::Timeout
                                                                               : ProbeStatus::Error,
                           -1, FailureReason::nameLookup(resolution.outcome)});
        return;
    }
    addresses_ = interleaveFamilies(resolution.addresses);
    startNextAttempt();
}

void ProbeTask::startNextAttempt() {
    // Reached from resolved(), from the timer and from ended(). A try that fails early replaces
    // the pending timer: if the first fails at 100 ms, the second starts then and a third is due
    // at 350 ms, not at 250 ms.
    if (nextAddressTimer_) {
        loop_.cancelTimer(*nextAddressTimer_);
        nextAddressTimer_.reset();
    }
    if (done_ || nextAddress_ >= addresses_.size()) {
        return;
    }
    // The index moves on before begin(), because a try that ends at once calls back into this
    // method through ended(), which would otherwise take the same address again.
    const SocketAddress& address = addresses_[nextAddress_++];
    // Such a nested call may grow the vector while this try's begin() still runs; the try is held
    // by pointer and so stays where it is.
    attempts_.push_back(makeAttempt(address));
    attempts_.back()->begin(); // may end at once, and start the next itself
    // After begin() the probe may be over, or a nested call may have set the timer already; a
    // second timer would overwrite the first one's id and leave it impossible to cancel.
    if (!done_ && !nextAddressTimer_ && nextAddress_ < addresses_.size() && anyAttemptRunning()) {
        nextAddressTimer_ = loop_.addTimer(ProbeLoop::Clock::now() + kNextAddressDelay, [this] {
            nextAddressTimer_.reset();
            startNextAttempt();
        });
    }
}

std::unique_ptr<ProbeAttempt> ProbeTask::makeAttempt(const SocketAddress& address) {
    switch (request_.protocol) {
    case Protocol::ICMP: {
        const auto limit = std::chrono::milliseconds(std::max(request_.timeoutMs, 0));
        return std::make_unique<IcmpAttempt>(loop_, *this, address, request_.echoCount,
                                             IcmpAttempt::spacingWithin(request_.echoCount, limit));
    }
    case Protocol::UDP:
        return std::make_unique<DatagramAttempt>(loop_, *this, address.withPort(request_.port), datagram_);
    default: {
        // Only HTTPS and TCP through TLS ask for the TLS context, which is made at that first use.
        const bool overTls =
            request_.protocol == Protocol::HTTPS || (request_.protocol == Protocol::TCP && request_.tls);
        ssl_ctx_st* tls = overTls ? loop_.context().tls->get() : nullptr;
        // The session cache goes along only with a TLS context, so a plain try, or one whose
        // context is null, gets neither.
        TlsSessionCache* sessions = tls != nullptr ? loop_.context().tlsSessions.get() : nullptr;
        const bool web = request_.protocol == Protocol::HTTP || request_.protocol == Protocol::HTTPS;
        // The expected text is passed on for the web probes alone; a TCP try gets an empty one
        // whatever the request holds.
        StreamAttempt::Web exchange{webRequest_,
                                    request_.host,
                                    request_.expectedStatus,
                                    tls,
                                    sessions,
                                    request_.port,
                                    request_.protocol == Protocol::TCP && request_.tls,
                                    web ? request_.httpContains : std::string()};
        return std::make_unique<StreamAttempt>(loop_, *this, address.withPort(request_.port),
                                               request_.protocol, std::move(exchange));
    }
    }
}

// An answer is not yet the outcome: the try goes on until it calls ended() or the deadline asks
// for its verdict, so done_ stays false here.
void ProbeTask::answered(ProbeAttempt& attempt) {
    // The first address to answer decides: the other tries end, and no
    // further one starts.
    if (nextAddressTimer_) {
        loop_.cancelTimer(*nextAddressTimer_);
        nextAddressTimer_.reset();
    }
    // With the index at the end, neither ended() nor startNextAttempt() finds a further address.
    nextAddress_ = addresses_.size();
    for (const auto& other : attempts_) {
        if (other.get() != &attempt && !other->over()) {
            // Cancelled tries stay in the list, since erasing them would change it during this
            // walk.
            other->cancel();
        }
    }
}

void ProbeTask::ended(ProbeAttempt& /*attempt*/, ProbeResult result, bool answered) {
    if (done_) {
        return;
    }
    // Once an address has answered, its outcome is final whatever its status, and is not weighed
    // against earlier failures.
    if (answered) {
        finish(std::move(result));
        return;
    }
    consider(result);
    // A failure is only noted while another try may still answer; the timer goes on pacing the
    // addresses left.
    if (anyAttemptRunning()) {
        return;
    }
    if (nextAddress_ < addresses_.size()) {
        startNextAttempt(); // a failed try hands over at once
        return;
    }
    // Holds a value here, because consider() has stored at least the result just given.
    finish(*best_);
}

void ProbeTask::deadlinePassed() {
    if (done_) {
        return;
    }
    for (const auto& attempt : attempts_) {
        if (attempt->over()) {
            continue;
        }
        // A try that has answered but not finished decides alone, even over a refusal noted
        // earlier from another address.
        if (attempt->hasAnswered()) {
            finish(attempt->atDeadline());
            return;
        }
        consider(attempt->atDeadline());
    }
    // Still looking the name up: no answer in time.
    finish(best_ ? *best_ : ProbeResult{ProbeStatus::Timeout, -1, {}});
}

void ProbeTask::consider(const ProbeResult& result) {
    // Only a heavier outcome replaces the kept one, so among equals the first stays, with its
    // details. A refusal (3) followed by a silent address (2) still ends as Refused.
    if (!best_ || weight(result.status) > weight(best_->status)) {
        best_ = result;
    }
}

bool ProbeTask::anyAttemptRunning() const {
    for (const auto& attempt : attempts_) {
        if (!attempt->over()) {
            return true;
        }
    }
    return false;
}

void ProbeTask::finish(ProbeResult result) {
    // Set before the tries are cancelled, so that anything they report back is ignored by ended().
    done_ = true;
    // Every failure says why; silence says for how long it was waited for.
    if (result.status == ProbeStatus::Timeout && result.details.empty()) {
        result.details = FailureReason::noAnswer(request_.timeoutMs);
    }
    for (const auto& attempt : attempts_) {
        if (!attempt->over()) {
            attempt->cancel();
        }
    }
    if (nextAddressTimer_) {
        loop_.cancelTimer(*nextAddressTimer_);
        nextAddressTimer_.reset();
    }
    if (deadline_) {
        loop_.cancelTimer(*deadline_);
        deadline_.reset();
    }
    // The loop destroys the task only after the current round of events, so the tries and timers
    // that led here can still return through it.
    loop_.finished(this, std::move(result));
}
