// Commands of the main window that go through dialogs, the file system, the
// browser and the language files.
#include "MainWindowFixture.h"

#include "app/Translator.h"
#include "model/ConfigurationFile.h"
#include "scan/TargetRegistry.h"
#include "ui/ExpectMessageBox.h"
#include "ui/UiTestHelpers.h"
#include "ui/windows/ConfigurationImporter.h"

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace uitest {
namespace {

namespace fs = std::filesystem;
using MainWindowCommandTest = MainWindowFixture;

// The user's folders as GLib works them out from the environment.
fs::path environmentFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    // Only an absolute path counts; an unset, empty or relative value falls back to HOME, and a
    // missing HOME to "/". With the variable unset and HOME=/tmp/h, ".local/share" gives
    // /tmp/h/.local/share.
    if (value && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / fallbackBelowHome;
}

// Keeps the order of the targets, so comparing the result checks the number and order of hosts as
// well as their names.
std::vector<std::string> hostnamesOf(const std::vector<Target>& targets) {
    std::vector<std::string> names;
    for (const Target& t : targets) {
        names.push_back(t.hostname);
    }
    return names;
}

// A configuration file with one host and, optionally, two services on the
// same protocol and port.
std::string configurationText(bool duplicateService) {
    std::string services = R"({"name": "Web", "protocol": "TCP", "port": 8080, "isDefault": false})";
    if (duplicateService) {
        // Differs from the first service in its name alone; protocol and port are what make it a
        // duplicate.
        services += R"(, {"name": "Web again", "protocol": "TCP", "port": 8080, "isDefault": false})";
    }
    return R"({"version": 1, "services": [)" + services + R"(], "targets": [{"hostname": "gamma",
        "ipAddress": "127.0.0.3", "services": [{"name": "Web", "protocol": "TCP", "port": 8080}]}]})";
}

TEST_F(MainWindowCommandTest, SaveWritesTheCatalogueAndHostsToTheChosenFile) {
    addHost("alpha");
    openWindow();
    const fs::path path = dir.file("export.json");
    wxString message;
    // The dialogs are listed in the order they must appear, and each is answered without being
    // shown to a user. The text of the message box is stored in the variable so that it can be
    // checked afterwards.
    wxTEST_DIALOG(command(MainWindow::ID_SAVE_CONFIG), wxExpectModal<wxFileDialog>(path.string()),
                  wxExpectModal<wxMessageDialogEx>(wxOK, &message));
    EXPECT_EQ(message, tr("config.saved"));
    ASSERT_TRUE(fs::exists(path));
    // The file is read back with the program's own reader, so the test does not depend on the
    // layout of the text.
    const Configuration saved = loadConfiguration(path.string());
    EXPECT_EQ(hostnamesOf(saved.targets), std::vector<std::string>{"alpha"});
    EXPECT_EQ(saved.services.size(), registry.services().size());
}

TEST_F(MainWindowCommandTest, LoadOfAMalformedFileChangesNothingAndKeepsMonitoring) {
    addHost("alpha");
    openWindow();
    const fs::path path = dir.file("broken.json");
    test::writeFile(path, R"({"version": 1, "services": [)");
    std::string readerMessage;
    // The reader is called directly first to learn its error text. The dialog can then be compared
    // with that text instead of a copy kept here, and the assertion below makes sure that the file
    // really is rejected.
    try {
        loadConfiguration(path.string());
    } catch (const std::exception& e) {
        readerMessage = e.what();
    }
    ASSERT_FALSE(readerMessage.empty());
    const auto servicesBefore = registry.services();

    wxString shown;
    // The question comes before the failure is reported: choose the file, answer Yes, then confirm
    // the reader's message.
    wxTEST_DIALOG(command(MainWindow::ID_LOAD_CONFIG), wxExpectModal<wxFileDialog>(path.string()),
                  wxExpectModal<wxMessageDialogEx>(wxYES), wxExpectModal<wxMessageDialogEx>(wxOK, &shown));
    EXPECT_EQ(shown, wxString::FromUTF8(readerMessage));
    EXPECT_EQ(hostnamesOf(registry.targets()), std::vector<std::string>{"alpha"});
    EXPECT_EQ(registry.services(), servicesBefore);
    // The stored hosts are checked besides the ones in memory, since a failed load must leave both
    // alone.
    EXPECT_EQ(hostnamesOf(database->loadTargets()), std::vector<std::string>{"alpha"});
    EXPECT_TRUE(window->scheduler()->isRunning());
    EXPECT_EQ(window->rowTargets(), std::vector<int>{0});
}

