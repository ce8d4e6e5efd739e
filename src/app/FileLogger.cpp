#include "app/FileLogger.h"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLinesBetweenChecks = 1000;

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Writes all of `data`, retrying after interruptions and short writes.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

FileLogger::FileLogger(std::string path) : path_(std::move(path)) {
    open();
}

FileLogger::~FileLogger() {
    close();
}

void FileLogger::open() {
    if (path_.empty()) {
        return;
    }
    // O_NOFOLLOW: a link planted at the log's name must not redirect our writes.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    failed_ = fd_ < 0;
    if (failed_) {
        std::cerr << "Failed to open log file: " << path_ << '\n';
    }
}

void FileLogger::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void FileLogger::write(LogLevel /*level*/, const std::string& line) {
    bool checkDue = failed_;
    if (!checkDue && ++linesSinceCheck_ >= kLinesBetweenChecks) {
        checkDue = true;
    }
    if (checkDue) {
        linesSinceCheck_ = 0;
        if (!fileExists(path_)) {
            close();
            open();
        }
    }
    if (fd_ < 0) {
        return;
    }
    std::string text = line;
    text += '\n';
    // One write per line keeps lines whole for readers of the file.
    if (!writeAll(fd_, text.data(), text.size())) {
        failed_ = true;
    }
}
