#pragma once

#include <cstdint>
#include <memory>
#include <string>

class DatabaseLock;
class DatabaseManager;
struct DatabaseCondition;
class TargetRegistry;

// Start-up's opening of the history database, with the one dialog the user
// sees when it cannot be used as it is:
// - a damaged file (no database, a failed integrity check or migration): the
//   reason, the file's path and the choice to move it aside (it is kept,
//   renamed) and start with an empty database, or to quit;
// - a file or folder that cannot be written (or a full disk): the reason and
//   the path; the program then runs read-only with monitoring off.
// Fills the given target registry from the database it opened.
class DatabaseStartup {
public:
    struct Outcome {
        std::shared_ptr<DatabaseManager> database; // never null; closed when nothing could be opened
        std::string path;                          // the database file
        bool checkLater = false; // opened after the cheap checks: BackgroundCheck reads the rest
        bool monitoring = true;  // false: run read-only, monitoring off
        bool quit = false;       // the user chose to quit, or another copy runs on it
        // The lock that keeps a headless monitor off this database while
        // the program runs: hold it until the end.
        std::shared_ptr<DatabaseLock> lock;
    };

    // Makes the data folder private (0700) and opens `folder`/`fileName` in it.
    // `now` names a file that is moved aside.
    static Outcome open(const std::string& folder, const std::string& fileName, std::int64_t now,
                        TargetRegistry& registry);

    // Damage that the check after start found in the open `database` at
    // `path`: it is closed at once (nothing more is written to the file),
    // and the same dialog as at start asks. True when the file was moved
    // aside and `database` reopened empty (with `registry` reloaded); false
    // when the user chose to quit or the move failed.
    static bool damagedAfterStart(const DatabaseCondition& condition, const std::string& path,
                                  std::int64_t now, const std::shared_ptr<DatabaseManager>& database,
                                  TargetRegistry& registry);
};
