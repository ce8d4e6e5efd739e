#pragma once

// Owns one file descriptor (a file, a socket, an eventfd, a signalfd, a
// locked folder) and closes it when it goes or takes another, on every path.
// Every class of the program that holds a descriptor holds it in one.
class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes `fd` (-1: none).
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool valid() const { return fd_ >= 0; }
    // -1 when none is held.
    int get() const { return fd_; }
    // Gives the descriptor up without closing it.
    int release() noexcept;
    // Closes the one held, then takes `fd`.
    void reset(int fd = -1) noexcept;
    // Closes the one held now; false when the close reported an error (a
    // write the system had delayed failed), which a close in the destructor
    // cannot tell. True when none was held.
    bool close() noexcept;

private:
    int fd_ = -1;
};
