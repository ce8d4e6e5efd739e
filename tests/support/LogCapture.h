#pragma once

#include "app/ILoggerSink.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test {

// Collects every log line while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // How many lines end with "[TAG] text" for the level's tag.
    int count(LogLevel level, const std::string& text) const;
    // How many lines carry the text anywhere.
    int countContaining(const std::string& text) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

} // namespace test
