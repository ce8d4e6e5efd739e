/*
 * Writes a log line to the given stream, wrapped in an ANSI colour code and a reset when colour is
 * on and the level is a named one, then ends and flushes it.
 */
#include "app/ConsoleLogger.h"

namespace {

const char* colourPrefix(LogLevel level) {
    switch (level) {
    case LogLevel::DEBUG:
        return "\x1b[36m";
    case LogLevel::INFO:
        return "\x1b[32m";
    case LogLevel::WARN:
        return "\x1b[33m";
    case LogLevel::ERROR:
        return "\x1b[31m";
    }
    return "";
}

// A negative level becomes a huge unsigned number here, so one comparison rejects both ends of the
// range.
bool isNamedLevel(LogLevel level) {
    return static_cast<unsigned>(level) <= static_cast<unsigned>(LogLevel::ERROR);
}

} // namespace

ConsoleLogger::ConsoleLogger(bool useColour, std::FILE* out) : useColour_(useColour), out_(out) {}

void ConsoleLogger::write(LogLevel level, const std::string& line) {
    const bool colour = useColour_ && isNamedLevel(level);
    if (colour) {
        std::fputs(colourPrefix(level), out_);
    }
    std::fwrite(line.data(), 1, line.size(), out_);
    if (colour) {
        std::fputs("\x1b[0m", out_);
    }
    std::fputc('\n', out_);
    std::fflush(out_);
}