TEST_F(MainWindowCommandTest, LoadAnsweredNoChangesNothing) {
    addHost("alpha");
    openWindow();
    const fs::path path = dir.file("other.json");
    test::writeFile(path, configurationText(false));
    wxString question;
    // Just two dialogs are expected. A further one, such as a report of a finished import, would
    // make the test fail.
    wxTEST_DIALOG(command(MainWindow::ID_LOAD_CONFIG), wxExpectModal<wxFileDialog>(path.string()),
                  wxExpectModal<wxMessageDialogEx>(wxNO, &question));
    EXPECT_EQ(question, tr("config.confirm_load"));
    EXPECT_EQ(hostnamesOf(registry.targets()), std::vector<std::string>{"alpha"});
}

TEST_F(MainWindowCommandTest, LoadReplacesEverythingKeepsTheFirstDuplicateAndRestartsMonitoring) {
    addHost("alpha");
    openWindow();
    command(MainWindow::ID_START_STOP); // stopped before the import
    // Makes sure the command really stopped the scheduler; otherwise the check after the import
    // would prove nothing about a restart.
    ASSERT_FALSE(window->scheduler()->isRunning());
    const fs::path path = dir.file("import.json");
    test::writeFile(path, configurationText(true));

    wxString report;
    wxTEST_DIALOG(command(MainWindow::ID_LOAD_CONFIG), wxExpectModal<wxFileDialog>(path.string()),
                  wxExpectModal<wxMessageDialogEx>(wxYES), wxExpectModal<wxMessageDialogEx>(wxOK, &report));
    // The report counts what the file held, the duplicate included.
    EXPECT_EQ(report, trFormat("config.loaded", std::size_t{1}, std::size_t{2}));
    EXPECT_EQ(hostnamesOf(registry.targets()), std::vector<std::string>{"gamma"});
    // Two services were read but one is kept. The assertion stops the test on an empty list, where
    // front() would be undefined.
    ASSERT_EQ(registry.services().size(), 1u);
    EXPECT_EQ(registry.services().front().name, "Web");
    EXPECT_EQ(database->loadServices().size(), 1u);
    // The table must have been rebuilt to match: a single row that refers to target 0, the new
    // host.
    EXPECT_EQ(window->rowTargets(), std::vector<int>{0});
    EXPECT_TRUE(window->scheduler()->isRunning());
    EXPECT_TRUE(window->GetToolBar()->GetToolEnabled(MainWindow::ID_SCAN_NOW));
    // The loaded host is selected, so Edit and Delete are ready for it.
    EXPECT_EQ(window->selectedTargetIndex(), 0);
    EXPECT_TRUE(window->GetToolBar()->GetToolEnabled(MainWindow::ID_EDIT_TARGET));
    EXPECT_TRUE(window->GetMenuBar()->IsEnabled(MainWindow::ID_DELETE_TARGET));
}

// A file of 100,000 hosts with three services each, as a large site exports it.
fs::path largeConfiguration(const fs::path& folder) {
    std::vector<Target> targets;
    targets.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        Target t;
        t.hostname = "host-" + std::to_string(i) + ".example";
        t.enabled = false; // never probed: the test is about the import
        t.services = {Service("SSH", Protocol::TCP, 22), Service("Web", Protocol::TCP, 80),
                      Service("Ping", Protocol::ICMP, 0)};
        targets.push_back(std::move(t));
    }
    const fs::path path = folder / "large.json";
    // The catalogue gets one service although each host has three, so an import of this file
    // reports 100,000 hosts and 1 service.
    saveConfiguration(path.string(), {Service("Web", Protocol::TCP, 80)}, targets);
    return path;
}

