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

// A failure of the check or the migration, by SQLite's code: a full disk or a
// file that became read-only are no damage.
DatabaseCondition classify(int code, const std::string& message, const char* damagedKey) {
    switch (code & 0xff) {
    case SQLITE_FULL:
        return condition(State::ReadOnly, "store.read_only_full", message);
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return condition(State::ReadOnly, "store.read_only_file", message);
    case SQLITE_NOTADB:
        return condition(State::Damaged, "store.damaged_not_a_database", message);
    default:
        return condition(State::Damaged, damagedKey, message);
    }
}

// PRAGMA quick_check: "ok" in its one row when the file is sound.
DatabaseCondition quickCheck(DatabaseManager& database) {
    const std::string verdict = database.quickCheck();
    if (verdict.empty()) {
        return classify(database.lastErrorCode(), database.lastError(), "store.damaged_not_a_database");
    }
    if (verdict != "ok") {
        return condition(State::Damaged, "store.damaged_check_failed", verdict);
    }
    return {};
}

} // namespace

DatabaseCondition DatabaseCheck::open(DatabaseManager& database, const std::string& path, bool fullCheck) {
    const std::string folder = folderOf(path);
    const bool fileExists = exists(path);
    const char* readOnlyReason = nullptr;
    if (!writable(folder)) {
        readOnlyReason = "store.read_only_folder";
    } else if (fileExists && !writable(path)) {
        readOnlyReason = "store.read_only_file";
    }
    if (readOnlyReason != nullptr) {
        if (!fileExists || !database.openReadOnly(path)) {
            return condition(State::ReadOnly, readOnlyReason, std::strerror(EACCES));
        }
        const DatabaseCondition checked = quickCheck(database);
        return checked.state == State::Damaged ? checked : condition(State::ReadOnly, readOnlyReason);
    }
    if (!database.open(path)) {
        return condition(State::ReadOnly, "store.read_only_file", "the file cannot be opened");
    }
    if (fullCheck) {
        const DatabaseCondition checked = quickCheck(database);
        if (checked.state != State::Usable) {
            return checked;
        }
    }
    if (!database.migrate()) {
        return classify(database.lastErrorCode(), database.lastError(), "store.damaged_migrate_failed");
    }
    return {};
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
