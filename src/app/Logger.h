#pragma once

#include "app/ILoggerSink.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The process's one logger: hands every finished line to each registered
// sink, in registration order, under one mutex so lines never interleave.
class Logger {
public:
    static Logger& instance();

    void addSink(std::shared_ptr<ILoggerSink> sink);
    void removeSink(const std::shared_ptr<ILoggerSink>& sink);
    void write(LogLevel level, const std::string& line);

private:
    Logger() = default;

    std::mutex mutex_;
    std::vector<std::shared_ptr<ILoggerSink>> sinks_;
};

// Formats a printf-style message (cut to 2047 characters), stamps it with the
// local time to the millisecond and the level tag, and logs it.
void logMessage(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The finished line for `message` at the given moment:
// "[YYYY-mm-dd HH:MM:SS.mmm] [TAG] message".
std::string formatLogLine(LogLevel level, const std::string& message, std::int64_t unixMillis);

void addSink(std::shared_ptr<ILoggerSink> sink);

// The log file: "vornelstead.log" in a folder private to the user
// ($XDG_RUNTIME_DIR, or ~/.cache/vornelstead when that is not set).
std::string logFilePath();