// Counts the turns of the event loop through a fast timer; `onTick` runs at each.
class TickCounter : public wxEvtHandler {
public:
    explicit TickCounter(std::function<void(int)> onTick = {}) : onTick_(std::move(onTick)) {
        // Makes this object the receiver of the timer's events, which is what lets the Bind below
        // see them.
        timer_.SetOwner(this);
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            // Counted before the callback runs, so the first call receives 1.
            ++ticks;
            // The default argument is an empty function, and calling one throws, so a counter
            // without a callback only counts.
            if (onTick_) {
                onTick_(ticks);
            }
        });
        timer_.Start(20);
    }
    // Stops the timer so that it does not fire again for a handler that is being destroyed.
    ~TickCounter() override { timer_.Stop(); }
    int ticks = 0;

private:
    wxTimer timer_;
    std::function<void(int)> onTick_;
};

TEST_F(MainWindowCommandTest, ALargeImportKeepsTheWindowAnswering) {
    addHost("alpha");
    openWindow();
    const fs::path path = largeConfiguration(dir.path());
    wxString report;
    // Started after the large file has been written, so the time spent preparing it is not
    // counted.
    TickCounter counter;
    const auto start = std::chrono::steady_clock::now();
    wxTEST_DIALOG(command(MainWindow::ID_LOAD_CONFIG), wxExpectModal<wxFileDialog>(path.string()),
                  wxExpectModal<wxMessageDialogEx>(wxYES), wxExpectModal<wxMessageDialogEx>(wxOK, &report));
    const auto took = std::chrono::steady_clock::now() - start;
    // Taken straight after the import, before the slower checks below, so that it belongs to the
    // same span as the measured time.
    const int ticks = counter.ticks;
    EXPECT_EQ(report, trFormat("config.loaded", std::size_t{100000}, std::size_t{1}));
    EXPECT_EQ(registry.targets().size(), 100000u);
    EXPECT_EQ(database->loadTargets().size(), 100000u);
    // The timer fires every 20 ms whenever the loop turns; a frozen window
    // would see none until the import ended. At least one turn in every
    // 200 ms is asked for, to leave room for a busy machine.
    const auto expected = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 200;
    // For an import of 3,000 ms this asks for 15 ticks, where a loop that never stalls could
    // deliver about 150. The division rounds down, so an import under 200 ms asks for none.
    EXPECT_GE(ticks, expected) << "the window stood still during an import of "
                               << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                               << " ms";
    EXPECT_TRUE(window->scheduler()->isRunning());
}

