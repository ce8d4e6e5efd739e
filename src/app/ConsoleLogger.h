#pragma once

#include "app/ILoggerSink.h"

#include <cstdio>

// Writes log lines to standard output, coloured by level when asked to.
class ConsoleLogger : public ILoggerSink {
public:
    explicit ConsoleLogger(bool useColour, std::FILE* out = stdout);
    void write(LogLevel level, const std::string& line) override;

private:
    bool useColour_;
    std::FILE* out_;
};
