/*
 * Keeps db_ either null or a connection that opened successfully, so close() can be called
 * repeatedly and a moved-from object is simply closed.
 */
#include "store/DatabaseHandle.h"

#include <sqlite3.h>

#include <utility>

DatabaseHandle::~DatabaseHandle() {
    close();
}

DatabaseHandle::DatabaseHandle(DatabaseHandle&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), openError_(std::move(other.openError_)) {}

DatabaseHandle& DatabaseHandle::operator=(DatabaseHandle&& other) noexcept {
    // Without this test a self-move would close the connection and leave db_ null.
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        openError_ = std::move(other.openError_);
    }
    return *this;
}

int DatabaseHandle::open(const std::string& name, int flags) {
    close();
    openError_.clear();
    sqlite3* handle = nullptr;
    const int code = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
    if (code != SQLITE_OK) {
        // A handle comes back on most failures, and only it holds the reason.
        openError_ = handle != nullptr ? sqlite3_errmsg(handle) : "out of memory";
        // The message is copied before this close because its memory belongs to the handle.
        sqlite3_close_v2(handle);
        return code;
    }
    db_ = handle;
    return code;
}

void DatabaseHandle::close() {
    if (db_ != nullptr) {
        sqlite3_close_v2(std::exchange(db_, nullptr));
    }
}
