/*
 * Ownership passes by swapping -1 into the holder, so a descriptor given up or closed here is not
 * closed again by the destructor.
 */
#include "app/FileDescriptor.h"

#include <unistd.h>

#include <utility>

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int FileDescriptor::release() noexcept {
    return std::exchange(fd_, -1);
}

void FileDescriptor::reset(int fd) noexcept {
    // The result is dropped here; a caller that must know of a failed close calls close() first.
    close();
    fd_ = fd;
}

bool FileDescriptor::close() noexcept {
    if (fd_ < 0) {
        return true;
    }
    // Linux frees the descriptor even when close fails: never retried.
    return ::close(std::exchange(fd_, -1)) == 0;
}
