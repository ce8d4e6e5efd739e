/*
 * Runs SQLite's quick_check on a read-only connection and turns its answer into a database
 * condition. The constructor does so on a thread and run() on the caller's own, both through
 * check(). The mutex guards the connection pointer and the dropped flag, which thread and
 * destructor share.
 */
#include "store/BackgroundCheck.h"

#include "app/Logger.h"
#include "store/DatabaseHandle.h"

#include <sqlite3.h>

#include <utility>

namespace {

using State = DatabaseCondition::State;

} // namespace

BackgroundCheck::BackgroundCheck(std::string path, Done done) {
    thread_ = std::thread([this, path = std::move(path), done = std::move(done)] {
        const DatabaseCondition found = check(path, [this](sqlite3* db) {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = db;
        });
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (dropped_) {
                return;
            }
        }
        // Called without the mutex held. The destructor joins this thread, so `done` must not
        // destroy the check from here.
        done(found);
    });
}

BackgroundCheck::~BackgroundCheck() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped_ = true;
        if (running_ != nullptr) {
            sqlite3_interrupt(running_);
        }
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

DatabaseCondition BackgroundCheck::run(const std::string& path) {
    return check(path, {});
}

DatabaseCondition BackgroundCheck::check(const std::string& path,
                                         const std::function<void(sqlite3*)>& running) {
    DatabaseHandle db;
    if (db.open(path, SQLITE_OPEN_READONLY) != SQLITE_OK) {
        return {};
    }
    sqlite3_busy_timeout(db.get(), 5000);
    if (running) {
        running(db.get());
    }
    std::string verdict;
    int code = SQLITE_OK;
    sqlite3_stmt* statement = nullptr;
    code = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check;", -1, &statement, nullptr);
    if (code == SQLITE_OK) {
        // One row is enough: a sound file gives the single row "ok", a damaged one a row for each
        // problem, and the first serves as the reason.
        code = sqlite3_step(statement);
        if (code == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            verdict = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            code = SQLITE_OK;
        }
    }
    const std::string message = sqlite3_errmsg(db.get());
    sqlite3_finalize(statement);
    if (running) {
        // Cleared before the handle leaves scope, so the destructor cannot interrupt a closed
        // connection.
        running(nullptr);
    }
    // The low byte is the primary code: SQLITE_CORRUPT_VTAB, 267, becomes 11, SQLITE_CORRUPT.
    switch (code & 0xff) {
    case SQLITE_OK:
        if (verdict == "ok") {
            logMessage(LogLevel::INFO, "Database check of '%s': ok", path.c_str());
            return {};
        }
        return {State::Damaged, "store.damaged_check_failed", verdict};
    case SQLITE_CORRUPT:
        return {State::Damaged, "store.damaged_check_failed", message};
    case SQLITE_NOTADB:
        return {State::Damaged, "store.damaged_not_a_database", message};
    default:
        // Interrupted, or the file is busy: no finding either way.
        logMessage(LogLevel::WARN, "Database check of '%s' did not finish: %s", path.c_str(),
                   message.c_str());
        return {};
    }
}
