#pragma once

#include <cstdint>
#include <string>

class DatabaseManager;

// What start-up found out about the database file.
struct DatabaseCondition {
    enum class State {
        Usable,   // open for reading and writing, checked and migrated
        ReadOnly, // open for reading only (or not at all when the file is missing); nothing can be saved
        Damaged,  // not a database, or its check or its migration failed
    };
    State state = State::Usable;
    // The translation key of the reason the user reads; empty when usable.
    const char* reasonKey = "";
    // SQLite's or the system's own message, for the log.
    std::string detail;
};

// Opens the database file of start-up and tells whether it can be used, so
// that a damaged or read-only file is named to the user instead of showing
// an empty window that cannot keep what the user adds.
class DatabaseCheck {
public:
    // Opens `path` on `database`: read-only when the file or its folder
    // cannot be written (as the user; the check is made as the process's
    // effective user), else for writing. Then runs SQLite's quick integrity
    // check and, on a writable file, the migration. Without `fullCheck` a
    // writable file gets only the cheap checks (it opens, its header and
    // schema are read, the migration runs), and BackgroundCheck reads the
    // rest later.
    static DatabaseCondition open(DatabaseManager& database, const std::string& path, bool fullCheck = true);

    // The name a damaged file is kept under: "<path>.damaged-<YYYYmmdd-HHMMSS>"
    // in local time at `unixSeconds`.
    static std::string asideName(const std::string& path, std::int64_t unixSeconds);
    // Renames the file and its "-wal" and "-shm" companions to `aside` (a
    // companion left behind would be applied to the new empty file). Never
    // deletes anything. False with the system's message in `error` when the
    // database file itself could not be renamed.
    static bool moveAside(const std::string& path, const std::string& aside, std::string& error);
};
