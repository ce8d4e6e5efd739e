#pragma once

#include "app/ILoggerSink.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The process's one logger: hands every finished line to each registered
// sink, in registration order, under one mutex so lines never interleave.
class Logger {
public:
    static Logger& instance();

    void addSink(std::shared_ptr<ILoggerSink> sink);

    // The level named "DEBUG", "INFO", "WARN" (or "WARNING") or "ERROR", in any
    // case, or by its number 0 to 3; nothing for anything else.
    std::optional<LogLevel> logLevelNamed(std::string_view name);
    // "DEBUG", "INFO", "WARN" or "ERROR"; "LOG" for any other value.
    const char* logLevelName(LogLevel level);

    // `text` with every control character written out, so that a text from
    // outside (a host name from an imported file, a server's answer) can neither
    // start a forged log line nor drive a terminal: line feed, carriage return
    // and tab as \n, \r and \t, the other C0 codes and DEL as \xHH, the C1
    // codes, the marks, overrides and isolates of text direction and the line
    // and paragraph separators as \uHHHH. Everything else, other UTF-8
    // included, stays.
    std::string escapeControlCharacters(std::string_view text);
    void removeSink(const std::shared_ptr<ILoggerSink>& sink);
    void write(LogLevel level, const std::string& line);

    // The least level logMessage writes (INFO unless asked: DEBUG lines cost
    // nothing then, not even their formatting). Levels above ERROR always pass.
    void setMinimumLevel(LogLevel level) { minimum_.store(static_cast<unsigned>(level)); }
    LogLevel minimumLevel() const { return static_cast<LogLevel>(minimum_.load()); }
    bool logs(LogLevel level) const { return static_cast<unsigned>(level) >= minimum_.load(); }

private:
    Logger() = default;

    std::atomic<unsigned> minimum_{static_cast<unsigned>(LogLevel::INFO)};
    std::mutex mutex_;
    std::vector<std::shared_ptr<ILoggerSink>> sinks_;
};

// Formats a printf-style message (cut to 2047 characters), escapes its
// control characters (escapeControlCharacters), stamps it with the local time
// to the millisecond and the level tag, and logs it.
void logMessage(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The finished line for `message` at the given moment:
// "[YYYY-mm-dd HH:MM:SS.mmm] [TAG] message".
std::string formatLogLine(LogLevel level, const std::string& message, std::int64_t unixMillis);

void addSink(std::shared_ptr<ILoggerSink> sink);

// The level named "DEBUG", "INFO", "WARN" (or "WARNING") or "ERROR", in any
// case, or by its number 0 to 3; nothing for anything else.
std::optional<LogLevel> logLevelNamed(std::string_view name);
// "DEBUG", "INFO", "WARN" or "ERROR"; "LOG" for any other value.
const char* logLevelName(LogLevel level);

// `text` with every control character written out, so that a text from
// outside (a host name from an imported file, a server's answer) can neither
// start a forged log line nor drive a terminal: line feed, carriage return
// and tab as \n, \r and \t, the other C0 codes and DEL as \xHH, the C1
// codes, the marks, overrides and isolates of text direction (which reorder
// what a reader sees) and the line and paragraph separators as \uHHHH.
// Everything else, other UTF-8 included, stays.
std::string escapeControlCharacters(std::string_view text);

// The log file: "vornelstead.log" in a folder private to the user that
// survives a logout and a reboot, $XDG_STATE_HOME/vornelstead (by default
// ~/.local/state/vornelstead), made 0700 when missing.
std::string logFilePath();
