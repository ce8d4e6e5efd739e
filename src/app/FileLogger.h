#pragma once

#include "app/ILoggerSink.h"

#include <string>

// Appends log lines to a file. The file is opened without following a
// symbolic link; if it is deleted while the program runs, a new one is made
// within 1000 lines (at once when writing had failed).
class FileLogger : public ILoggerSink {
public:
    explicit FileLogger(std::string path);
    ~FileLogger() override;
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    void write(LogLevel level, const std::string& line) override;

private:
    void open();
    void close();

    std::string path_;
    int fd_ = -1;
    bool failed_ = true;
    int linesSinceCheck_ = 0;
};
