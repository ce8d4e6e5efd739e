#include "app/LogFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace {

constexpr std::size_t kChunk = std::size_t{64} * 1024;

// Reads up to `size` bytes at `offset`; the count read, or -1 on error.
ssize_t readAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
    ssize_t n = 0;
    do {
        n = ::pread(fd, data, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

LogFileReader::LogFileReader(std::string path, std::size_t maxInitialLines)
    : path_(std::move(path)), maxInitialLines_(maxInitialLines) {}

LogFileReader::~LogFileReader() {
    close();
}

bool LogFileReader::open() {
    close();
    // O_NOFOLLOW, as the logger does: a link planted at the name is not read.
    fd_.reset(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd_.valid()) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) {
        close();
        return false;
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
    position_ = 0;
    partial_.clear();
    return true;
}

void LogFileReader::close() {
    fd_.close();
}

bool LogFileReader::replaced() const {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0) {
        // Deleted and not made again yet: keep the old file until a new one appears.
        return false;
    }
    return st.st_dev != device_ || st.st_ino != inode_;
}

void LogFileReader::rewind() {
    position_ = 0;
    partial_.clear();
}

LogFileReader::Tail LogFileReader::readTail() {
    Tail tail;
    if (!open()) {
        return tail;
    }
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) {
        return tail;
    }
    const auto end = static_cast<std::uint64_t>(st.st_size);
    // Read backwards until the buffer holds one more complete line than is
    // kept (the first piece may be the end of a longer line) or the start.
    std::string buffer;
    std::uint64_t start = end;
    std::size_t feeds = 0;
    while (start > 0 && feeds <= maxInitialLines_ + 1) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, start));
        start -= size;
        std::string chunk(size, '\0');
        const ssize_t n = readAt(fd_.get(), chunk.data(), size, start);
        if (n != static_cast<ssize_t>(size)) {
            return tail; // a read error or a file that shrank meanwhile: try again by polling
        }
        feeds += static_cast<std::size_t>(std::count(chunk.begin(), chunk.end(), '\n'));
        buffer.insert(0, chunk);
    }
    std::size_t from = 0;
    if (start > 0) {
        // The first piece begins inside a line whose start was not read.
        from = buffer.find('\n') + 1;
        tail.truncated = true;
    }
    std::vector<std::string> lines;
    splitInto(lines, buffer.data() + from, buffer.size() - from);
    if (lines.size() > maxInitialLines_) {
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(maxInitialLines_));
        tail.truncated = true;
    }
    tail.lines = std::move(lines);
    position_ = end;
    return tail;
}

std::vector<std::string> LogFileReader::poll() {
    std::vector<std::string> lines;
    if (fd_.valid() && replaced()) {
        // The logger made a new file: first take what reached the old one.
        readAvailable(lines);
        close();
    }
    if (!fd_.valid() && !open()) {
        return lines;
    }
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) {
        return lines;
    }
    if (static_cast<std::uint64_t>(st.st_size) < position_) {
        // Emptied or cut short: what is there now was written after that.
        rewind();
    }
    readAvailable(lines);
    return lines;
}

void LogFileReader::readAvailable(std::vector<std::string>& lines) {
    std::array<char, kChunk> chunk{};
    for (;;) {
        const ssize_t n = readAt(fd_.get(), chunk.data(), chunk.size(), position_);
        if (n <= 0) {
            return;
        }
        position_ += static_cast<std::uint64_t>(n);
        splitInto(lines, chunk.data(), static_cast<std::size_t>(n));
    }
}

void LogFileReader::splitInto(std::vector<std::string>& lines, const char* data, std::size_t size) {
    const char* end = data + size;
    while (data < end) {
        const char* feed = std::find(data, end, '\n');
        if (feed == end) {
            partial_.append(data, end);
            return;
        }
        partial_.append(data, feed);
        lines.push_back(std::move(partial_));
        partial_.clear();
        data = feed + 1;
    }
}
