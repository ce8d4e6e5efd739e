#include "store/DatabaseCheck.h"

#include "app/Logger.h"
#include "store/DatabaseManager.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using State = DatabaseCondition::State;

// As the process's effective user (AT_EACCESS), which is who opens the file.
bool writable(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool exists(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) == 0;
}

std::string folderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

DatabaseCondition condition(State state, const char* reasonKey, std::string detail = {}) {
    return {state, reasonKey, std::move(detail)};
}

// Whether the file system of `folder` has (next to) no room left: a write
// that fails there fails for want of space, whatever SQLite calls it (an
// I/O error when its shared-memory file cannot grow).
bool diskFull(const std::string& folder) {
    struct statvfs fs {};
    constexpr unsigned long long kRoom = 64ULL * 1024ULL;
    return ::statvfs(folder.c_str(), &fs) == 0 &&
           static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kRoom;
}

// A failure of the check or the migration, by SQLite's code. Only what SQLite
// reads as not a database or as corrupt is damage; a full disk, a file or
// folder that cannot be written, a lock held elsewhere or an I/O error say
// nothing against the file, which is then never offered to be moved aside.
DatabaseCondition classify(int code, const std::string& message, const char* damagedKey,
                           const std::string& folder) {
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return condition(State::Damaged, "store.damaged_not_a_database", message);
    case SQLITE_CORRUPT:
        return condition(State::Damaged, damagedKey, message);
    case SQLITE_FULL:
        return condition(State::ReadOnly, "store.read_only_full", message);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
        return condition(State::ReadOnly, diskFull(folder) ? "store.read_only_full" : "store.read_only_file",
                         message);
    default:
        return condition(State::Damaged, damagedKey, message);
    }
}

// PRAGMA quick_check: "ok" in its one row when the file is sound.
DatabaseCondition quickCheck(DatabaseManager& database, const std::string& folder) {
    const std::string verdict = database.quickCheck();
    if (verdict.empty()) {
        return classify(database.lastErrorCode(), database.lastError(), "store.damaged_not_a_database",
                        folder);
    }
    if (verdict != "ok") {
        return condition(State::Damaged, "store.damaged_check_failed", verdict);
    }
    return {};
}

// Another process (the other program, an import, --once) may hold the write
// lock for a moment; wait for it instead of failing.
void waitForOthers(DatabaseManager& database) {
    database.exec("PRAGMA busy_timeout=5000;");
}

// A file that cannot be written for a reason that is no damage, opened again
// for reading so that its catalogue and history can still be shown: damage
// found then is damage after all.
DatabaseCondition readOnlyAfterAll(DatabaseManager& database, const std::string& path,
                                   const std::string& folder, DatabaseCondition readOnly) {
    database.close();
    if (!database.openReadOnly(path)) {
        return readOnly;
    }
    const DatabaseCondition checked = quickCheck(database, folder);
    return checked.state == State::Damaged ? checked : readOnly;
}

} // namespace

DatabaseCondition DatabaseCheck::open(DatabaseManager& database, const std::string& path, bool fullCheck) {
    const std::string folder = folderOf(path);
    const bool fileExists = exists(path);
    const char* readOnlyReason = nullptr;
    int why = EACCES;
    if (!writable(folder)) {
        readOnlyReason = "store.read_only_folder";
        why = errno;
    } else if (fileExists && !writable(path)) {
        readOnlyReason = "store.read_only_file";
        why = errno;
    } else if (diskFull(folder)) {
        // Opening for writing would fail part-way (its shared-memory file
        // cannot grow) and say "disk I/O error".
        readOnlyReason = "store.read_only_full";
        why = ENOSPC;
    }
    if (readOnlyReason != nullptr) {
        if (!fileExists || !database.openReadOnly(path)) {
            return condition(State::ReadOnly, readOnlyReason, std::strerror(why));
        }
        const DatabaseCondition checked = quickCheck(database, folder);
        return checked.state == State::Damaged ? checked : condition(State::ReadOnly, readOnlyReason);
    }
    if (!database.open(path)) {
        const DatabaseCondition failed =
            condition(State::ReadOnly, diskFull(folder) ? "store.read_only_full" : "store.read_only_file",
                      "the file cannot be opened");
        return fileExists ? readOnlyAfterAll(database, path, folder, failed) : failed;
    }
    waitForOthers(database);
    // Without the full check a file that is no database still fails its migration.
    DatabaseCondition checked = fullCheck ? quickCheck(database, folder) : DatabaseCondition{};
    if (checked.state == State::Usable && !database.migrate()) {
        checked =
            classify(database.lastErrorCode(), database.lastError(), "store.damaged_migrate_failed", folder);
    }
    if (checked.state == State::ReadOnly) {
        return fileExists ? readOnlyAfterAll(database, path, folder, checked) : (database.close(), checked);
    }
    return checked;
}

std::string DatabaseCheck::asideName(const std::string& path, std::int64_t unixSeconds) {
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return path + ".damaged-" + stamp;
}

bool DatabaseCheck::moveAside(const std::string& path, const std::string& aside, std::string& error) {
    // link() instead of rename(): it never replaces a file that is already
    // there under the new name, so nothing can be lost.
    if (::link(path.c_str(), aside.c_str()) != 0 &&
        (errno == EEXIST || exists(aside) || ::rename(path.c_str(), aside.c_str()) != 0)) {
        // A file system without hard links falls back to a rename, which is
        // safe once the new name is known to be free.
        error = std::strerror(errno);
        logMessage(LogLevel::ERROR, "Cannot move the damaged database '%s' aside: %s", path.c_str(),
                   error.c_str());
        return false;
    }
    if (exists(path) && exists(aside)) {
        ::unlink(path.c_str()); // the link is made: the old name can go
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = path + suffix;
        const std::string to = aside + suffix;
        if (!exists(from)) {
            continue;
        }
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
        } else {
            ::rename(from.c_str(), to.c_str());
        }
    }
    logMessage(LogLevel::WARN, "Damaged database moved aside to '%s'", aside.c_str());
    return true;
}
