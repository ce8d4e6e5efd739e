#include "store/StoreConnection.h"

#include "app/FileDescriptor.h"
#include "app/Logger.h"
#include "store/HourCounts.h"
#include "store/Statement.h"
#include "store/WalCheckpointer.h"

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Every open connection by its handle, so a failing statement finds the connection it failed on.
std::mutex openMutex;
std::unordered_map<sqlite3*, StoreConnection*> openConnections;

void enroll(sqlite3* db, StoreConnection* connection) {
    const std::lock_guard<std::mutex> lock(openMutex);
    if (connection != nullptr) {
        openConnections[db] = connection;
    } else {
        openConnections.erase(db);
    }
}

// The history names every host the user watches: only the user may read it.
// A new file is made 0600 before SQLite opens it (SQLite gives its -wal and
// -shm files the mode of the database file); an existing file and its
// companions lose every group and other bit, and keep the owner's as they
// are (a file the user made read-only stays read-only).
// False for a link that points nowhere: SQLite would make the file at the
// link's target, outside the data folder and with the umask's mode.
bool keepPrivate(const std::string& path) {
    if (path.empty() || path == ":memory:") {
        return true;
    }
    if (FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600))
            .valid()) {
        return true;
    }
    struct stat link {};
    struct stat target {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) != 0) {
        logMessage(LogLevel::ERROR, "Failed to open database '%s': it is a link to a missing file",
                   path.c_str());
        return false;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = path + suffix;
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
            ::chmod(file.c_str(), st.st_mode & 0700);
        }
    }
    return true;
}

// The file as a URI that opens it "immutable": a write-ahead-log file needs
// its index file beside it, which a read-only folder cannot hold; the file is
// taken as it is.
std::string immutableUri(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    uri += "?immutable=1";
    return uri;
}

} // namespace

StoreConnection::StoreConnection() = default;

StoreConnection::~StoreConnection() {
    close();
}

bool StoreConnection::open(const std::string& path) {
    Lock lock(mutex_);
    close();
    announce_ = true;
    damage_ = {};
    if (!keepPrivate(path)) {
        return false;
    }
    if (!openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, path, "")) {
        return false;
    }
    exec(R"sql(PRAGMA journal_mode=WAL;)sql");
    exec(R"sql(PRAGMA foreign_keys=ON;)sql");
    // With write-ahead logging, NORMAL syncs at checkpoints instead of at every
    // commit: a power cut may lose the newest results but never corrupts the
    // file, and a save costs a write instead of a flush to disk, so recording
    // keeps up with the probe workers. Rollback journals keep the full sync.
    {
        Statement mode(db_.get(), R"sql(PRAGMA journal_mode;)sql");
        if (mode.ok() && mode.stepRow() && mode.columnText(0) == "wal") {
            exec(R"sql(PRAGMA synchronous=NORMAL;)sql");
            checkpointer_ = std::make_unique<WalCheckpointer>(path);
            checkpointer_->attach(db_.get());
        }
    }
    // The uptime of every host is kept in memory after one read on a connection of its own
    // (readUptimeCounts), so this connection reads the newest results at a rebuild, one host's
    // statistics, and the pages the saves change. Those come from the system's file cache at the
    // cost of a copy each; a cache of 2 MiB saves as fast as one of 8 MiB (measured with the
    // save benchmark), while a larger one fills with history pages within minutes and stays in the
    // program's resident memory.
    exec(R"sql(PRAGMA cache_size=-2048;)sql");
    logMessage(LogLevel::INFO, "Database opened: %s", path.c_str());
    return true;
}

bool StoreConnection::openReadOnly(const std::string& path) {
    Lock lock(mutex_);
    close();
    announce_ = true;
    damage_ = {};
    if (!openHandle(immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, path, " for reading")) {
        return false;
    }
    exec(R"sql(PRAGMA foreign_keys=ON;)sql");
    logMessage(LogLevel::INFO, "Database opened read-only: %s", path.c_str());
    return true;
}

bool StoreConnection::openHandle(const std::string& name, int flags, const std::string& path,
                                 const char* purpose) {
    if (db_.open(name, flags) != SQLITE_OK) {
        logMessage(LogLevel::ERROR, "Failed to open database '%s'%s: %s", path.c_str(), purpose,
                   db_.openError().c_str());
        return false;
    }
    enroll(db_.get(), this);
    if (!registerHourCountFunctions(db_.get())) {
        logMessage(LogLevel::ERROR, "Failed to register the hour count functions: %s",
                   sqlite3_errmsg(db_.get()));
    }
    return true;
}

