/*
 * Gets the monitor's data folder ready, checks and opens the database in it, fills a registry from
 * it and takes the locks that keep other copies off. open() and lock() both run
 * prepareDataFolder() first, so neither depends on the other having made the folder. The result of
 * the check stays in condition_, which writable() and readOnlyReason() read, so those two are
 * meaningful only after open(). Failures come back as false with an English sentence in `error`.
 */
#include "program/monitor/MonitorStore.h"

#include "app/AppConfig.h"
#include "app/InstanceLock.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseLock.h"
#include "store/DatabaseManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDatabaseFileName = "vornelstead.db";
// The desktop program's per-user lock (it always uses the user's database).
constexpr const char* kDesktopLockName = "Vornelstead_SingleInstance";

// Compares resolved paths, so a link to a folder and the folder itself count as the same. Parts
// that do not exist yet are allowed.
bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// Turns the check's message key into English. A key that is not listed falls through to the last
// text.
std::string englishReason(const char* key) {
    const std::string k = key;
    if (k == "store.read_only_full") {
        return "the disk is full";
    }
    if (k == "store.read_only_folder") {
        return "its folder is read-only";
    }
    if (k == "store.read_only_file") {
        return "the file is read-only";
    }
    if (k == "store.damaged_check_failed") {
        return "its integrity check found damage";
    }
    if (k == "store.damaged_migrate_failed") {
        return "its tables could not be brought up to date";
    }
    return "it is not a database file, or it is damaged";
}

} // namespace

bool prepareDataFolder(const std::string& folder, std::string& error) {
    std::error_code ec;
    const fs::path path(folder);
    // Parents get the default permissions, as only the data folder itself has to be private. An
    // error here is not read, because the mkdir below then fails and reports it.
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
    }
    // EEXIST is the normal case from the second run on. It also lets a plain file at this path
    // through, which O_DIRECTORY in the open below then rejects.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "Cannot make the data folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    // The folder as it is now (a link the user made to a folder elsewhere is
    // taken as that folder).
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot use the data folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Check and change both go through the open descriptor, so they hit the same folder even if
    // the path is replaced in between. A folder of another owner is left as it is; a mode of 0750
    // becomes 0700.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
        // The history names the hosts of a network: for this user only.
        ::fchmod(fd, st.st_mode & 0700);
    }
    ::close(fd);
    return true;
}

MonitorStore::MonitorStore(std::string dataDir)
    : dataDir_(dataDir.empty() ? userDataDir() : std::move(dataDir)) {}

// Closes explicitly because database() hands out shared pointers that may outlive this object. The
// lock members are destroyed after this body, so the file is closed before another copy can get
// in.
MonitorStore::~MonitorStore() {
    if (database_) {
        database_->close();
    }
}

std::string MonitorStore::databasePath() const {
    return (fs::path(dataDir_) / kDatabaseFileName).string();
}

std::string MonitorStore::readOnlyReason() const {
    return writable() ? std::string() : englishReason(condition_.reasonKey);
}

bool MonitorStore::open(Access access, TargetRegistry& registry, std::string& error) {
    const std::string path = databasePath();
    struct stat st {};
    // Has to come before prepareDataFolder(), or a run with Existing would leave a new folder
    // behind.
    if (::lstat(path.c_str(), &st) != 0 && access == Access::Existing) {
        error = "No database at " + path + " (start the monitor or import a catalogue first)";
        return false;
    }
    if (!prepareDataFolder(dataDir_, error)) {
        return false;
    }
    database_ = std::make_shared<DatabaseManager>();
    condition_ = DatabaseCheck::open(*database_, path);
    if (condition_.state == DatabaseCondition::State::Damaged) {
        error = "The database " + path + " cannot be used: " + englishReason(condition_.reasonKey) + " (" +
                condition_.detail + ")";
        database_->close();
        return false;
    }
    if (!database_->isOpen()) {
        error = "The database " + path + " cannot be opened: " + englishReason(condition_.reasonKey) +
                (condition_.detail.empty() ? "" : " (" + condition_.detail + ")");
        return false;
    }
    // Seeding writes, so a database that opened for reading only skips it.
    if (access == Access::Create && writable()) {
        database_->seedDefaultServices();
    }
    try {
        registry.load(database_);
    } catch (const std::invalid_argument& e) {
        error = "The catalogue in " + path + " cannot be read: " + e.what();
        return false;
    }
    return true;
}

bool MonitorStore::lock(std::string& error) {
    if (!prepareDataFolder(dataDir_, error)) {
        return false;
    }
    databaseLock_ = std::make_unique<DatabaseLock>(dataDir_);
    const DatabaseLock::Outcome outcome = databaseLock_->acquire();
    if (outcome != DatabaseLock::Outcome::Acquired) {
        error = outcome == DatabaseLock::Outcome::AnotherRunning
                    ? "Another monitor is running on " + databasePath()
                    : "Cannot lock the data folder " + dataDir_ + ": " + databaseLock_->error();
        // A lock() that fails leaves nothing held, here and below.
        databaseLock_.reset();
        return false;
    }
    // The desktop program uses only the user's own folder, so a monitor on another folder can run
    // beside it.
    if (sameFolder(dataDir_, userDataDir())) {
        desktopLock_ = std::make_unique<InstanceLock>(kDesktopLockName, instanceLockFolder());
        if (desktopLock_->acquire() == InstanceLock::Outcome::AnotherRunning) {
            desktopLock_.reset();
            databaseLock_.reset();
            error = "Vornelstead is already running for this user on " + databasePath();
            return false;
        }
    }
    return true;
}
