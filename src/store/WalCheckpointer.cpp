/*
 * Decides after each commit, from the log's page count, who copies the log into the database:
 * nobody below 1000 pages, the background thread from 1000 to 1999, the committing connection from
 * 2000. The flags and the counter are shared under mutex_, while own_ is used by the thread alone
 * until the destructor has joined it.
 */
#include "store/WalCheckpointer.h"

#include "app/Logger.h"

#include <sqlite3.h>

#include <utility>

WalCheckpointer::WalCheckpointer(std::string path) : path_(std::move(path)) {}

WalCheckpointer::~WalCheckpointer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void WalCheckpointer::attach(sqlite3* db) {
    // Replaces SQLite's own checkpoint after commits.
    sqlite3_wal_hook(db, &WalCheckpointer::onCommit, this);
}

int WalCheckpointer::checkpoints() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return checkpoints_;
}

int WalCheckpointer::onCommit(void* self, sqlite3* db, const char* schema, int pages) {
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    bool inline_ = pages >= kInlinePages;
    // After a failed open the thread cannot help, so commits checkpoint inline from 1000 pages
    // already.
    if (!inline_ && pages >= kPages) {
        std::lock_guard<std::mutex> lock(checkpointer->mutex_);
        inline_ = checkpointer->failed_;
    }
    if (inline_) {
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (pages >= kPages) {
        checkpointer->request();
    }
    // Any other value would make the commit report an error although its data is already
    // committed.
    return SQLITE_OK;
}

void WalCheckpointer::request() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (requested_ || stopping_) {
            return;
        }
        requested_ = true;
        if (!thread_.joinable()) {
            thread_ = std::thread(&WalCheckpointer::run, this);
        }
    }
    wake_.notify_one();
}

void WalCheckpointer::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return requested_ || stopping_; });
        if (stopping_) {
            return;
        }
        // checkpoint() may take mutex_ itself, which is not recursive, and commits need it in
        // request() meanwhile.
        lock.unlock();
        checkpoint();
        lock.lock();
        // Cleared only after the copy, so requests made during it are dropped; a later commit at
        // 1000 pages or more asks again.
        requested_ = false;
        ++checkpoints_;
    }
}

void WalCheckpointer::checkpoint() {
    if (!own_.isOpen()) {
        // Only an existing file: never create one where the store's has gone.
        if (own_.open(path_, SQLITE_OPEN_READWRITE) != SQLITE_OK) {
            logMessage(LogLevel::ERROR, "Checkpoint connection failed: %s", own_.openError().c_str());
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
            return;
        }
        sqlite3_exec(own_.get(), R"sql(PRAGMA synchronous=NORMAL;)sql", nullptr, nullptr, nullptr);
    }
    const int rc =
        sqlite3_wal_checkpoint_v2(own_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        logMessage(LogLevel::ERROR, "Checkpoint failed: %s", sqlite3_errmsg(own_.get()));
    }
}
