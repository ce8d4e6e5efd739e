// The main window's commands that open the dialogs and the log window. The
// modal dialogs are answered by a modal hook, as wxTEST_DIALOG does, which
// works them like a user before it ends them.
#include "ui/windows/MainWindowFixture.h"
#include "ui/windows/WindowTestSupport.h"

#include "app/Translator.h"
#include "scan/TargetRegistry.h"
#include "support/Unprivileged.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/windows/AboutWindow.h"
#include "ui/windows/AddTargetWindow.h"
#include "ui/windows/EditServiceWindow.h"
#include "ui/windows/HostList.h"
#include "ui/windows/LogWindow.h"
#include "ui/windows/PreferencesWindow.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <functional>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// Hands every modal dialog to `answer` instead of showing it; the answer is
// the code ShowModal returns. Keeps the class of every dialog it saw.
class DialogAnswerer : public wxModalDialogHook {
public:
    // The answer is stored before Register(), so no dialog can arrive without one. The hook works
    // until this object is destroyed; what the answer captures by reference must live as long.
    explicit DialogAnswerer(std::function<int(wxDialog*)> answer) : m_answer(std::move(answer)) {
        Register();
    }
    ~DialogAnswerer() override { Unregister(); }
    std::vector<std::string> seen;

protected:
    // Any code but wxID_NONE becomes the result of ShowModal() and the dialog is not shown. An
    // answer of wxID_NONE would open it for real and leave the test waiting.
    int Enter(wxDialog* dialog) override {
        // Noted before the answer runs, so a dialog that comes up while another is being answered
        // is listed after it.
        seen.emplace_back(dialog->GetClassInfo() ? typeid(*dialog).name() : "");
        return m_answer(dialog);
    }
    // Pure virtual in the base class, so it has to be defined even with nothing to do.
    void Exit(wxDialog*) override {}

private:
    std::function<int(wxDialog*)> m_answer;
};

// Works the target dialog as a user would: one service, the given host name
// (add mode) and description, then OK; the lookup answers `address`.
int fillTargetDialog(wxDialog* dialog, const TargetRegistry& registry, const std::string& hostname,
                     const std::string& description, const std::string& address = "127.0.0.1") {
    auto* target = dynamic_cast<AddTargetWindow*>(dialog);
    // A wrong dialog is reported and cancelled, so the command under test can still end.
    if (!target) {
        ADD_FAILURE() << "not the target dialog";
        return wxID_CANCEL;
    }
    // Must be set before the click on OK, which needs the address. The lambda holds a copy, so it
    // does not depend on the caller's string.
    target->SetResolver([address](const std::string&) { return address; });
    // In edit mode the name and the services stay as the dialog loaded them, and `hostname` is
    // ignored.
    if (!target->IsEditMode()) {
        target->GetCatalogueChoice()->SetSelection(catalogueIndex(registry, "SSH"));
        click(target->FindWindow(AddTargetWindow::ID_ADD));
        // ChangeValue() sets the text without sending a text event, unlike SetValue().
        target->GetHostnameCtrl()->ChangeValue(hostname);
    }
    target->GetDescriptionCtrl()->ChangeValue(description);
    // The dialog is not in a modal loop, so its result is read from the return code. Cleared
    // first: if OK does not end the dialog, 0 comes back and not an older code.
    target->SetReturnCode(0);
    click(target->FindWindow(AddTargetWindow::ID_OK));
    // The lookup can outlast the click, so the return code is read only after it has ended.
    pumpUntil([&] { return !target->IsResolving(); });
    return target->GetReturnCode();
}

class MainWindowDialogsTest : public MainWindowFixture {
protected:
    // The pointer leads into the registry's own list, so tests call this after a command has
    // changed the list, not before. Null means no such host.
    const Target* find(const std::string& hostname) const {
        for (const Target& t : registry.targets()) {
            if (t.hostname == hostname) {
                return &t;
            }
        }
        return nullptr;
    }
    // Loads from the database on each call, so a true result shows that the change got past the
    // registry.
    static bool stored(DatabaseManager& db, const std::string& hostname, const std::string& description) {
        for (const Target& t : db.loadTargets()) {
            if (t.hostname == hostname && t.description == description) {
                return true;
            }
        }
        return false;
    }
    // rowTargets() gives a registry index for each row and a negative number for a row without a
    // host. With {-1, 0} the host at index 0 is in row 1. The result is -1 for a host that is not
    // listed.
    int rowOf(const std::string& hostname) const {
        for (std::size_t r = 0; r < window->rowTargets().size(); ++r) {
            const int index = window->rowTargets()[r];
            // The sign is checked before the cast, which would turn -1 into a huge index.
            if (index >= 0 && registry.targets()[static_cast<std::size_t>(index)].hostname == hostname) {
                return static_cast<int>(r);
            }
        }
        return -1;
    }
};

