#pragma once

#include <string>

// One monitoring program per database: an exclusive flock on the database's
// folder, held from before the database opens until the object goes. It needs
// no file to be written, so it holds on a full disk and on a read-only folder
// alike, and the kernel drops it when the holder dies, so there is never a
// stale one.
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
    int fd_ = -1;
    std::string error_;
};
