#include "app/Logger.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMessageBufferSize = 2048;

} // namespace

const char* logLevelTag(LogLevel level) {
    switch (level) {
    case LogLevel::DEBUG:
        return "[DEBUG]";
    case LogLevel::INFO:
        return "[INFO]";
    case LogLevel::WARN:
        return "[WARN]";
    case LogLevel::ERROR:
        return "[ERROR]";
    }
    return "[LOG]";
}

Logger& Logger::instance() {
    // Never destroyed: threads may still log while static objects go away.
    static Logger* logger = new Logger();
    return *logger;
}

void Logger::addSink(std::shared_ptr<ILoggerSink> sink) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(sink));
}

void Logger::removeSink(const std::shared_ptr<ILoggerSink>& sink) {
    std::lock_guard lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void Logger::write(LogLevel level, const std::string& line) {
    std::lock_guard lock(mutex_);
    for (const auto& sink : sinks_) {
        sink->write(level, line);
    }
}

std::string formatLogLine(LogLevel level, const std::string& message, std::int64_t unixMillis) {
    const std::time_t seconds = static_cast<std::time_t>(unixMillis / 1000);
    const int millis = static_cast<int>(unixMillis % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "[%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(stamp + n, sizeof stamp - n, ".%03d]", millis);

    std::string line = stamp;
    line += ' ';
    line += logLevelTag(level);
    line += ' ';
    line += message;
    return line;
}

void logMessage(LogLevel level, const char* format, ...) {
    char buffer[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above; the analyzer misreads GCC builtins
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
    }
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Formatting happens before the logger's mutex is taken.
    const std::string line = formatLogLine(level, buffer, now);
    Logger::instance().write(level, line);
}

void addSink(std::shared_ptr<ILoggerSink> sink) {
    Logger::instance().addSink(std::move(sink));
}

std::string logFilePath() {
    if (const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
        runtimeDir != nullptr && *runtimeDir != '\0') {
        return std::string(runtimeDir) + "/vornelstead.log";
    }
    std::string cache;
    if (const char* xdgCache = std::getenv("XDG_CACHE_HOME"); xdgCache != nullptr && *xdgCache == '/') {
        cache = xdgCache;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        cache = std::string(home) + "/.cache";
    } else if (const passwd* pw = getpwuid(getuid());
               pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir != '\0') {
        // Never the shared /tmp: another user could make the folder there first.
        cache = std::string(pw->pw_dir) + "/.cache";
    } else {
        cache = "/tmp";
    }
    ::mkdir(cache.c_str(), 0700);
    const std::string folder = cache + "/vornelstead";
    // Private to the user: nobody else may create or replace the log inside it.
    ::mkdir(folder.c_str(), 0700);
    return folder + "/vornelstead.log";
}