TEST_F(MainWindowDialogsTest, AddHostStoresTheDialogsTargetAndListsIt) {
    openWindow();
    {
        // The spaces around the name are part of the test: below, the host must be found as
        // "new-host".
        DialogAnswerer answerer(
            [this](wxDialog* d) { return fillTargetDialog(d, registry, " new-host ", "added"); });
        command(MainWindow::ID_ADD_TARGET);
        EXPECT_EQ(answerer.seen.size(), 1u);
    }
    const Target* added = find("new-host");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->ipAddress, "127.0.0.1");
    EXPECT_TRUE(stored(*database, "new-host", "added"));
    EXPECT_GE(rowOf("new-host"), 0) << "the list was rebuilt";
}

TEST_F(MainWindowDialogsTest, FirstRunShowsAHintAndSelectsTheAddedHost) {
    // Set before the window opens; the later part of this test needs a group heading above the
    // hosts.
    config->setShowGroups(true);
    openWindow();
    const wxString hint = window->hostList()->GetEmptyText();
    EXPECT_EQ(hint, tr("main.empty_hint"));
    EXPECT_NE(hint.Find("Ctrl+N"), wxNOT_FOUND);
    EXPECT_NE(hint.Find("Ctrl+O"), wxNOT_FOUND);
    // The hint is drawn: the empty list is not all background.
    const wxImage empty = renderWindow(window->hostList()).ConvertToImage();
    const wxColour background = window->hostList()->GetBackgroundColour();
    int written = 0;
    // Looks at the middle half of the height and every second pixel across: at a height of 400,
    // rows 100 to 299. A pixel counts as text when its colour is more than 60 away from the
    // background.
    for (int y = empty.GetHeight() / 4; y < empty.GetHeight() * 3 / 4; ++y) {
        for (int x = 0; x < empty.GetWidth(); x += 2) {
            written += colourDistance(pixelAt(empty, x, y), background) > 60 ? 1 : 0;
        }
    }
    EXPECT_GT(written, 50) << "no hint text in the empty list";
    EXPECT_FALSE(window->GetToolBar()->GetToolEnabled(MainWindow::ID_EDIT_TARGET));

    {
        DialogAnswerer answerer(
            [this](wxDialog* d) { return fillTargetDialog(d, registry, "first", "the first host"); });
        command(MainWindow::ID_ADD_TARGET);
    }
    EXPECT_TRUE(window->hostList()->GetEmptyText().empty()) << "no hint once a host is listed";
    EXPECT_EQ(window->hostListModel()->selectedHost(), "first");
    EXPECT_TRUE(window->GetToolBar()->GetToolEnabled(MainWindow::ID_EDIT_TARGET));
    EXPECT_TRUE(window->GetToolBar()->GetToolEnabled(MainWindow::ID_DELETE_TARGET));
    EXPECT_TRUE(window->GetMenuBar()->IsEnabled(MainWindow::ID_EDIT_TARGET));

    // With a group heading above it, the new host is still the one selected, not the heading.
    Target grouped;
    grouped.hostname = "grouped";
    grouped.ipAddress = "127.0.0.1";
    grouped.group = "office";
    grouped.services.push_back(registry.services().front());
    ASSERT_TRUE(registry.addTarget(grouped));
    // The host above went straight into the registry and not through a command, so the list has to
    // be told to rebuild.
    window->refreshTargetList(true);
    {
        // "second" resolves to the address "grouped" has: asked first, and answered Yes.
        int questions = 0;
        // One answerer serves both dialogs and tells them apart by type; without the first branch
        // the question would be reported as a wrong dialog.
        DialogAnswerer answerer([this, &questions](wxDialog* d) {
            if (dynamic_cast<wxMessageDialogEx*>(d) != nullptr) {
                ++questions;
                return static_cast<int>(wxYES);
            }
            return fillTargetDialog(d, registry, "second", "");
        });
        command(MainWindow::ID_ADD_TARGET);
        // One question for the address, although both "first" and "grouped" have it.
        EXPECT_EQ(questions, 1);
    }
    // Makes sure the case is real: with a heading in row 0, a host's row and its registry index
    // differ.
    ASSERT_EQ(window->hostListData()->GetCellText(0, 0).utf8_string(), "office") << "a heading leads";
    EXPECT_EQ(window->hostListModel()->selectedHost(), "second");
    EXPECT_GE(window->selectedTargetIndex(), 0);
}

