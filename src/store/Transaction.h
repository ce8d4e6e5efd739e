#pragma once

#include <mutex>
#include <string>

struct sqlite3;
class DatabaseManager;
class StoreConnection;

// Owns one transaction on the store's connection: it begins in the
// constructor and rolls back in the destructor unless commit() succeeded, so
// every path out of a multi-statement write leaves all of it or none of it.
//
// It holds the store's recursive lock for its whole life, so no statement of
// another thread can join it. Opened while another transaction of the same
// thread is open (a store operation inside a larger one, such as saveTarget
// inside an import), it becomes a savepoint of the outer one: its own
// rollback undoes only its part, and its commit is final only when the outer
// transaction commits.
class Transaction {
public:
    // A write transaction takes the write lock when it begins; a read one
    // takes none, and holds the snapshot of its first read until it ends.
    enum class Kind { Write, Read };

    explicit Transaction(StoreConnection& connection, Kind kind = Kind::Write);
    // On the store's connection, for work of several store operations.
    explicit Transaction(DatabaseManager& store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when no database is open or the transaction could not begin; the
    // connection's error message then tells why.
    bool active() const { return state_ == State::Open; }
    // True when the work is kept: committed, or released into the outer
    // transaction. After a failed commit the destructor rolls back.
    bool commit();

private:
    enum class State { NotStarted, Open, Committed };

    void rollback();

    std::unique_lock<std::recursive_mutex> lock_;
    StoreConnection& connection_;
    sqlite3* db_ = nullptr;
    bool nested_ = false;
    State state_ = State::NotStarted;
};
