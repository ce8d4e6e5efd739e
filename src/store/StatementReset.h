#pragma once

#include "store/Statement.h"

// A cached statement in use: reset when the use ends, so it holds no read
// lock and no bindings between operations. Null when it failed to prepare.
class StatementReset {
public:
    explicit StatementReset(Statement* stmt) : stmt_(stmt) {}
    ~StatementReset() {
        if (stmt_ != nullptr) {
            stmt_->reset();
        }
    }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    Statement* operator->() const { return stmt_; }
    Statement& operator*() const { return *stmt_; }

private:
    Statement* stmt_;
};
