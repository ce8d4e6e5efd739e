#include "store/Statement.h"

#include "store/StoreConnection.h"

#include <sqlite3.h>

namespace {

// A step that fails on a damaged file tells the store's connection, whatever read or write it was.
int checked(int code, sqlite3* db) {
    const int primary = code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        StoreConnection::noteDamageOf(db);
    }
    return code;
}

} // namespace

Statement::Statement(sqlite3* db, const char* sql) {
    if (checked(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr), db) != SQLITE_OK) {
        // A failed prepare may still leave a handle behind; it must not be used.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::bindText(int index, const std::string& value) {
    // The byte count is passed along, so a zero byte inside the value does not end the text.
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void Statement::bindTextInPlace(int index, std::string_view value) {
    // A text of length 0 is still a text, not NULL: the pointer must not be null.
    sqlite3_bind_text(stmt_, index, value.empty() ? "" : value.data(), static_cast<int>(value.size()),
                      SQLITE_STATIC);
}

void Statement::bindInt(int index, std::int32_t value) {
    sqlite3_bind_int(stmt_, index, value);
}

void Statement::bindInt64(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value));
}

void Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
}

bool Statement::stepRow() {
    return checked(sqlite3_step(stmt_), sqlite3_db_handle(stmt_)) == SQLITE_ROW;
}

bool Statement::stepDone() {
    return checked(sqlite3_step(stmt_), sqlite3_db_handle(stmt_)) == SQLITE_DONE;
}

void Statement::reset() {
    // reset() alone keeps the bindings of the previous use.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int32_t Statement::columnInt(int column) const {
    return sqlite3_column_int(stmt_, column);
}

std::int64_t Statement::columnInt64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::columnText(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) {
        return {};
    }
    // The length is asked for after the text, so it counts the bytes of the UTF-8 form just
    // fetched.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string_view Statement::columnView(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    if (data == nullptr) {
        return {};
    }
    return {static_cast<const char*>(data), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}
