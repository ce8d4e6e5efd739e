#pragma once

#include "model/ProbeResult.h"
#include "probe/SocketAddress.h"

#include <utility>

class ProbeLoop;

// One probe's try of one of its host's addresses, as a state machine on the
// probe's loop. It tells its probe when the address answers (a connection,
// a datagram or an echo back) and when it has its outcome; an outcome
// without an answer lets another address decide.
class ProbeAttempt {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // The address answered; the exchange on it may go on.
        virtual void answered(ProbeAttempt& attempt) = 0;
        virtual void ended(ProbeAttempt& attempt, ProbeResult result, bool answered) = 0;
    };

    ProbeAttempt(ProbeLoop& loop, Listener& listener, const SocketAddress& address)
        : loop_(loop), listener_(listener), address_(address) {}
    virtual ~ProbeAttempt() = default;
    ProbeAttempt(const ProbeAttempt&) = delete;
    ProbeAttempt& operator=(const ProbeAttempt&) = delete;

    // Sends the first packet; may end the attempt at once.
    virtual void begin() = 0;
    // The outcome when the probe's time is up now; ends the attempt.
    virtual ProbeResult atDeadline() = 0;
    // Ends the attempt without an outcome (another address decided).
    virtual void cancel() = 0;

    bool over() const { return over_; }
    bool hasAnswered() const { return answered_; }

protected:
    void markAnswered() {
        answered_ = true;
        listener_.answered(*this);
    }
    // Reports the outcome once; the attempt must have let go of its socket.
    void end(ProbeResult result, bool answered) {
        if (!over_) {
            over_ = true;
            listener_.ended(*this, std::move(result), answered);
        }
    }
    void markOver() { over_ = true; }

    ProbeLoop& loop_;
    Listener& listener_;
    const SocketAddress address_;

private:
    bool over_ = false;
    bool answered_ = false;
};
