/*
 * Takes the hosts accepted in the bulk add dialog into the store and then into the registry. run()
 * passes the dialog's plan to write(), which starts a job on a thread, waits for it in follow()
 * while events keep running, and reads the outcome once the job has ended. The registry is changed
 * here, on the caller's thread and after the store has taken the hosts, so a write that fails
 * leaves it as it was.
 */
#include "ui/windows/BulkAddCommand.h"

#include "app/Translator.h"
#include "scan/BulkAddJob.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/windows/BulkAddWindow.h"

#include <wx/app.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <chrono>

namespace {

constexpr auto kTick = std::chrono::milliseconds(50);
// The bar's range; the hosts written are scaled to it, since a wxGauge holds an int.
constexpr int kRange = 1000;

// Set while follow() runs; it points at a dialog on that function's stack, so it has to be cleared
// before the function returns.
wxProgressDialog* gActiveDialog = nullptr;

// A total of 0 gives 0 instead of a division by zero. With 300 of 1200 hosts written the result is
// 0.25 * 1000 = 250.
int scaled(std::size_t done, std::size_t total) {
    return total == 0 ? 0 : static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * kRange);
}

} // namespace

BulkAddCommand::BulkAddCommand(wxWindow* parent, std::shared_ptr<ThemeManager> themes,
                               TargetRegistry& registry, std::shared_ptr<DatabaseManager> database)
    : parent_(parent), themes_(std::move(themes)), registry_(registry), database_(std::move(database)) {}

wxProgressDialog* BulkAddCommand::activeProgressDialog() {
    return gActiveDialog;
}

bool BulkAddCommand::run() {
    BulkAddWindow dialog(parent_, themes_, registry_);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    const BulkAddPlan& plan = dialog.GetPlan();
    return write(
        plan.targets(), {},
        trFormat("bulk_add.added", plan.targets().size(), plan.alreadyListed(), dialog.GetRepeated()));
}

bool BulkAddCommand::write(std::vector<Target> targets, std::vector<Service> newServices,
                           const wxString& done) {
    BulkAddJob job(std::move(targets), database_, std::move(newServices));
    job.start();
    follow(job);
    const bool written = job.outcome() == BulkAddJob::Outcome::Written;
    if (written) {
        // adopt() is given whole lists, so the present entries are copied first and the new ones
        // follow them.
        std::vector<Target> all = registry_.targets();
        all.insert(all.end(), job.targets().begin(), job.targets().end());
        std::vector<Service> services = registry_.services();
        services.insert(services.end(), job.newServices().begin(), job.newServices().end());
        registry_.adopt(registry_.database() ? registry_.database() : database_, std::move(services),
                        std::move(all));
    }
    report(job, done);
    return written;
}

void BulkAddCommand::follow(BulkAddJob& job) {
    wxProgressDialog dialog(tr("bulk_add.title"), trFormat("bulk_add.adding", 0, 0), kRange, parent_,
                            wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_AUTO_HIDE);
    gActiveDialog = &dialog;
    while (!job.waitFor(kTick)) {
        const std::size_t total = job.hostsTotal();
        const std::size_t done = job.hostsWritten();
        const wxString text = trFormat("bulk_add.adding", static_cast<int>(done), static_cast<int>(total));
        // The cap at 999 matters because wxPD_AUTO_HIDE ends the dialog at its maximum, while the
        // job may still be finishing after the last host is counted. After a Cancel the loop goes
        // on until the job reports its end, because the job lives on the stack of write().
        if (!dialog.Update(std::min(scaled(done, total), kRange - 1), text)) {
            job.cancel();
        }
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
    gActiveDialog = nullptr;
}

void BulkAddCommand::report(const BulkAddJob& job, const wxString& done) {
    constexpr long kError = wxOK | wxICON_ERROR | wxCENTRE;
    constexpr long kInformation = wxOK | wxICON_INFORMATION | wxCENTRE;
    switch (job.outcome()) {
    case BulkAddJob::Outcome::Written:
        wxMessageBoxEx(done, tr("dialog.information"), kInformation, parent_);
        break;
    case BulkAddJob::Outcome::Cancelled:
        wxMessageBoxEx(tr("bulk_add.cancelled"), tr("dialog.information"), kInformation, parent_);
        break;
    case BulkAddJob::Outcome::StoreError:
        wxMessageBoxEx(wxString::FromUTF8(describeStoreError(job.storeError(), "bulk_add.not_written")),
                       tr("dialog.error"), kError, parent_);
        break;
    // follow() returns after the job has ended, so there is nothing to tell here.
    case BulkAddJob::Outcome::Running:
        break;
    }
}
