#include "store/DatabaseLock.h"

#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

DatabaseLock::DatabaseLock(std::string folder) : folder_(std::move(folder)) {}

DatabaseLock::~DatabaseLock() {
    if (fd_ >= 0) {
        ::close(fd_); // drops the lock
    }
}

DatabaseLock::Outcome DatabaseLock::acquire() {
    if (fd_ >= 0) {
        return Outcome::Acquired;
    }
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return Outcome::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        error_ = std::strerror(error);
        return error == EWOULDBLOCK ? Outcome::AnotherRunning : Outcome::Unavailable;
    }
    fd_ = fd;
    return Outcome::Acquired;
}
