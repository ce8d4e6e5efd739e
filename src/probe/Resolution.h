#pragma once

#include "probe/SocketAddress.h"

#include <vector>

// What looking a host up came to: its addresses in the order to try them, or
// why there are none.
struct Resolution {
    enum class Outcome {
        Resolved, // `addresses` holds at least one address
        Failed,   // the name does not resolve (or the lookup failed)
        TimedOut, // no answer before the probe's deadline
    };

    Outcome outcome = Outcome::Failed;
    std::vector<SocketAddress> addresses;

    bool resolved() const { return outcome == Outcome::Resolved; }
};
