#pragma once

#include <functional>
#include <memory>
#include <string>

class CatalogueImport;
class DatabaseManager;
class MonitoringSession;
class wxWindow;
class wxProgressDialog;

// The import command's work after the file is chosen and confirmed: stops
// the scheduler, reads and writes the file on a thread (CatalogueImport)
// while a progress dialog with a Cancel button keeps the window answering,
// then adopts the new catalogue into the registry, lets the window rebuild
// its list and starts the scheduler again. A cancelled job, a file that
// cannot be read and a store that refuses the write all leave the previous
// catalogue; the scheduler then runs again as it did before. Every outcome
// ends in a message box.
class ConfigurationImporter {
public:
    ConfigurationImporter(wxWindow* parent, MonitoringSession& session, std::function<void()> rebuildList);

    // Imports the file at `path` (UTF-8); true when the new catalogue is in place.
    bool run(const std::string& path);

    // The progress dialog while an import runs (tests press its Cancel
    // button), else null.
    static wxProgressDialog* activeProgressDialog();

private:
    // Shows the progress until the import ends; cancels it on the dialog's Cancel.
    void follow(CatalogueImport& job);
    void report(const CatalogueImport& job);

    wxWindow* parent_;
    MonitoringSession& session_;
    std::function<void()> rebuildList_;
};
