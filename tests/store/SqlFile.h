#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace test {

// A second, independent connection to a database file, for building old
// databases and for looking at what the store wrote.
class SqlFile {
public:
    explicit SqlFile(const std::filesystem::path& path);
    ~SqlFile();
    SqlFile(const SqlFile&) = delete;
    SqlFile& operator=(const SqlFile&) = delete;

    // Runs statements without results; fails the test on an error.
    void exec(const std::string& sql);
    // Every row of the query, each column as text ("NULL" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql);
    // The single value of a query returning one row of one column.
    std::string value(const std::string& sql);
    std::vector<std::string> columnsOf(const std::string& table);

private:
    sqlite3* db_ = nullptr;
};

// The bytes of a blob read as hex(column): "NULL" and "" give no bytes.
std::string fromHex(const std::string& hex);

} // namespace test
