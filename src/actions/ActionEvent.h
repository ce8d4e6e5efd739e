#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What an action is told about: an outage, its end, a warning, or a test the user asked for.
enum class ActionEventKind { Outage, Recovery, Warning, Test };

// The word of a kind in the environment and the webhook body: "outage", "recovery", "warning", "test".
const char* actionEventName(ActionEventKind kind);

// A host named by an event, as the catalogue describes it.
struct ActionHost {
    std::string hostname;
    std::string address;
    std::string group;
    std::string description;
};

// One service of an event's hosts with its newest result.
struct ActionService {
    std::string host; // the hostname it belongs to
    std::string name;
    std::string protocol; // "ICMP", "TCP", ...
    int port = 0;
    std::string status;          // "Available", "Timeout", "Refused", "Error"; "Degraded" in a warning
    std::int64_t latencyUs = -1; // -1: none measured
    std::string details;
};

// One call of every configured action. Outages that start close together are one event with
// every host listed, the first host being the one whose outage started first.
struct ActionEvent {
    ActionEventKind kind = ActionEventKind::Test;
    std::vector<ActionHost> hosts;
    std::vector<ActionService> services; // the failing services (on recovery: those that had failed)
    std::int64_t startedAt = 0;          // Unix time of the (first) outage's start
    std::int64_t durationSeconds = 0;    // from the start to the recovery (or to now)
    std::string monitor;                 // the machine that saw it
    // A recovery that ends a warning (every service answered, some crossing a threshold): told
    // only to those who asked for warnings.
    bool endsWarning = false;
};
