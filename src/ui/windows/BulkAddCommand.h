#pragma once

#include "model/Service.h"
#include "model/Target.h"

#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

class BulkAddJob;
class DatabaseManager;
class TargetRegistry;
class ThemeManager;
class wxProgressDialog;
class wxWindow;

// The "Add hosts" command: shows the bulk add dialog and, after OK, writes
// its hosts in one transaction on a thread while a progress dialog with a
// Cancel button keeps the window answering (as an import does), then appends
// them to the registry. A cancelled or refused write adds none of them.
// Every outcome ends in a message box. Monitoring goes on throughout: the
// scheduler sees the new hosts at its next pass.
class BulkAddCommand {
public:
    BulkAddCommand(wxWindow* parent, std::shared_ptr<ThemeManager> themes, TargetRegistry& registry,
                   std::shared_ptr<DatabaseManager> database);

    // True when hosts were added (the caller then rebuilds its list).
    bool run();
    // Writes `targets` and `newServices` as run() does after OK, and reports
    // `done` when they are in.
    bool write(std::vector<Target> targets, std::vector<Service> newServices, const wxString& done);

    // The progress dialog while a write runs (tests press its Cancel), else null.
    static wxProgressDialog* activeProgressDialog();

private:
    void follow(BulkAddJob& job);
    void report(const BulkAddJob& job, const wxString& done);

    wxWindow* parent_;
    std::shared_ptr<ThemeManager> themes_;
    TargetRegistry& registry_;
    std::shared_ptr<DatabaseManager> database_;
};
