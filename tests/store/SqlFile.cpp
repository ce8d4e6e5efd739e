/*
 * Talks to a database file straight through the SQLite C API, so a test can prepare or inspect it
 * without going through the store. A failed open throws, while failing SQL is recorded as a test
 * failure and the caller carries on. The single-value and column-name helpers both build on the
 * row reader, which turns every column into text.
 */
#include "store/SqlFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

namespace test {

SqlFile::SqlFile(const std::filesystem::path& path) {
    if (sqlite3_open(path.string().c_str(), &db_) != SQLITE_OK) {
        // A failed open normally still yields a handle, which holds the message and has to be
        // closed. The text is copied first because closing frees it.
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open " + path.string() + ": " + message);
    }
    // Waits up to five seconds for another connection's lock instead of failing at once as busy.
    sqlite3_busy_timeout(db_, 5000);
}

SqlFile::~SqlFile() {
    sqlite3_close(db_);
}

void SqlFile::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << "SQL failed: " << (error != nullptr ? error : "?") << "\n" << sql;
        sqlite3_free(error);
    }
}

std::vector<std::vector<std::string>> SqlFile::rows(const std::string& sql) {
    std::vector<std::vector<std::string>> result;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "prepare failed: " << sqlite3_errmsg(db_) << "\n" << sql;
        sqlite3_finalize(stmt);
        return result;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            // SQLite owns this text only until the next step or finalize, so the row keeps a copy.
            const auto* text = sqlite3_column_text(stmt, i);
            row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
        }
        result.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return result;
}

std::string SqlFile::value(const std::string& sql) {
    const auto all = rows(sql);
    if (all.size() != 1 || all[0].size() != 1) {
        ADD_FAILURE() << "expected one value from: " << sql;
        return {};
    }
    return all[0][0];
}

std::vector<std::string> SqlFile::columnsOf(const std::string& table) {
    std::vector<std::string> names;
    for (const auto& row : rows("PRAGMA table_info(" + table + ");")) {
        // Field 1 of a table_info row is the column's name. An unknown table gives no rows, hence
        // an empty list.
        names.push_back(row[1]);
    }
    return names;
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    if (hex == "NULL") {
        return bytes;
    }
    // Two digits make one byte: "4a6F" gives 0x4a, 0x6f. Testing i + 1 drops an odd last digit.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

} // namespace test
