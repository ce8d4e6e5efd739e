#pragma once

#include "store/DatabaseHandle.h"
#include "store/StoreError.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

struct sqlite3;
class Statement;
class WalCheckpointer;

// The store's one SQLite connection and what lives as long as it: the lock
// every store operation holds for its whole run, the statements prepared once
// for the hot paths, the log's checkpointer and the reason of the newest
// failed write. Opened in one place and closed with sqlite3_close_v2.
//
// The parts of the store (schema, catalogue, history reads, save queue,
// deleter) take the lock through mutex() and run their statements on
// handle(); every method here takes the lock itself as well, so it may be
// called with or without it.
class StoreConnection {
public:
    StoreConnection();
    ~StoreConnection(); // closes
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    // Opens or creates the file (closing an open connection first), private
    // to the user, with write-ahead logging and foreign keys.
    bool open(const std::string& path);
    // Opens an existing file for reading only, as it is: nothing is created
    // beside it and every write fails with a read-only error.
    bool openReadOnly(const std::string& path);
    // Opens an existing file for reading beside the store's own connection,
    // which goes on writing: reads see the file as the newest commit left it
    // (a read transaction holds its snapshot). Quiet: neither its opening, a
    // failure to open nor its closing is logged.
    bool openReader(const std::string& path);
    void close();
    bool isOpen() const;

    std::recursive_mutex& mutex() const { return mutex_; }
    // Null while closed; use it under mutex().
    sqlite3* handle() const { return db_.get(); }
    // True when the file has a write-ahead log (its checkpoints run beside
    // the saves).
    bool hasWriteAheadLog() const;

    // Runs one or more statements that return no rows; a failure is logged.
    bool exec(const std::string& sql);
    // The connection's current error message; empty when closed.
    std::string lastError() const;
    // The connection's current extended result code; 0 when closed.
    int lastErrorCode() const;

    // Keeps the connection's current error as the reason of a failed write;
    // a connection whose last call succeeded leaves the earlier reason.
    void noteWriteFailure();
    // The reason kept by noteWriteFailure; code 0 while none has failed.
    StoreError writeError() const;

    // Told once per opened file when an operation finds the file damaged
    // (SQLITE_CORRUPT or SQLITE_NOTADB), with the error. Runs on the thread
    // that met the damage, under the connection's lock: it must only hand the
    // finding on. Opening a file starts the watch again.
    using DamageListener = std::function<void(const StoreError&)>;
    void setDamageListener(DamageListener listener);
    // Looks at the connection's current error: damage is kept (see damage())
    // and told to the listener, the first time. Every failing operation of
    // the store calls it.
    void noteDamage();
    // The same for an error met on another connection to the same file.
    void noteDamage(const StoreError& found);
    // noteDamage() of the open connection whose handle is `db`; nothing for a
    // handle that is none of them. Called by every failing statement.
    static void noteDamageOf(sqlite3* db);
    // The damage an operation found since the file was opened; code 0: none.
    StoreError damage() const;

    // A statement of the hot paths, prepared once per connection; the caller
    // resets it after use. Null when it fails to prepare, and then, given a
    // label, "<label> prepare statement failed: <message>" is logged. Keyed by
    // the address of the SQL text, which is always a literal.
    Statement* cachedStatement(const char* sql, const char* failureLabel = nullptr);
    // Drops a cached statement, so its next use prepares it afresh and a
    // statement the schema no longer allows is reported as a prepare failure.
    void forgetStatement(const char* sql);

private:
    // Opens `name` (the path, or a URI for it) with SQLite's open flags and
    // adds the functions the store's SQL calls; false, logged with the path
    // and `purpose` (" for reading" or empty), when it cannot be opened.
    bool openHandle(const std::string& name, int flags, const std::string& path, const char* purpose);
    // Frees every statement and the handle.
    void closeHandle();

    DatabaseHandle db_;
    bool announce_ = true; // the opening and closing are logged
    DamageListener damageListener_;
    StoreError damage_;
    StoreError writeError_;
    mutable std::recursive_mutex mutex_;
    std::unordered_map<const char*, std::unique_ptr<Statement>> statements_;
    // Runs the log's checkpoints beside the saves (write-ahead-log files only).
    std::unique_ptr<WalCheckpointer> checkpointer_;
};