bool StoreConnection::openReader(const std::string& path) {
    Lock lock(mutex_);
    close();
    // Comes and goes with each read: neither its opening nor its closing is news.
    announce_ = false;
    if (db_.open(path, SQLITE_OPEN_READONLY) != SQLITE_OK) {
        return false;
    }
    enroll(db_.get(), this);
    return true;
}

void StoreConnection::close() {
    Lock lock(mutex_);
    if (!db_.isOpen()) {
        return;
    }
    closeHandle();
    if (announce_) {
        logMessage(LogLevel::INFO, "Database closed");
    }
}

void StoreConnection::closeHandle() {
    // Every statement must be finalized before the connection can close.
    statements_.clear();
    if (checkpointer_) {
        sqlite3_wal_hook(db_.get(), nullptr, nullptr);
        checkpointer_.reset();
    }
    enroll(db_.get(), nullptr);
    db_.close();
}

bool StoreConnection::isOpen() const {
    Lock lock(mutex_);
    return db_.isOpen();
}

bool StoreConnection::hasWriteAheadLog() const {
    Lock lock(mutex_);
    return checkpointer_ != nullptr;
}

bool StoreConnection::exec(const std::string& sql) {
    Lock lock(mutex_);
    if (!db_.isOpen()) {
        return false;
    }
    char* error = nullptr;
    if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        if (error != nullptr) {
            logMessage(LogLevel::ERROR, "SQL exec error: %s", error);
            sqlite3_free(error);
        }
        noteDamage();
        return false;
    }
    return true;
}

std::string StoreConnection::lastError() const {
    Lock lock(mutex_);
    if (!db_.isOpen()) {
        return {};
    }
    return sqlite3_errmsg(db_.get());
}

int StoreConnection::lastErrorCode() const {
    Lock lock(mutex_);
    return db_.isOpen() ? sqlite3_extended_errcode(db_.get()) : 0;
}

void StoreConnection::noteWriteFailure() {
    Lock lock(mutex_);
    if (!db_.isOpen()) {
        return;
    }
    const int code = sqlite3_extended_errcode(db_.get());
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) {
        writeError_ = {code, sqlite3_errmsg(db_.get())};
    }
    noteDamage();
}

void StoreConnection::setDamageListener(DamageListener listener) {
    Lock lock(mutex_);
    damageListener_ = std::move(listener);
}

void StoreConnection::noteDamage() {
    Lock lock(mutex_);
    if (db_.isOpen()) {
        noteDamage({sqlite3_extended_errcode(db_.get()) & 0xff, sqlite3_errmsg(db_.get())});
    }
}

void StoreConnection::noteDamageOf(sqlite3* db) {
    StoreConnection* connection = nullptr;
    {
        const std::lock_guard<std::mutex> lock(openMutex);
        const auto found = openConnections.find(db);
        if (found == openConnections.end()) {
            return;
        }
        connection = found->second;
    }
    // The statement ran on it, so it is open for as long as this call.
    connection->noteDamage();
}

void StoreConnection::noteDamage(const StoreError& found) {
    Lock lock(mutex_);
    if (!db_.isOpen() || damage_.code != 0 || (found.code != SQLITE_CORRUPT && found.code != SQLITE_NOTADB)) {
        return;
    }
    damage_ = found;
    logMessage(LogLevel::ERROR, "Database found damaged: %s", damage_.message.c_str());
    if (damageListener_) {
        damageListener_(damage_);
    }
}

StoreError StoreConnection::damage() const {
    Lock lock(mutex_);
    return damage_;
}

StoreError StoreConnection::writeError() const {
    Lock lock(mutex_);
    return writeError_;
}

Statement* StoreConnection::cachedStatement(const char* sql, const char* failureLabel) {
    Lock lock(mutex_);
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        return found->second.get();
    }
    auto stmt = std::make_unique<Statement>(db_.get(), sql);
    if (!stmt->ok()) {
        if (failureLabel != nullptr) {
            logMessage(LogLevel::ERROR, "%s prepare statement failed: %s", failureLabel,
                       sqlite3_errmsg(db_.get()));
        }
        noteDamage();
        return nullptr;
    }
    return statements_.emplace(sql, std::move(stmt)).first->second.get();
}

void StoreConnection::forgetStatement(const char* sql) {
    Lock lock(mutex_);
    statements_.erase(sql);
}
