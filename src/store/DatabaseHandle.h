#pragma once

#include <string>

struct sqlite3;

// Owns one SQLite connection and closes it with sqlite3_close_v2 when it goes
// or is opened again: a statement still unfinalized then keeps the connection
// alive until it is, instead of the close failing and the handle leaking.
// Every connection the program opens is one of these.
class DatabaseHandle {
public:
    DatabaseHandle() = default;
    ~DatabaseHandle();
    DatabaseHandle(DatabaseHandle&& other) noexcept;
    DatabaseHandle& operator=(DatabaseHandle&& other) noexcept;
    DatabaseHandle(const DatabaseHandle&) = delete;
    DatabaseHandle& operator=(const DatabaseHandle&) = delete;

    // Opens `name` (a path or a URI, as the flags allow) with SQLite's open
    // flags, closing an open connection first. Returns SQLite's result code;
    // on a failure nothing stays open and openError() tells why.
    int open(const std::string& name, int flags);
    void close();

    bool isOpen() const { return db_ != nullptr; }
    // Null while closed.
    sqlite3* get() const { return db_; }
    // Why the newest open failed; empty after one that succeeded.
    const std::string& openError() const { return openError_; }

private:
    sqlite3* db_ = nullptr;
    std::string openError_;
};
