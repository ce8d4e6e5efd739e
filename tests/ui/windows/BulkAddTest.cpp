// The "Add hosts" dialog and command: pasted specs, their preview, the
// questions and refusals, and the one write behind the progress dialog.
#include "ui/windows/MainWindowFixture.h"
#include "ui/windows/WindowTestSupport.h"

#include "app/Translator.h"
#include "model/CsvHostList.h"
#include "scan/TargetRegistry.h"
#include "support/TempDir.h"
#include "ui/ExpectMessageBox.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/windows/BulkAddCommand.h"
#include "ui/windows/BulkAddWindow.h"

#include <gtest/gtest.h>

#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// Works the bulk add dialog with `work` and answers every message box with
// Yes, keeping its text; the answer of the dialog is the code it ended with.
class BulkAddAnswerer : public wxModalDialogHook {
public:
    explicit BulkAddAnswerer(std::function<void(BulkAddWindow*)> work) : m_work(std::move(work)) {
        // While registered, the hook is asked about every modal dialog before it is shown. A code
        // other than wxID_NONE returned from Enter becomes the result of ShowModal, and the dialog
        // never appears, so the tests run without a user.
        Register();
    }
    ~BulkAddAnswerer() override { Unregister(); }
    std::vector<wxString> messages;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogEx*>(dialog)) {
            messages.push_back(box->GetMessage());
            // Message boxes are tested for first and return here, so `work` runs for the bulk add
            // dialog alone. The texts are kept in the order the boxes came up, which the tests
            // index into.
            return wxYES; // a question is answered Yes; a report ignores the answer
        }
        auto* bulk = dynamic_cast<BulkAddWindow*>(dialog);
        if (bulk == nullptr) {
            ADD_FAILURE() << "an unexpected dialog";
            return wxID_CANCEL;
        }
        // Zero stands for "not ended yet": `work` can check it after a click to see whether the
        // dialog accepted or stayed open. If `work` never ends the dialog, the command gets 0,
        // which is neither wxID_OK nor wxID_CANCEL.
        bulk->SetReturnCode(0);
        m_work(bulk);
        return bulk->GetReturnCode();
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(BulkAddWindow*)> m_work;
};

