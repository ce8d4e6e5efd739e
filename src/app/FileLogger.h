#pragma once

#include "app/FileDescriptor.h"
#include "app/ILoggerSink.h"

#include <cstdint>
#include <string>

// Appends log lines to a file. The file is opened without following a
// symbolic link; if it is deleted while the program runs, a new one is made
// within 1000 lines (at once when writing had failed).
//
// The log is bounded: a line that would take the file past `maxBytes` first
// rotates it. The file becomes "<path>.1", an older "<path>.1" becomes
// "<path>.2" and so on up to "<path>.<keep>", the oldest is dropped, and a
// new file is started under the name (readers follow it by its new inode).
// So the log never holds more than (keep + 1) * maxBytes.
class FileLogger : public ILoggerSink {
public:
    static constexpr std::uint64_t kMaxBytes = std::uint64_t{10} * 1000 * 1000; // 10 MB
    static constexpr int kKeep = 3;

    explicit FileLogger(std::string path, std::uint64_t maxBytes = kMaxBytes, int keep = kKeep);
    ~FileLogger() override;
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    void write(LogLevel level, const std::string& line) override;

private:
    void open();
    void close();
    // The file's size now (someone may have emptied it meanwhile).
    std::uint64_t currentSize() const;
    void rotate();

    std::string path_;
    std::uint64_t maxBytes_;
    int keep_;
    std::uint64_t size_ = 0; // bytes in the file as far as this logger knows
    FileDescriptor fd_;
    bool failed_ = true;
    int linesSinceCheck_ = 0;
};
