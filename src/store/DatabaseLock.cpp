#include "store/DatabaseLock.h"

#include "app/FileDescriptor.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace {

// The folders this process has locked, by device and inode, with the number
// of holders: a second holder in the same process (a reopened database) shares
// the lock, since it is the same program. flock would refuse it, as the lock
// belongs to each open of the folder.
struct Held {
    FileDescriptor fd; // the flock goes with it
    int holders = 0;
};
std::mutex heldMutex;
std::map<std::pair<dev_t, ino_t>, Held> heldFolders;

} // namespace

DatabaseLock::DatabaseLock(std::string folder) : folder_(std::move(folder)) {}

DatabaseLock::~DatabaseLock() {
    if (fd_ < 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(heldMutex);
    const auto found = heldFolders.find(key_);
    if (found != heldFolders.end() && --found->second.holders == 0) {
        heldFolders.erase(found); // closes the descriptor, which drops the lock
    }
}

DatabaseLock::Outcome DatabaseLock::acquire() {
    if (fd_ >= 0) {
        return Outcome::Acquired;
    }
    FileDescriptor fd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        error_ = std::strerror(errno);
        return Outcome::Unavailable;
    }
    std::lock_guard<std::mutex> lock(heldMutex);
    key_ = {st.st_dev, st.st_ino};
    if (const auto found = heldFolders.find(key_); found != heldFolders.end()) {
        ++found->second.holders;
        fd_ = found->second.fd.get();
        return Outcome::Acquired;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        error_ = std::strerror(error);
        return error == EWOULDBLOCK ? Outcome::AnotherRunning : Outcome::Unavailable;
    }
    fd_ = fd.get();
    heldFolders[key_] = {std::move(fd), 1};
    return Outcome::Acquired;
}