class BulkAddTest : public MainWindowFixture {
protected:
    bool listed(const std::string& hostname) const { return registry.hasHostname(hostname); }
    // Gives the position of a service in the registry, which the tests also use as its row in the
    // check list, so both must keep the same order. Callers cast the result to unsigned, so the
    // name has to be a registered one; -1 is no usable row.
    int serviceIndex(const std::string& name) const {
        const auto& services = registry.services();
        for (std::size_t i = 0; i < services.size(); ++i) {
            if (services[i].name == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

TEST_F(BulkAddTest, AddsTheHostsOfAMixSkippingThoseListedAndTwiceGiven) {
    addHost("alpha", "Office");
    openWindow();
    BulkAddAnswerer answerer([&](BulkAddWindow* dialog) {
        dialog->GetSpecsCtrl()->SetValue("192.0.2.1-3\nalpha\n192.0.2.2, printer.example\n");
        EXPECT_EQ(dialog->GetPreview()->GetLabel(),
                  trFormat("bulk_add.preview", std::size_t{4}, std::size_t{1}, std::size_t{1}));
        dialog->GetGroupCtrl()->SetValue("Lab");
        dialog->GetServicesCtrl()->Check(static_cast<unsigned>(serviceIndex("SSH")));
        click(dialog->GetOkButton());
    });
    command(MainWindow::ID_ADD_HOSTS);
    // One message means the report alone: four hosts raise no question. The assertion is fatal
    // because the next line indexes the vector.
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0],
              trFormat("bulk_add.added", std::size_t{4}, std::size_t{1}, std::size_t{1}));

    const std::vector<Target> stored = database->loadTargets();
    EXPECT_EQ(stored.size(), 5u);
    for (const char* host : {"192.0.2.1", "192.0.2.2", "192.0.2.3", "printer.example"}) {
        SCOPED_TRACE(host);
        EXPECT_TRUE(listed(host));
        const auto it =
            std::find_if(stored.begin(), stored.end(), [&](const Target& t) { return t.hostname == host; });
        ASSERT_NE(it, stored.end());
        EXPECT_EQ(it->group, "Lab");
        ASSERT_EQ(it->services.size(), 2u) << "the echo, checked at the start, and SSH";
        EXPECT_EQ(it->services[0].protocol, Protocol::ICMP);
        EXPECT_EQ(it->services[1].name, "SSH");
    }
    const auto alpha =
        std::find_if(stored.begin(), stored.end(), [](const Target& t) { return t.hostname == "alpha"; });
    ASSERT_NE(alpha, stored.end());
    EXPECT_EQ(alpha->group, "Office") << "a listed host is left as it was";
    const auto& rows = window->rowTargets();
    // Rows with a negative index are left out of the count, so only those pointing at a target are
    // compared with the five hosts.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](int index) { return index >= 0; }), 5)
        << "the list was rebuilt";
}

TEST_F(BulkAddTest, AMalformedLineIsNamedAndNothingIsAdded) {
    openWindow();
    BulkAddAnswerer answerer([&](BulkAddWindow* dialog) {
        dialog->GetSpecsCtrl()->SetValue("web\n\n10.0.0.300\n");
        const wxString expected =
            "Line 3: \"10.0.0.300\" is neither a host name nor an IPv4 or IPv6 address, "
            "block or range.";
        EXPECT_EQ(dialog->GetPreview()->GetLabel(), expected);
        click(dialog->GetOkButton());
        EXPECT_EQ(dialog->GetReturnCode(), 0) << "the dialog stays open";
        // A /15 spans 131072 addresses, twice the limit of 65536, so it is refused for its width
        // although it is well formed.
        dialog->GetSpecsCtrl()->SetValue("10.0.0.0/15");
        click(dialog->GetOkButton());
        dialog->GetSpecsCtrl()->SetValue("");
        EXPECT_EQ(dialog->GetPreview()->GetLabel(), tr("bulk_add.nothing_yet"));
        click(dialog->GetOkButton());
        dialog->GetSpecsCtrl()->SetValue("web");
        // The host is valid this time. Unchecking the echo, which starts out checked, leaves no
        // service at all, and that is the refusal wanted.
        dialog->GetServicesCtrl()->Check(static_cast<unsigned>(serviceIndex("ICMP Ping")), false);
        click(dialog->GetOkButton());
        EXPECT_EQ(dialog->GetReturnCode(), 0);
        click(dialog->FindWindow(BulkAddWindow::ID_CANCEL));
    });
    command(MainWindow::ID_ADD_HOSTS);
    // One message for each of the four clicks on OK, in the order of the inputs; changing the text
    // or cancelling adds none.
    ASSERT_EQ(answerer.messages.size(), 4u);
    EXPECT_EQ(answerer.messages[0],
              "Line 3: \"10.0.0.300\" is neither a host name nor an IPv4 or IPv6 address, block or range.");
    EXPECT_EQ(answerer.messages[1],
              "Line 1: \"10.0.0.0/15\" is wider than /16: at most 65536 hosts are added at once.");
    EXPECT_NE(answerer.messages[2].Find("No host given"), wxNOT_FOUND);
    EXPECT_EQ(answerer.messages[3], tr("target.need_service"));
    EXPECT_TRUE(database->loadTargets().empty());
    EXPECT_TRUE(registry.targets().empty());
}

TEST_F(BulkAddTest, MoreThan256HostsAreAskedAbout) {
    openWindow();
    wxString question;
    int answers = 0;
    // The first question is answered No (the dialog stays), the second Yes.
    class Asker : public wxModalDialogHook {
    public:
        Asker(wxString& question, int& answers) : question_(question), answers_(answers) { Register(); }
        ~Asker() override { Unregister(); }

    protected:
        int Enter(wxDialog* dialog) override {
            auto* box = dynamic_cast<wxMessageDialogEx*>(dialog);
            if (box == nullptr) {
                return wxID_CANCEL;
            }
            question_ = box->GetMessage();
            // The counter is raised before the comparison: the first box sees 1 and gets No, the
            // next sees 2 and gets Yes.
            return ++answers_ == 1 ? wxNO : wxYES;
        }
        void Exit(wxDialog*) override {}

    private:
        wxString& question_;
        int& answers_;
    };
    // The dialog is built directly and not through the command, so its plan can be read after OK
    // and nothing is written to the database.
    BulkAddWindow dialog(window, themes, registry);
    dialog.SetReturnCode(0);
    dialog.GetSpecsCtrl()->SetValue("10.0.0.0/23");
    Asker asker(question, answers);
    click(dialog.GetOkButton());
    // A /23 holds 512 addresses; without the network and broadcast addresses 510 remain, which is
    // above 256.
    EXPECT_EQ(question, trFormat("bulk_add.confirm_many", std::size_t{510}));
    EXPECT_EQ(dialog.GetReturnCode(), 0);
    click(dialog.GetOkButton());
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_EQ(dialog.GetPlan().targets().size(), 510u);
    EXPECT_EQ(answers, 2);
}

TEST_F(BulkAddTest, ACancelledWriteAddsNone) {
    addHost("alpha");
    openWindow();
    bool pressed = false;
    wxTimer presser;
    presser.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxProgressDialog* progress = BulkAddCommand::activeProgressDialog();
        // The timer may tick before the progress dialog exists or again after the press, so those
        // ticks do nothing and Cancel is pressed once.
        if (progress == nullptr || pressed) {
            return;
        }
        wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
        // A fatal assertion inside a lambda leaves only the lambda; the test goes on with
        // `pressed` still false.
        ASSERT_NE(cancel, nullptr);
        wxCommandEvent clicked(wxEVT_BUTTON, wxID_CANCEL);
        clicked.SetEventObject(cancel);
        cancel->GetEventHandler()->ProcessEvent(clicked);
        pressed = true;
    });
    presser.Start(5);
    const std::vector<Target> before = database->loadTargets();
    BulkAddAnswerer answerer([&](BulkAddWindow* dialog) {
        // The widest block accepted, 65536 addresses less two, gives the timer the best chance to
        // tick during the write.
        dialog->GetSpecsCtrl()->SetValue("10.1.0.0/16");
        click(dialog->GetOkButton());
    });
    command(MainWindow::ID_ADD_HOSTS);
    presser.Stop();
    // Whether a tick falls within the write depends on the speed of the machine, so a missed press
    // skips the test and does not fail it.
    if (!pressed) {
        GTEST_SKIP() << "the write of 65534 hosts ended before Cancel could be pressed";
    }
    // The question about the many hosts, then the report.
    ASSERT_EQ(answerer.messages.size(), 2u);
    EXPECT_EQ(answerer.messages[1], tr("bulk_add.cancelled"));
    // Comparing the whole list shows that no part of the write was kept; the registry must
    // likewise still hold alpha alone.
    EXPECT_EQ(database->loadTargets(), before);
    EXPECT_EQ(registry.targets().size(), 1u);
}