TEST_F(MainWindowCommandTest, ACancelledImportKeepsTheCatalogue) {
    addHost("alpha");
    openWindow();
    const fs::path path = largeConfiguration(dir.path());
    // Copies of the hosts and services in memory and of the stored hosts. They are compared in
    // full at the end, so a partly applied import would show up.
    const std::vector<Target> targetsBefore = registry.targets();
    const std::vector<Service> servicesBefore = registry.services();
    const std::vector<Target> storedBefore = database->loadTargets();
    bool pressed = false;
    // Presses Cancel on the progress dialog once it has been up for a while.
    TickCounter counter([&](int ticks) {
        wxProgressDialog* progress = ConfigurationImporter::activeProgressDialog();
        // Does nothing while there is no progress dialog, after Cancel was pressed once, or before
        // the tenth tick. Ticks are counted from the creation of the counter, so that is about 200
        // ms at the earliest.
        if (progress == nullptr || pressed || ticks < 10) {
            return;
        }
        wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
        // A failed ASSERT leaves only this lambda, not the test. The flag then stays false and the
        // assertion after the import fails as well.
        ASSERT_NE(cancel, nullptr);
        // Builds the event a real click would cause and gives it to the button's own handler, so
        // the dialog reacts as it would to a user.
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        click.SetEventObject(cancel);
        cancel->GetEventHandler()->ProcessEvent(click);
        pressed = true;
    });
    wxString report;
    wxTEST_DIALOG(command(MainWindow::ID_LOAD_CONFIG), wxExpectModal<wxFileDialog>(path.string()),
                  wxExpectModal<wxMessageDialogEx>(wxYES), wxExpectModal<wxMessageDialogEx>(wxOK, &report));
    ASSERT_TRUE(pressed) << "the import ended before Cancel could be pressed";
    EXPECT_EQ(report, tr("config.import_cancelled"));
    // Whole targets are compared, not just their names, so a changed service or setting would be
    // noticed too.
    EXPECT_EQ(registry.targets(), targetsBefore);
    EXPECT_EQ(registry.services(), servicesBefore);
    EXPECT_EQ(database->loadTargets(), storedBefore);
    EXPECT_TRUE(window->scheduler()->isRunning()) << "monitoring goes on as before";
}

TEST_F(MainWindowCommandTest, HelpWithoutAPageReportsIt) {
    openWindow();
    // The path is only formed, never created, so there is no page for the command to find. The
    // single dialog expected is the message that says so.
    window->setHelpFolder(dir.file("no-help-here").string());
    wxString message;
    wxTEST_DIALOG(command(MainWindow::ID_HELP_CONTENTS), wxExpectModal<wxMessageDialogEx>(wxOK, &message));
    EXPECT_EQ(message, tr("help.not_found"));
}

// Registers a stand-in web browser for this process's user: a desktop entry
// whose program writes each URL it is given to a file. GLib reads the user's
// folders from the environment once, at start-up, so this writes into the
// folders the environment names.
class FakeBrowser {
public:
    explicit FakeBrowser(const fs::path& work) : record_(work / "urls.txt") {
        const fs::path script = work / "record-url";
        // The script appends each URL as a line of its own, so several calls do not overwrite one
        // another. The quotes around $1 keep a URL with spaces in one piece.
        test::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record_.string() + "'\n");
        // Includes the right to execute, without which the desktop entry could not start the
        // script.
        fs::permissions(script, fs::perms::owner_all);
        const fs::path applications = environmentFolder("XDG_DATA_HOME", ".local/share") / "applications";
        fs::create_directories(applications);
        // The entry in mimeapps.list further down refers to this exact file name, so the two must
        // be changed together.
        desktopFile_ = applications / "vornelstead-test-browser.desktop";
        test::writeFile(desktopFile_, "[Desktop Entry]\nType=Application\nName=URL recorder\nNoDisplay=true\n"
                                      "Exec=" +
                                          script.string() +
                                          " %u\n"
                                          "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;"
                                          "x-scheme-handler/file;\n");
        const fs::path config = environmentFolder("XDG_CONFIG_HOME", ".config");
        fs::create_directories(config);
        mimeApps_ = config / "mimeapps.list";
        const std::string entry = "vornelstead-test-browser.desktop";
        // Replaces the whole list of default applications of the user, which is why the test using
        // this class insists on a temporary home. Web pages and the http, https and file schemes
        // all lead to the recorder.
        test::writeFile(mimeApps_,
                        "[Default Applications]\ntext/html=" + entry + "\nx-scheme-handler/http=" + entry +
                            "\nx-scheme-handler/https=" + entry + "\nx-scheme-handler/file=" + entry + "\n");
    }
    ~FakeBrowser() {
        // The error code form of remove doesn't throw for a file that can't be removed, which
        // matters in a destructor.
        std::error_code ec;
        fs::remove(desktopFile_, ec);
        fs::remove(mimeApps_, ec);
    }
    // A copy would delete the registered files when it went away, while the original still needed
    // them.
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    // The first URL the browser was given, waiting up to ten seconds.
    std::string firstUrl() const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            // The event loop has to turn during the wait, since the program may need it to finish
            // launching the browser.
            pumpEvents();
            std::ifstream in(record_);
            std::string line;
            // The file is opened afresh on each pass. Until the script has run it does not exist,
            // so getline fails and the loop tries again; after ten seconds the result is an empty
            // string.
            if (std::getline(in, line) && !line.empty()) {
                return line;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

private:
    fs::path record_;
    fs::path desktopFile_;
    fs::path mimeApps_;
};

