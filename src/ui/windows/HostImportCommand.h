#pragma once

#include <memory>
#include <string>

class DatabaseManager;
class TargetRegistry;
class ThemeManager;
class wxWindow;

// The "Import hosts" command after the file is chosen: reads a CSV host
// list, an nmap report or a hosts file (told apart by content), and adds its
// hosts that are not listed yet, with any new services, in one transaction
// behind the progress dialog (BulkAddCommand). A file that cannot be read is
// refused with its line and the reason, and nothing changes.
class HostImportCommand {
public:
    HostImportCommand(wxWindow* parent, std::shared_ptr<ThemeManager> themes, TargetRegistry& registry,
                      std::shared_ptr<DatabaseManager> database);

    // True when hosts were added (the caller then rebuilds its list).
    bool run(const std::string& path);

private:
    wxWindow* parent_;
    std::shared_ptr<ThemeManager> themes_;
    TargetRegistry& registry_;
    std::shared_ptr<DatabaseManager> database_;
};
