#pragma once

#include <memory>
#include <string>

class wxSingleInstanceChecker;

// One running copy of the program per user. The lock is a file named after
// the lock name in the given folder, locked by the running copy for as long
// as it lives (the toolkit's wxSingleInstanceChecker).
class InstanceLock {
public:
    enum class Outcome {
        Acquired,       // this copy holds the lock
        AnotherRunning, // a live copy holds it
        Unavailable,    // the lock file could not be made; nothing is known of other copies
    };

    InstanceLock(std::string name, std::string folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock. A lock file that no live process holds locked (left by
    // a killed copy, holding a PID that now names some other process, or
    // holding garbage) is removed first, since the toolkit would otherwise
    // read it as "already running" or fail on it.
    Outcome acquire();
    // Gives the lock up (also done by the destructor).
    void release();

    bool held() const { return checker_ != nullptr; }
    std::string filePath() const { return folder_ + "/" + name_; }

private:
    std::string name_;
    std::string folder_;
    std::unique_ptr<wxSingleInstanceChecker> checker_;
};

// The folder of the per-user lock: $XDG_RUNTIME_DIR (emptied at logout and
// reboot) when it is set and absolute, else the home folder.
std::string instanceLockFolder();
