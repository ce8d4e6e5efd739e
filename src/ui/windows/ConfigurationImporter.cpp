/*
 * Runs an import from the stopping of the scheduler to the final message. run() has the session
 * begin the import, starts the job on a thread, waits for it in follow() and gives it back to the
 * session, which adopts the result or keeps the old catalogue. Each beginImport() is paired with
 * an endImport(), whatever the outcome, and report() comes last.
 */
#include "ui/windows/ConfigurationImporter.h"

#include "app/Translator.h"
#include "scan/CatalogueImport.h"
#include "session/MonitoringSession.h"
#include "ui/controls/wxMessageDialogEx.h"

#include <wx/app.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <chrono>

namespace {

constexpr auto kTick = std::chrono::milliseconds(50);
// The bar's range; the hosts written are scaled to it, since a wxGauge holds an int.
constexpr int kRange = 1000;

// Set while follow() runs, and cleared before the dialog on its stack is destroyed.
wxProgressDialog* gActiveDialog = nullptr;

// Before the job knows its total, 0 of 0 gives 0 instead of a division by zero; 3 of 8 hosts give
// 0.375 * 1000 = 375.
int scaled(std::size_t done, std::size_t total) {
    return total == 0 ? 0 : static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * kRange);
}

} // namespace

ConfigurationImporter::ConfigurationImporter(wxWindow* parent, MonitoringSession& session,
                                             std::function<void()> rebuildList)
    : parent_(parent), session_(session), rebuildList_(std::move(rebuildList)) {}

wxProgressDialog* ConfigurationImporter::activeProgressDialog() {
    return gActiveDialog;
}

bool ConfigurationImporter::run(const std::string& path) {
    bool wasRunning = false;
    {
        // The stop waits for a probe under way, up to its time limit.
        wxBusyCursor busy;
        // Remembers whether the scheduler was running, so that endImport() does not start one the
        // user had stopped.
        wasRunning = session_.beginImport();
    }
    CatalogueImport job(path, session_.database());
    job.start();
    follow(job);
    // This has to run for a cancelled or failed job too, since it also brings the scheduler back.
    // It comes before report() so that monitoring does not wait for the user to close a message
    // box.
    const bool written = session_.endImport(job, wasRunning, rebuildList_);
    report(job);
    return written;
}

void ConfigurationImporter::follow(CatalogueImport& job) {
    wxProgressDialog dialog(tr("config.load_title"), trFormat("config.importing", 0, 0), kRange, parent_,
                            wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_AUTO_HIDE);
    gActiveDialog = &dialog;
    while (!job.waitFor(kTick)) {
        const std::size_t total = job.hostsTotal();
        const std::size_t done = job.hostsWritten();
        const wxString text = trFormat("config.importing", static_cast<int>(done), static_cast<int>(total));
        // At 1000 the dialog would hide itself through wxPD_AUTO_HIDE while the job may still be
        // working, so the bar stops at 999. Cancel only asks the job to stop; the loop still waits
        // for its end.
        if (!dialog.Update(std::min(scaled(done, total), kRange - 1), text)) {
            job.cancel();
        }
        // Everything else queued meanwhile (timers, paints of the other
        // windows) runs too, so the program stays alive while the thread works.
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
    gActiveDialog = nullptr;
}

void ConfigurationImporter::report(const CatalogueImport& job) {
    constexpr long kError = wxOK | wxICON_ERROR | wxCENTRE;
    constexpr long kInformation = wxOK | wxICON_INFORMATION | wxCENTRE;
    switch (job.outcome()) {
    case CatalogueImport::Outcome::Written:
        wxMessageBoxEx(trFormat("config.loaded", job.configuration().targets.size(),
                                job.configuration().services.size()),
                       tr("dialog.information"), kInformation, parent_);
        break;
    case CatalogueImport::Outcome::Cancelled:
        wxMessageBoxEx(tr("config.import_cancelled"), tr("dialog.information"), kInformation, parent_);
        break;
    case CatalogueImport::Outcome::FileError:
        wxMessageBoxEx(wxString::FromUTF8(job.fileError()), tr("dialog.error"), kError, parent_);
        break;
    case CatalogueImport::Outcome::StoreError:
        wxMessageBoxEx(wxString::FromUTF8(describeStoreError(job.storeError(), "config.not_written")),
                       tr("dialog.error"), kError, parent_);
        break;
    // Not reached after follow(), which waits for the job's end.
    case CatalogueImport::Outcome::Running:
        break;
    }
}