TEST_F(MainWindowCommandTest, HelpOpensThePageOfTheLanguageInTheBrowser) {
    // Only in a throw-away home: the stand-in browser is registered for the user.
    const char* home = std::getenv("HOME");
    // rfind with position 0 tests for a prefix: /tmp/x passes, while /home/tmp/x does not.
    // Skipping here happens before anything is written to the user's folders.
    if (!home || std::string(home).rfind("/tmp/", 0) != 0) {
        GTEST_SKIP() << "needs a temporary HOME (run the GUI tests through scripts/test)";
    }
    FakeBrowser browser(dir.path());
    const fs::path help = dir.file("help");
    fs::create_directories(help);
    test::writeFile(help / "en.html", "<html><body>Help</body></html>");
    openWindow();
    // The folder holds en.html alone, so the right page is found only if the file name is made
    // from the current language.
    window->setHelpFolder(help.string());
    command(MainWindow::ID_HELP_CONTENTS);
    // GIO hands a file URL to a desktop entry's %u as the local path.
    const std::string page = (help / "en.html").string();
    const std::string opened = browser.firstUrl();
    // Both forms are accepted. If no browser was started, the text is empty and matches neither.
    EXPECT_TRUE(opened == "file://" + page || opened == page) << opened;
}

// A language folder with English and a second language that translates a
// few texts; the rest falls back to English.
void writeLanguages(const fs::path& folder) {
    fs::create_directories(folder);
    // The macro has to expand to a string literal, because it is joined to the rest of the path at
    // compile time. copy_file throws if the target exists, so the folder must not already hold an
    // en.lng.
    fs::copy_file(VORNELSTEAD_SOURCE_DIR "/lang/en.lng", folder / "en.lng");
    test::writeFile(folder / "xx.lng", "_language_name = Testish\n"
                                       "menu.file = &Datei-xx\n"
                                       "main.targets_section = Rechner-xx\n"
                                       "main.status_idle = Untätig-xx\n"
                                       "toolbar.add_host_help = Rechner hinzufügen-xx\n"
                                       "theme.slate = Schiefer-xx\n");
}

TEST_F(MainWindowCommandTest, LanguageSwitchRetranslatesMenusToolsAndStatusAtOnce) {
    writeLanguages(dir.file("lang"));
    // The languages are scanned before the window opens, so that its language menu can list both
    // of them. English is chosen first to give the switch a known starting point.
    Translator::instance().scanLanguages(dir.file("lang").string());
    Translator::instance().selectLanguage("en");
    openWindow();
    ASSERT_EQ(Translator::instance().languages().size(), 2u);

    // Menu ids follow the position in the language list: "en" is 0 and "xx" is 1.
    command(MainWindow::ID_LANGUAGE_FIRST + 1); // "xx", after "en"
    EXPECT_EQ(Translator::instance().currentLanguage(), "xx");
    // The choice must reach the configuration as well as the translator.
    EXPECT_EQ(config->language(), "xx");
    wxMenuBar* menus = window->GetMenuBar();
    EXPECT_EQ(menus->GetMenuLabel(0), "&Datei-xx");
    EXPECT_EQ(menus->GetLabel(MainWindow::ID_THEME_FIRST + 5), "Schiefer-xx");
    EXPECT_TRUE(menus->IsChecked(MainWindow::ID_LANGUAGE_FIRST + 1));
    // The language file is written in UTF-8, so texts with umlauts are converted explicitly before
    // they are compared.
    EXPECT_EQ(window->GetToolBar()->GetToolShortHelp(MainWindow::ID_ADD_TARGET),
              wxString::FromUTF8("Rechner hinzufügen-xx"));
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), wxString::FromUTF8("Untätig-xx"));

    command(MainWindow::ID_LANGUAGE_FIRST); // back to English
    // The menu bar is fetched from the window again rather than through the earlier pointer, so
    // this holds even if the switch replaced it.
    EXPECT_EQ(window->GetMenuBar()->GetMenuLabel(0), "&File");
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), "Idle");
}

