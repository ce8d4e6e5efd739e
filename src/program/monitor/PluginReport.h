#pragma once

#include "model/ProbeResult.h"
#include "model/Service.h"
#include "program/monitor/MonitorOptions.h"

#include <cstdint>
#include <optional>
#include <string>

// The states of a monitoring plugin; the values are its exit statuses.
enum class PluginState : int {
    Ok = 0,
    Warning = 1,
    Critical = 2,
    Unknown = 3,
};

// "OK", "WARNING", "CRITICAL", "UNKNOWN".
const char* pluginStateName(PluginState state);

// What was checked, and against which thresholds.
struct PluginCheck {
    std::string host;
    Protocol protocol = Protocol::ICMP;
    std::uint16_t port = 0;
    std::int32_t timeoutMs = 5000;
    CheckLimit warning; // the loss defaults to the catalogue's (20 %) when not given
    CheckLimit critical;
    std::optional<int> certificateWarningDays; // the catalogue's (14) when not given; 0: never
    std::optional<int> certificateCriticalDays;
};

// One probe's result judged as a monitoring plugin judges it and written as one line in the
// plugins' form: the status word, what was seen (with the reason on every failure and every
// warning) and the performance data after a bar, e.g.
//   VORNELSTEAD OK - 127.0.0.1 ICMP 0.04 ms, loss 0% | rta=0.040ms;200.000;500.000;0; pl=0%;20;60;0;
//   VORNELSTEAD CRITICAL - 127.0.0.1 TCP port 5432: connection refused | time=U;;;0;5.000000
// A failed probe is CRITICAL; an answer that crosses a critical threshold is CRITICAL, one that
// crosses a warning threshold WARNING.
class PluginReport {
public:
    PluginReport(const PluginCheck& check, const ProbeResult& result, std::int64_t now);

    PluginState state() const { return state_; }
    // Why the state is not OK, empty when it is.
    const std::string& reason() const { return reason_; }
    std::string line() const;

private:
    void judge();
    // The reason when the answer crosses these thresholds (the missing text only when it counts).
    std::optional<std::string> crossed(const CheckLimit& limit, std::optional<int> certificateDays,
                                       bool textCounts) const;
    std::string summary() const;
    std::string performanceData() const;
    // The certificate's whole days left, when the result knows its expiry.
    std::optional<std::int64_t> certificateDaysLeft() const;
    std::optional<int> lossPercent() const;

    PluginCheck check_;
    ProbeResult result_;
    std::int64_t now_;
    PluginState state_ = PluginState::Ok;
    std::string reason_;
};

// The reason of a failure for a reader who sees only that line: the probe's own words, else the
// outcome's ("no answer within 5 s", "connection refused"); an expired certificate counts the
// days since ("certificate expired 3 days ago").
std::string pluginFailureReason(const ProbeResult& result, std::int32_t timeoutMs, std::int64_t now);
