/*
 * Turns a file's text into targets and new services, drops the targets already listed and hands
 * the rest to BulkAddCommand. Each early return leaves the registry untouched, because the write
 * is the last step.
 */
#include "ui/windows/HostImportCommand.h"

#include "app/Translator.h"
#include "model/HostListFile.h"
#include "model/ImportError.h"
#include "scan/BulkAddPlan.h"
#include "scan/TargetRegistry.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/windows/BulkAddCommand.h"

#include <wx/utils.h>

HostImportCommand::HostImportCommand(wxWindow* parent, std::shared_ptr<ThemeManager> themes,
                                     TargetRegistry& registry, std::shared_ptr<DatabaseManager> database)
    : parent_(parent), themes_(std::move(themes)), registry_(registry), database_(std::move(database)) {}

bool HostImportCommand::run(const std::string& path) {
    constexpr long kError = wxOK | wxICON_ERROR | wxCENTRE;
    HostListFile::Content content;
    try {
        // The busy cursor lasts as long as the try block, so it is gone before the write begins.
        wxBusyCursor busy;
        const std::string text = HostListFile::readFile(path);
        if (HostListFile::detect(text) == HostListFile::Format::Configuration) {
            wxMessageBoxEx(tr("import.is_configuration"), tr("dialog.error"), kError, parent_);
            return false;
        }
        // The catalogue's present services are passed in, and content.newServices holds the ones
        // to add to them.
        content = HostListFile::read(text, registry_.services());
    } catch (const ImportError& e) {
        wxMessageBoxEx(trFormat("import.refused", path, std::string(e.what())), tr("dialog.error"), kError,
                       parent_);
        return false;
    }
    BulkAddPlan plan(std::move(content.targets), registry_.targets());
    if (plan.targets().empty()) {
        wxMessageBoxEx(trFormat("bulk_add.all_listed", plan.alreadyListed()), tr("dialog.information"),
                       wxOK | wxICON_INFORMATION | wxCENTRE, parent_);
        return false;
    }
    // The message is built before the write because newServices is moved away there, and its size
    // could no longer be relied on.
    const wxString done =
        trFormat("import.added", plan.targets().size(), content.newServices.size(), plan.alreadyListed());
    return BulkAddCommand(parent_, themes_, registry_, database_)
        .write(plan.targets(), std::move(content.newServices), done);
}
