#pragma once

// When a failing service raises an alarm. The values are stored in the
// settings file, the database and the configuration file.
enum class AlarmMode : int {
    EveryFailure = 0, // every timeout raises an alarm
    Once = 1,         // the first timeout of an outage raises it
    AfterRetries = 2, // timeouts raise it once the outage has lasted 3 scan periods
};
