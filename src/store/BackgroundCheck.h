#pragma once

#include "store/DatabaseCheck.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

// SQLite's full quick_check of the history file, which reads the whole file
// (seconds on a long history), on a read-only connection of its own so that
// it never holds the store's lock. The desktop runs it on a thread after its
// window is shown; the headless monitor runs it before its first pass.
class BackgroundCheck {
public:
    using Done = std::function<void(const DatabaseCondition&)>;

    // Starts the check of `path` on a thread; `done` is called there with
    // its finding, unless the check is dropped first.
    BackgroundCheck(std::string path, Done done);
    // Drops a check still under way (interrupting SQLite) and waits for its thread.
    ~BackgroundCheck();
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;

    // Checks `path` on the calling thread: Usable, or Damaged with the
    // reason's key and SQLite's verdict. A file that cannot be read at all is
    // left to the checks of start-up and counts as usable here.
    static DatabaseCondition run(const std::string& path);

private:
    // `running` hears of the connection while the check uses it, then of null.
    static DatabaseCondition check(const std::string& path, const std::function<void(sqlite3*)>& running);

    std::mutex mutex_;
    sqlite3* running_ = nullptr; // the connection under way, for an interrupt
    bool dropped_ = false;
    std::thread thread_;
};
