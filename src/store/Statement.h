#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// Owns one prepared statement and finalizes it when it goes, on every path.
// Texts are bound as copies, so the caller's strings may go before the step,
// unless bound in place.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // False when the statement failed to prepare; the connection's error
    // message then tells why.
    bool ok() const { return stmt_ != nullptr; }

    void bindText(int index, const std::string& value);
    // Not copied: the text must stay unchanged until the statement is reset.
    void bindTextInPlace(int index, std::string_view value);
    void bindInt(int index, std::int32_t value);
    void bindInt64(int index, std::int64_t value);
    void bindNull(int index);

    // One step: true while a row is available.
    bool stepRow();
    // One step that must finish the statement: true when it reports completion.
    bool stepDone();
    // Back to the start with no bindings, ready for the next use.
    void reset();

    bool isNull(int column) const;
    std::int32_t columnInt(int column) const;
    std::int64_t columnInt64(int column) const;
    std::string columnText(int column) const; // empty when NULL
    // A text or blob column in place, valid until the next step or reset;
    // empty when NULL.
    std::string_view columnView(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
};
