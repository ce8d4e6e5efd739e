#pragma once

#include "model/ScanResult.h"

#include <mutex>
#include <string>
#include <unordered_map>

// Writes one log line per probe result, at INFO only when the result changes
// its service's state: a status other than the one before, which covers
// every outage's start (a failure after an answer, or a first result that
// fails) and end (an answer after a failure). A result like the one before,
// and a first one that answers, go at DEBUG, which the log leaves out unless
// asked: at tens of thousands of results a minute the log then holds days
// instead of minutes. A degraded answer says why, and becoming degraded or
// no longer degraded is a change of state too. Safe to call from every thread.
class ResultLog {
public:
    void record(const ScanResult& result);

private:
    std::mutex mutex_;
    struct State {
        ProbeStatus status;
        bool degraded;
        bool operator==(const State&) const = default;
    };
    // By host, then service: the state of the newest result logged.
    std::unordered_map<std::string, std::unordered_map<std::string, State>> states_;
};