TEST_F(MainWindowDialogsTest, CancelledAddHostStoresNothing) {
    openWindow();
    // Cancels without touching the dialog, so nothing has been entered either.
    DialogAnswerer answerer([](wxDialog*) -> int { return wxID_CANCEL; });
    command(MainWindow::ID_ADD_TARGET);
    EXPECT_TRUE(registry.targets().empty());
    EXPECT_TRUE(database->loadTargets().empty());
}

TEST_F(MainWindowDialogsTest, EditHostByCommandAndByDoubleClick) {
    addHost("gateway");
    openWindow();
    for (const char* way : {"command", "double click"}) {
        SCOPED_TRACE(way);
        // Looked up anew in each round, since the first edit may have rebuilt the list.
        const int row = rowOf("gateway");
        ASSERT_GE(row, 0);
        selectRow(row);
        // Fresh in each round, so a round that opens no dialog fails the check below.
        bool editMode = false;
        DialogAnswerer answerer([&](wxDialog* d) {
            auto* dialog = dynamic_cast<AddTargetWindow*>(d);
            // Checked before the dialog is worked: it must open in edit mode and already show the
            // selected host.
            editMode = dialog && dialog->IsEditMode() && dialog->GetHostnameCtrl()->GetValue() == "gateway";
            return fillTargetDialog(d, registry, "", std::string("edited by ") + way);
        });
        if (std::string(way) == "command") {
            command(MainWindow::ID_EDIT_TARGET);
        } else {
            // The event the list sends for a double click, with the row as its integer. It is sent
            // through the list so that it climbs to the window.
            wxCommandEvent activated(wxEVT_CELLVIEW_ROW_ACTIVATED, window->hostList()->GetId());
            activated.SetInt(row);
            activated.SetEventObject(window->hostList());
            window->hostList()->GetEventHandler()->ProcessEvent(activated);
            pumpEvents();
        }
        EXPECT_TRUE(editMode);
        ASSERT_NE(find("gateway"), nullptr);
        EXPECT_EQ(find("gateway")->description, std::string("edited by ") + way);
        EXPECT_TRUE(stored(*database, "gateway", std::string("edited by ") + way));
        EXPECT_EQ(registry.targets().size(), 1u);
    }
}

TEST_F(MainWindowDialogsTest, EditHostWithoutASelectedHostShowsNothing) {
    addHost("gateway");
    openWindow();
    // A negative row clears the selection.
    selectRow(-1);
    DialogAnswerer answerer([](wxDialog*) -> int { return wxID_CANCEL; });
    command(MainWindow::ID_EDIT_TARGET);
    // The hook sees each modal dialog, so an empty list means that none was opened.
    EXPECT_TRUE(answerer.seen.empty());
}

TEST_F(MainWindowDialogsTest, SettingsStoreWhatTheDialogAccepted) {
    openWindow();
    // If large text were already on, the last check would pass without the dialog storing
    // anything.
    ASSERT_FALSE(config->largeText());
    DialogAnswerer answerer([](wxDialog* d) -> int {
        auto* dialog = dynamic_cast<PreferencesWindow*>(d);
        if (!dialog) {
            return wxID_CANCEL;
        }
        dialog->GetCheckBox(PreferencesWindow::LARGE_TEXT)->SetValue(true);
        click(dialog->GetOkButton());
        // The code that the click on OK has set; the command acts on it as if the dialog had been
        // shown.
        return dialog->GetReturnCode();
    });
    command(MainWindow::ID_SETTINGS);
    EXPECT_EQ(answerer.seen.size(), 1u);
    EXPECT_TRUE(config->largeText());
}

