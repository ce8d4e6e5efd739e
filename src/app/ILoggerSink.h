#pragma once

#include <string>

// The level of a log message. Values other than the four named ones are
// logged with the tag "[LOG]".
enum class LogLevel : unsigned {
    DEBUG = 0,
    INFO = 1,
    WARN = 2,
    ERROR = 3,
};

// "[DEBUG]", "[INFO]", "[WARN]", "[ERROR]", or "[LOG]" for any other value.
const char* logLevelTag(LogLevel level);

// Receives every finished log line (without a line end).
class ILoggerSink {
public:
    virtual ~ILoggerSink() = default;
    virtual void write(LogLevel level, const std::string& line) = 0;
};
