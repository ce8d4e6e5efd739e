#pragma once

#include <string>
#include <sys/types.h>
#include <utility>

// One monitoring program per database: an exclusive flock on the database's
// folder, held from before the database opens until the object goes. It needs
// no file to be written, so it holds on a full disk and on a read-only folder
// alike, and the kernel drops it when the holder dies, so there is never a
// stale one. Holders in one process share it.
class DatabaseLock {
public:
    enum class Outcome {
        Acquired,
        AnotherRunning, // another process holds it
        Unavailable,    // the folder cannot be opened (missing, or not this user's)
    };

    explicit DatabaseLock(std::string folder);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    Outcome acquire();
    bool held() const { return fd_ >= 0; }
    // The system's message when the outcome was Unavailable.
    const std::string& error() const { return error_; }

private:
    std::string folder_;
    int fd_ = -1; // the shared descriptor, while held
    std::pair<dev_t, ino_t> key_{};
    std::string error_;
};
