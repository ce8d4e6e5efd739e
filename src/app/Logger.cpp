#include "app/Logger.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
    // Reached only by a value cast from outside the enumerators. With no default case, a compiler
    // can warn when a new level lacks its tag.
    return "[LOG]";
}

Logger& Logger::instance() {
    // Never destroyed: threads may still log while static objects go away.
    static Logger* logger = new Logger();
    return *logger;
}

// Duplicates are not looked for: a sink added twice gets each line twice.
void Logger::addSink(std::shared_ptr<ILoggerSink> sink) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(sink));
}

// Takes out every entry for this same object, and does nothing when there is none. Since write
// holds the same mutex, a line being written is finished before the sink is taken out.
void Logger::removeSink(const std::shared_ptr<ILoggerSink>& sink) {
    std::lock_guard lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

// The mutex stays locked while the sinks work, so a slow sink holds up every thread that logs. It
// is not recursive: a sink must not log, or add or remove sinks, from inside its own write.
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
    // strftime's count leaves out the terminating zero, so the milliseconds start on top of it:
    // for 1005 ms, 20 characters of date and time are followed by ".005]".
    std::snprintf(stamp + n, sizeof stamp - n, ".%03d]", millis);

    std::string line = stamp;
    line += ' ';
    line += logLevelTag(level);
    line += ' ';
    line += message;
    return line;
}

void logMessage(LogLevel level, const char* format, ...) {
    if (!Logger::instance().logs(level)) {
        return;
    }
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
    const std::string line = formatLogLine(level, escapeControlCharacters(buffer), now);
    Logger::instance().write(level, line);
}

namespace {

// The code point of the two- or three-byte UTF-8 sequence at `text[i]` when
// it is one that escapeControlCharacters writes out (C1, the marks,
// embeddings, overrides and isolates of text direction, the line and
// paragraph separators),
// with its length; 0 otherwise.
std::pair<unsigned, std::size_t> hiddenControlAt(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (at(i) == 0xc2 && i + 1 < text.size() && at(i + 1) >= 0x80 && at(i + 1) <= 0x9f) {
        return {at(i + 1), 2};
    }
    if (at(i) == 0xd8 && i + 1 < text.size() && at(i + 1) == 0x9c) {
        return {0x061c, 2}; // the Arabic letter mark
    }
    if (at(i) == 0xe2 && i + 2 < text.size()) {
        const unsigned code = 0x2000u | ((at(i + 1) & 0x3fu) << 6) | (at(i + 2) & 0x3fu);
        const bool bidi = (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069) ||
                          code == 0x200e || code == 0x200f || code == 0x2028 || code == 0x2029;
        if (bidi && (at(i + 1) & 0xc0) == 0x80 && (at(i + 2) & 0xc0) == 0x80) {
            return {code, 3};
        }
    }
    return {0, 0};
}

} // namespace

std::string escapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char escaped[8];
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' || byte == '\r' || byte == '\t') {
            out += byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : "\\t";
            ++i;
        } else if (byte < 0x20 || byte == 0x7f) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
            ++i;
        } else if (const auto [code, length] = hiddenControlAt(text, i); length > 0) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
            out += escaped;
            i += length;
        } else {
            // Other UTF-8 sequences pass through byte by byte: their continuation bytes are 0x80
            // to 0xbf, which match none of the branches above.
            out += text[i];
            ++i;
        }
    }
    return out;
}

void addSink(std::shared_ptr<ILoggerSink> sink) {
    Logger::instance().addSink(std::move(sink));
}

std::optional<LogLevel> logLevelNamed(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const struct {
        const char* name;
        const char* number;
        LogLevel level;
    } levels[] = {
        {"DEBUG", "0", LogLevel::DEBUG},  {"INFO", "1", LogLevel::INFO},   {"WARN", "2", LogLevel::WARN},
        {"WARNING", "2", LogLevel::WARN}, {"ERROR", "3", LogLevel::ERROR},
    };
    for (const auto& l : levels) {
        if (upper == l.name || upper == l.number) {
            return l.level;
        }
    }
    return std::nullopt;
}

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::DEBUG:
        return "DEBUG";
    case LogLevel::INFO:
        return "INFO";
    case LogLevel::WARN:
        return "WARN";
    case LogLevel::ERROR:
        return "ERROR";
    }
    return "LOG";
}

namespace {

// The user's home folder: $HOME, else the account's own (never the shared /tmp, where another
// user could make the folder first); empty when neither is known.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid());
        pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir != '\0') {
        return pw->pw_dir;
    }
    return {};
}

// Makes `folder` and every missing folder above it, each private to the user, as the XDG base
// directory rules ask of folders a program creates.
void makePrivateFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(folder.c_str(), 0700);
}

} // namespace

std::string logFilePath() {
    std::string state;
    // A relative XDG_STATE_HOME is to be ignored, as an unset one.
    if (const char* xdgState = std::getenv("XDG_STATE_HOME"); xdgState != nullptr && *xdgState == '/') {
        state = xdgState;
    } else if (const std::string home = homeFolder(); !home.empty()) {
        state = home + "/.local/state";
    } else {
        state = "/tmp";
    }
    while (state.size() > 1 && state.back() == '/') {
        state.pop_back();
    }
    const std::string folder = state + "/vornelstead";
    makePrivateFolders(folder);
    // Private to the user: nobody else may create or replace the log inside it. A folder left
    // open to others is closed again.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) != 0) {
        ::chmod(folder.c_str(), st.st_mode & 0700);
    }
    return folder + "/vornelstead.log";
}
