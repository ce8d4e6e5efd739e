#include "store/Transaction.h"

#include "store/DatabaseManager.h"
#include "store/StoreConnection.h"

#include <sqlite3.h>

namespace {

// One name serves every level: ROLLBACK TO and RELEASE act on the innermost
// savepoint of that name, which is always this object's own.
constexpr const char* kSavepoint = R"sql(SAVEPOINT store_nested;)sql";
constexpr const char* kReleaseSavepoint = R"sql(RELEASE store_nested;)sql";
constexpr const char* kRollbackToSavepoint = R"sql(ROLLBACK TO store_nested;)sql";
// IMMEDIATE takes the write lock at once, so a transaction that began never
// fails later for want of it.
constexpr const char* kBegin = R"sql(BEGIN IMMEDIATE;)sql";
constexpr const char* kBeginRead = R"sql(BEGIN DEFERRED;)sql";
constexpr const char* kCommit = R"sql(COMMIT;)sql";
constexpr const char* kRollback = R"sql(ROLLBACK;)sql";

bool run(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

Transaction::Transaction(StoreConnection& connection, Kind kind)
    : lock_(connection.mutex()), connection_(connection), db_(connection.handle()) {
    if (db_ == nullptr) {
        return;
    }
    nested_ = sqlite3_get_autocommit(db_) == 0;
    const char* begin = kind == Kind::Read ? kBeginRead : kBegin;
    if (run(db_, nested_ ? kSavepoint : begin)) {
        state_ = State::Open;
    } else {
        connection_.noteWriteFailure();
    }
}

Transaction::Transaction(DatabaseManager& store) : Transaction(store.connection()) {}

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
        connection_.noteWriteFailure();
        return false;
    }
    if (!run(db_, nested_ ? kReleaseSavepoint : kCommit)) {
        connection_.noteWriteFailure();
        return false;
    }
    state_ = State::Committed;
    return true;
}

void Transaction::rollback() {
    state_ = State::NotStarted;
    // The statement that failed left its error on the connection; the
    // rollback below would replace it with "not an error".
    connection_.noteWriteFailure();
    if (sqlite3_get_autocommit(db_) != 0) {
        return; // already rolled back by SQLite
    }
    if (nested_) {
        // Rolled back to, a savepoint stays open until it is released.
        if (run(db_, kRollbackToSavepoint)) {
            run(db_, kReleaseSavepoint);
        }
    } else {
        run(db_, kRollback);
    }
}