TEST_F(MainWindowCommandTest, LanguageMenuListsTheFirst99Languages) {
    const fs::path folder = dir.file("many");
    fs::create_directories(folder);
    for (int i = 0; i < 120; ++i) {
        char code[8];
        // Three digits with leading zeros make the order by name match the order by number, from
        // l000 to l119. The code needs 5 characters with its final zero, so the buffer of 8 is
        // large enough.
        std::snprintf(code, sizeof code, "l%03d", i);
        test::writeFile(folder / (std::string(code) + ".lng"),
                        "_language_name = Language " + std::to_string(i) + "\n");
    }
    Translator::instance().scanLanguages(folder.string());
    openWindow();
    wxMenuBar* menus = window->GetMenuBar();
    // Offsets start at 0, so 98 is the 99th language and the last one listed. "Language 99" was
    // found on disk too but must have no menu item.
    EXPECT_NE(menus->FindItem(MainWindow::ID_LANGUAGE_FIRST + 98), nullptr);
    EXPECT_EQ(menus->GetLabel(MainWindow::ID_LANGUAGE_FIRST + 98), "Language 98");
    EXPECT_EQ(menus->FindItem(MainWindow::ID_LANGUAGE_FIRST + 99), nullptr);
}

bool windowExists(wxWindow* window) {
    // Only looks the pointer up in the list of top-level windows and never follows it, so it may
    // be asked about a window that has already been deleted.
    return wxTopLevelWindows.Find(window) != nullptr;
}

TEST_F(MainWindowCommandTest, ExitAsksAndNoKeepsTheWindow) {
    openWindow();
    wxString question;
    wxTEST_DIALOG(command(wxID_EXIT), wxExpectModal<wxMessageDialogEx>(wxNO, &question));
    EXPECT_EQ(question, tr("main.confirm_exit"));
    // Deletion of a top-level window waits for the event loop, so the loop turns here first.
    // Without it, a window wrongly marked for deletion would still be found.
    pumpEvents();
    ASSERT_TRUE(windowExists(window));
    EXPECT_FALSE(window->IsBeingDeleted());
    EXPECT_TRUE(window->scheduler()->isRunning());
}

TEST_F(MainWindowCommandTest, CloseAnsweredYesDestroysTheWindow) {
    openWindow();
    // The argument false allows the close to be refused, so the question is asked, and Yes lets
    // the window go.
    wxTEST_DIALOG(window->Close(false), wxExpectModal<wxMessageDialogEx>(wxYES));
    pumpEvents();
    EXPECT_FALSE(windowExists(window));
    // The window is gone, so the fixture must not keep a pointer to it.
    window = nullptr;
}

TEST_F(MainWindowCommandTest, CloseThatCannotBeVetoedDoesNotAsk) {
    openWindow();
    wxString question;
    // Optional() accepts that no dialog appears. Should one appear after all, it would be answered
    // No and its text stored, and the check on the empty text would then fail and print it.
    wxTEST_DIALOG(window->Close(true), wxExpectModal<wxMessageDialogEx>(wxNO, &question).Optional());
    pumpEvents();
    EXPECT_TRUE(question.empty()) << "asked: " << question;
    EXPECT_FALSE(windowExists(window));
    window = nullptr;
}

} // namespace
} // namespace uitest
