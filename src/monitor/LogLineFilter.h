#pragma once

#include "app/ILoggerSink.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which lines of the log the log window shows: those of the chosen level and above (a line
// without a level tag, such as the note that older lines were left out, always) that hold every
// word of the search, letters compared without regard to case. It knows nothing of the display.
class LogLineFilter {
public:
    LogLineFilter() = default;
    LogLineFilter(LogLevel least, const std::string& search);

    LogLevel least() const { return least_; }
    bool searching() const { return !words_.empty(); }
    bool shows(std::string_view line) const;

private:
    LogLevel least_ = LogLevel::DEBUG;
    std::vector<std::string> words_; // folded
};

// The level of a log line by its tag after the time stamp ("[...] [WARN] ..."); nothing for a
// line without one.
std::optional<LogLevel> logLineLevel(std::string_view line);
