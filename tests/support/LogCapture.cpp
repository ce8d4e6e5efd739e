/*
 * Registers a sink with the application's logger on construction and removes it on destruction, so
 * tests can count what was logged in between. The sink guards its lines with a mutex, and the
 * counting methods work on a copy of them.
 */
#include "support/LogCapture.h"

#include "app/Logger.h"

namespace test {

class LogCapture::Sink : public ILoggerSink {
public:
    void write(LogLevel, const std::string& line) override {
        // Lines may arrive from a worker thread while the test is reading.
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    addSink(sink_);
}

LogCapture::~LogCapture() {
    Logger::instance().removeSink(sink_);
}

std::vector<std::string> LogCapture::lines() const {
    return sink_->lines();
}

int LogCapture::count(LogLevel level, const std::string& text) const {
    // With the tag "[ERROR]" and the text "x", a line ending in "[ERROR] x" counts and one ending
    // in "[ERROR] xy" doesn't.
    const std::string suffix = std::string(logLevelTag(level)) + " " + text;
    int n = 0;
    for (const auto& line : lines()) {
        // The size test comes first because the subtraction would wrap around on a shorter line.
        if (line.size() >= suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
            ++n;
        }
    }
    return n;
}

int LogCapture::countContaining(const std::string& text) const {
    int n = 0;
    for (const auto& line : lines()) {
        if (line.find(text) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

void LogCapture::clear() {
    sink_->clear();
}

} // namespace test