TEST_F(MainWindowDialogsTest, ManageServicesAndAboutShowTheirDialogs) {
    openWindow();
    struct Case {
        int id;
        std::function<bool(wxDialog*)> isIt;
    };
    const Case cases[] = {
        {MainWindow::ID_MANAGE_SERVICES,
         [](wxDialog* d) {
             return dynamic_cast<EditServiceWindow*>(d) && d->GetTitle() == tr("edit_service.title");
         }},
        {wxID_ABOUT, [](wxDialog* d) { return dynamic_cast<AboutWindow*>(d) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Stays false if the command opens no dialog at all.
        bool shown = false;
        DialogAnswerer answerer([&](wxDialog* d) -> int {
            shown = c.isIt(d);
            return wxID_OK;
        });
        command(c.id);
        EXPECT_TRUE(shown);
    }
}

TEST_F(MainWindowDialogsTest, EachLogsCommandOpensAWindowAndTheLastIsRemembered) {
    openWindow();
    command(MainWindow::ID_SHOW_LOGS);
    // logWindow() gives the window opened last, so the first one is kept here to be closed later.
    LogWindow* first = window->logWindow();
    ASSERT_NE(first, nullptr);
    command(MainWindow::ID_SHOW_LOGS);
    LogWindow* second = window->logWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(second->IsShown());

    first->Close();
    // Close() destroys a top-level window later, from the event loop. From here on `first` is only
    // compared and not followed, as it may point to a deleted window.
    pumpUntil([&] { return !wxTopLevelWindows.Find(first); });
    EXPECT_EQ(window->logWindow(), second) << "closing an older window keeps the last";
    second->Close();
    // Closing the remembered window must also clear the pointer to it, or logWindow() would hand
    // out a deleted window.
    pumpUntil([&] { return window->logWindow() == nullptr; });
    EXPECT_EQ(window->logWindow(), nullptr);
}

} // namespace

// The store becomes read-only under the open window (as the user meets a
// read-only file): adding and editing a host each end in the message with
// the reason, and the list shows what the store holds.
TEST_F(MainWindowDialogsTest, AChangeTheStoreRefusesIsShownAndNotListed) {
    // The host is added while the store can still be written; the edit case needs it.
    addHost("gateway");
    openWindow();
    const std::string path = dir.file("vornelstead.db").string();
    // Closed before the mode changes, because a file that is already open for writing stays
    // writable.
    database->close();
    test::handOver(dir.path());
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    // Root is not held back by mode 0400, so the store is opened again only after this object
    // exists. It stays in force to the end of the test.
    const test::Unprivileged asUser;
    ASSERT_TRUE(database->open(path));
    // A copy and not a reference, so it keeps the state from before the refused changes.
    const std::vector<Target> listed = registry.targets();

    struct Case {
        const char* name;
        int command;
        const char* hostname;
    };
    const Case cases[] = {
        {"add a host", MainWindow::ID_ADD_TARGET, "new-host"},
        {"edit a host", MainWindow::ID_EDIT_TARGET, "gateway"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Editing needs a selected host, and the row is looked up again because the case before
        // may have rebuilt the list.
        selectRow(rowOf("gateway"));
        wxString message;
        wxString caption;
        DialogAnswerer answerer([&](wxDialog* d) -> int {
            // The same hook gets the message and the host dialog. The message is tested for first,
            // as fillTargetDialog() would report it as a failure.
            if (auto* box = dynamic_cast<wxMessageDialogEx*>(d)) {
                message = box->GetMessage();
                caption = box->GetTitle();
                return wxOK;
            }
            // An address of its own: no question about a shared one.
            return fillTargetDialog(d, registry, c.hostname, "changed", "127.0.0.2");
        });
        command(c.command);
        EXPECT_EQ(answerer.seen.size(), 2u) << "the host dialog, then the message";
        EXPECT_EQ(caption, "Error");
        EXPECT_TRUE(
            message.StartsWith("The change was not saved: the database file or its folder is read-only."))
            << message;
        EXPECT_EQ(find("new-host"), nullptr);
        ASSERT_NE(find("gateway"), nullptr);
        // Compares whole targets, so a changed description left behind in memory would show up
        // here.
        EXPECT_EQ(registry.targets(), listed);
        EXPECT_FALSE(stored(*database, "gateway", "changed"));
        EXPECT_EQ(database->loadTargets().size(), 1u);
    }
}
