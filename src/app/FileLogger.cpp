#include "app/FileLogger.h"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLinesBetweenChecks = 1000;

// lstat does not follow links, so a dangling link still counts as present and no reopen is tried.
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

FileLogger::FileLogger(std::string path, std::uint64_t maxBytes, int keep)
    : path_(std::move(path)), maxBytes_(maxBytes), keep_(keep) {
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
    fd_.reset(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    failed_ = !fd_.valid();
    if (failed_) {
        std::cerr << "Failed to open log file: " << path_ << '\n';
        return;
    }
    // A log an older version left readable by others becomes the user's alone.
    struct stat st {};
    if (::fstat(fd_.get(), &st) == 0 && (st.st_mode & 077) != 0) {
        ::fchmod(fd_.get(), st.st_mode & 0600);
    }
    size_ = currentSize();
}

std::uint64_t FileLogger::currentSize() const {
    struct stat st {};
    return fd_.valid() && ::fstat(fd_.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Closes first, since an open descriptor would follow the renamed file. Going from oldest to
// newest frees each name before it is needed: with keep_ 3, ".2" moves to ".3", ".1" to ".2", then
// the log itself to ".1".
void FileLogger::rotate() {
    close();
    for (int i = keep_; i >= 1; --i) {
        const std::string older = path_ + "." + std::to_string(i);
        const std::string newer = i == 1 ? path_ : path_ + "." + std::to_string(i - 1);
        if (i == keep_) {
            ::unlink(older.c_str());
        }
        ::rename(newer.c_str(), older.c_str());
    }
    if (keep_ <= 0) {
        ::unlink(path_.c_str());
    }
    open();
}

void FileLogger::close() {
    fd_.close();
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
    if (!fd_.valid()) {
        return;
    }
    std::string text = line;
    text += '\n';
    if (size_ + text.size() > maxBytes_ && size_ > 0) {
        // Emptied by the log window meanwhile, or really full.
        size_ = currentSize();
        if (size_ + text.size() > maxBytes_ && size_ > 0) {
            rotate();
            if (!fd_.valid()) {
                return;
            }
        }
    }
    // One write per line keeps lines whole for readers of the file.
    if (!writeAll(fd_.get(), text.data(), text.size())) {
        failed_ = true;
        return;
    }
    size_ += text.size();
}
