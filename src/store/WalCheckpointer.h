#pragma once

#include "store/DatabaseHandle.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

// Moves the bulk of the write-ahead log's checkpoints off the threads that
// save.
//
// SQLite checkpoints on the connection that commits, inside that commit,
// once the log holds 1,000 pages: the copy of every page into the database
// file and the flushes to disk then run under the store's lock, and every
// save waits behind them. Attached to the store's connection, this class
// takes over: at kPages a commit only wakes its thread, which copies what is
// in the log through a connection of its own while the saves go on. While
// saves keep coming that copy never catches up with the newest pages, and
// only a caught-up log starts again from its beginning, so at kInlinePages
// the committing connection checkpoints itself as SQLite would: by then the
// thread has copied most of the log, and the little that is left keeps the
// stall short while the log stays bounded.
class WalCheckpointer {
public:
    static constexpr int kPages = 1000;
    static constexpr int kInlinePages = 2 * kPages;

    // The database file the store has open in write-ahead-log mode.
    explicit WalCheckpointer(std::string path);
    ~WalCheckpointer(); // joins the thread and closes its connection
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Takes over the checkpoints of this connection (the store's); the
    // checkpointer must outlive the connection's use.
    void attach(sqlite3* db);
    // The checkpoints the thread has run so far.
    int checkpoints() const;

private:
    static int onCommit(void* self, sqlite3* db, const char* schema, int pages);
    void request();
    void run();
    void checkpoint();

    std::string path_;
    DatabaseHandle own_; // the thread's connection, opened at its first checkpoint
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    bool failed_ = false; // the connection could not be opened: the store checkpoints itself
    int checkpoints_ = 0;
};
