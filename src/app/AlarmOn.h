#pragma once

// Which failures of a service can raise an alarm. The values are stored in the
// settings file, the database and the configuration file.
enum class AlarmOn : int {
    TimeoutsOnly = 0, // only a timeout; a refused port or an error never alarms
    AnyFailure = 1,   // a timeout, a refused port, an error or an unexpected HTTP status
    // any failure, and an answer that crossed a threshold of its service (degraded: loss, slow, a
    // certificate about to expire, the expected text missing)
    FailuresAndWarnings = 2,
};