TEST_F(BulkAddTest, ImportHostsAddsAFilesHostsAndRefusesAMalformedOne) {
    addHost("alpha");
    openWindow();
    const std::string csv = dir.file("hosts.csv").string();
    // alpha is already listed and web1 is new, so one host is added and the last count of the
    // report is 1.
    test::writeFile(csv, "hostname,address,description,group,services,period\n"
                         "alpha,,,,,\nweb1,192.0.2.10,Front,Web,SSH,\n");
    wxString report;
    // The expectations are met in order: the file dialog is answered with the path, then the box
    // is answered and its text stored in `report`. A dialog missing or out of order fails the
    // test.
    wxTEST_DIALOG(command(MainWindow::ID_IMPORT_HOSTS), wxExpectModal<wxFileDialog>(csv),
                  wxExpectModal<wxMessageDialogEx>(wxOK, &report));
    EXPECT_EQ(report, trFormat("import.added", std::size_t{1}, std::size_t{0}, std::size_t{1}));
    EXPECT_TRUE(listed("web1"));
    EXPECT_EQ(database->loadTargets().size(), 2u);

    const std::string broken = dir.file("broken.csv").string();
    // The quote opened in the second line is never closed, so the file is refused as a whole and
    // web2 is not added.
    test::writeFile(broken, "hostname,address,description,group,services,period\nweb2,,\"open,,,\n");
    wxString refusal;
    wxTEST_DIALOG(command(MainWindow::ID_IMPORT_HOSTS), wxExpectModal<wxFileDialog>(broken),
                  wxExpectModal<wxMessageDialogEx>(wxOK, &refusal));
    EXPECT_EQ(refusal,
              trFormat("import.refused", broken, std::string("Line 2: a quoted field is not closed.")));
    EXPECT_FALSE(listed("web2"));
    EXPECT_EQ(database->loadTargets().size(), 2u);
}

TEST_F(BulkAddTest, ExportHostsWritesTheListAsCsv) {
    addHost("alpha", "Office");
    openWindow();
    const std::string path = dir.file("export.csv").string();
    wxString report;
    wxTEST_DIALOG(command(MainWindow::ID_EXPORT_HOSTS), wxExpectModal<wxFileDialog>(path),
                  wxExpectModal<wxMessageDialogEx>(wxOK, &report));
    EXPECT_EQ(report, trFormat("export.saved", std::size_t{1}));
    EXPECT_EQ(test::readFile(path), CsvHostList::write(registry.targets()));
    // The comparison above would hold for whatever the writer produces, so this pins one row
    // literally: the empty field between address and group is the description.
    EXPECT_NE(test::readFile(path).find("alpha,127.0.0.1,,Office,"), std::string::npos);
}

} // namespace
