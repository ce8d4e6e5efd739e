#include "store/Transaction.h"

#include "store/DatabaseManager.h"

#include <sqlite3.h>

namespace {

// One name serves every level: ROLLBACK TO and RELEASE act on the innermost
// savepoint of that name, which is always this object's own.
constexpr const char* kSavepoint = "SAVEPOINT store_nested;";
constexpr const char* kReleaseSavepoint = "RELEASE store_nested;";
constexpr const char* kRollbackSavepoint = "ROLLBACK TO store_nested; RELEASE store_nested;";

bool run(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

Transaction::Transaction(DatabaseManager& store) : lock_(store.mutex_), store_(store), db_(store.db_) {
    if (db_ == nullptr) {
        return;
    }
    nested_ = sqlite3_get_autocommit(db_) == 0;
    // IMMEDIATE takes the write lock at once, so a transaction that began
    // never fails later for want of it.
    if (run(db_, nested_ ? kSavepoint : "BEGIN IMMEDIATE;")) {
        state_ = State::Open;
    } else {
        store.noteWriteFailure();
    }
}

Transaction::~Transaction() {
    if (state_ == State::Open) {
        rollback();
    }
}

bool Transaction::commit() {
    if (state_ != State::Open) {
        return false;
    }
    // SQLite rolls a transaction back by itself after some errors (a full
    // disk, an I/O error); then nothing is left to commit.
    if (sqlite3_get_autocommit(db_) != 0) {
        state_ = State::NotStarted;
        store_.noteWriteFailure();
        return false;
    }
    if (!run(db_, nested_ ? kReleaseSavepoint : "COMMIT;")) {
        store_.noteWriteFailure();
        return false;
    }
    state_ = State::Committed;
    return true;
}

void Transaction::rollback() {
    state_ = State::NotStarted;
    // The statement that failed left its error on the connection; the
    // rollback below would replace it with "not an error".
    store_.noteWriteFailure();
    if (sqlite3_get_autocommit(db_) != 0) {
        return; // already rolled back by SQLite
    }
    run(db_, nested_ ? kRollbackSavepoint : "ROLLBACK;");
}
