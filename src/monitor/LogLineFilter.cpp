/*
 * Decides line by line what the log window shows, by level first and then by the search. The
 * constructor folds and splits the search once, and shows() folds the line the same way; the words
 * may stand anywhere in the line and in any order.
 */
#include "monitor/LogLineFilter.h"

#include "monitor/HostFilter.h"

#include <algorithm>

namespace {

constexpr LogLevel kLevels[] = {LogLevel::DEBUG, LogLevel::INFO, LogLevel::WARN, LogLevel::ERROR};

} // namespace

std::optional<LogLevel> logLineLevel(std::string_view line) {
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    const std::size_t stampEnd = line.find("] [");
    if (stampEnd == std::string_view::npos) {
        return std::nullopt;
    }
    // Skips "] " but keeps the bracket of the tag: "[t] [WARN] x" leaves "[WARN] x".
    const std::string_view rest = line.substr(stampEnd + 2);
    for (const LogLevel level : kLevels) {
        if (rest.starts_with(logLevelTag(level))) {
            return level;
        }
    }
    return std::nullopt;
}

LogLineFilter::LogLineFilter(LogLevel least, const std::string& search) : least_(least) {
    const std::string folded = foldCase(search);
    std::size_t start = 0;
    while (start < folded.size()) {
        const std::size_t space = folded.find_first_of(" \t", start);
        const std::size_t end = space == std::string::npos ? folded.size() : space;
        // Two blanks in a row, or one at either end, give no empty word.
        if (end > start) {
            words_.push_back(folded.substr(start, end - start));
        }
        start = end + 1;
    }
}

bool LogLineFilter::shows(std::string_view line) const {
    const std::optional<LogLevel> level = logLineLevel(line);
    // A line without a level passes here but must still hold the words.
    if (level && static_cast<unsigned>(*level) < static_cast<unsigned>(least_)) {
        return false;
    }
    if (words_.empty()) {
        return true;
    }
    const std::string folded = foldCase(std::string(line));
    return std::all_of(words_.begin(), words_.end(),
                       [&](const std::string& word) { return folded.find(word) != std::string::npos; });
}
