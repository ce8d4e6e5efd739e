// The host list as a user meets it in the main window, through the display: a click on a column
// header sorts the hosts inside their groups and shows the arrow; the selected host stays selected
// and in view.
#include "MainWindowFixture.h"

#include "app/Translator.h"
#include "scan/TargetRegistry.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxCellViewHeader.h"
#include "ui/controls/wxCellViewRowGeometry.h"
#include "ui/windows/HostList.h"
#include "ui/windows/WindowTestSupport.h"

#include "ui/controls/wxMessageDialogEx.h"
#include "ui/windows/AddTargetWindow.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

using uitest::pumpEvents;
using uitest::pumpUntil;

// Ends every modal dialog at once with Cancel (No for a question) and notes what it was.
class DialogRecorder : public wxModalDialogHook {
public:
    // The hook works only while the recorder lives: registration happens here and the destructor
    // takes it back. Create a recorder before sending the key that opens a dialog, and let it go
    // out of scope before a dialog should run normally.
    DialogRecorder() { Register(); }
    ~DialogRecorder() override { Unregister(); }
    std::vector<std::string> seen;

protected:
    // wxWidgets calls this before it shows a modal dialog. Any result other than wxID_NONE keeps
    // the dialog from opening and becomes the result of its ShowModal, so a test is not left
    // waiting in a nested event loop.
    int Enter(wxDialog* dialog) override {
        if (dynamic_cast<AddTargetWindow*>(dialog) != nullptr) {
            // Adding and editing share one window class. The host name in its target tells them
            // apart: it is empty for a new host and filled for one being edited.
            seen.emplace_back(static_cast<AddTargetWindow*>(dialog)->GetTarget().hostname.empty()
                                  ? "add host"
                                  : "edit host");
        } else if (dynamic_cast<wxFileDialog*>(dialog) != nullptr) {
            seen.emplace_back(dialog->GetWindowStyle() & wxFD_SAVE ? "save file" : "open file");
        } else if (dynamic_cast<wxMessageDialogEx*>(dialog) != nullptr) {
            // A question gets No instead of Cancel. The shortcut test relies on this: the Delete
            // key brings up the question, and both hosts must still be in the registry afterwards.
            seen.emplace_back("question");
            return wxID_NO;
        } else {
            seen.emplace_back("other");
        }
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// showResult, show, clickHeader and scrollY use the window pointer, which is null until openWindow
// has run. The tests add their hosts and set the configuration first, then open the window.
class MainWindowHostListTest : public uitest::MainWindowFixture {
protected:
    void TearDown() override {
        wxUIActionSimulator().MouseMove(1900, 1060); // later windows must not find the pointer
        MainWindowFixture::TearDown();
    }

    // A host with an address of its own and the first catalogue service.
    void addHostAt(const std::string& hostname, const std::string& address, const std::string& group) {
        // The registry must hold at least one service, as front() on an empty list is undefined.
        // The assertion in a helper leaves only the helper: the test records a failure but goes
        // on.
        Target target;
        target.hostname = hostname;
        target.ipAddress = address;
        target.group = group;
        target.services.push_back(registry.services().front());
        ASSERT_TRUE(registry.addTarget(target));
    }

    // Shows a result as a finished probe would (monitoring is stopped, so nothing overwrites it).
    void showResult(const std::string& host, ProbeStatus status, std::int64_t latency) {
        // The result names the same service that addHostAt gave the host, so it belongs to that
        // host's service column. One time serves both as the scan time and as the batch's "now".
        // Callers pass -1 as latency where no answer came.
        ScanResult result;
        result.hostname = host;
        result.serviceName = registry.services().front().name;
        result.status = status;
        result.latencyUs = latency;
        result.scannedAt = std::time(nullptr);
        show({result}, result.scannedAt);
    }
    // A batch as the window's session takes it at `now`, then shown in the list.
    void show(const std::vector<ScanResult>& results, std::int64_t now) {
        // The session must take the batch first, because the list needs the report that comes out
        // of it along with the results themselves. Both calls get the same results.
        const BatchReport report = window->monitor().apply(results, registry.targets(), now,
                                                           MonitoringSession::alarmSettings(*config));
        window->hostListModel()->showResults(results, report);
    }

    // Reads the first column from top to bottom, in the order shown. Group headings are rows too,
    // so with groups on the expected lists contain names such as "lab" between the hosts.
    std::vector<std::string> column0() const {
        std::vector<std::string> texts;
        const auto* data = window->hostListData();
        for (unsigned r = 0; r < data->GetRowCount(); ++r) {
            texts.push_back(data->GetCellText(r, 0).utf8_string());
        }
        return texts;
    }

    // Clicks the header of column `col` through the display and waits for the regroup.
    void clickHeader(unsigned col) {
        // The click goes to the middle of the column: with widths of 100 and 80, column 1 is hit
        // at x = 100 + 40 = 140. Horizontal scrolling is not taken into account, so the column
        // must be visible in an unscrolled list.
        wxCellView* list = window->hostList();
        int left = 0;
        for (unsigned c = 0; c < col; ++c) {
            left += list->GetColumnWidth(c);
        }
        const wxPoint inside(left + list->GetColumnWidth(col) / 2, list->GetHeaderHeight() / 2);
        // The old direction and column are read before the click, since the wait below needs them
        // to tell a finished sort from the state that was there already.
        const int before = window->hostListData()->GetSortDirection();
        const int beforeColumn = window->hostListData()->GetSortColumn();
        wxUIActionSimulator sim;
        // The simulator acts on the real screen, so the window has to be on top. Events are pumped
        // between the steps so that the raise and the pointer's move have arrived before the
        // button is pressed.
        window->Raise();
        pumpEvents();
        sim.MouseMove(list->GetHeader()->ClientToScreen(inside));
        pumpEvents();
        sim.MouseClick();
        // For a new column it is enough that the model reports it as the sort column. When the
        // same column is clicked again that is true before the click, so the direction must have
        // changed as well: from column 0 ascending, the wait ends only once the direction is no
        // longer ascending.
        ASSERT_TRUE(pumpUntil([&] {
            return window->hostListModel()->savedSortColumn() == static_cast<int>(col) &&
                   (beforeColumn != static_cast<int>(col) ||
                    window->hostListModel()->savedSortDirection() != before);
        })) << "the click sorted nothing";
        pumpEvents();
    }

    int scrollY() const { return window->hostList()->GetScrollOffset().y; }
};

TEST_F(MainWindowHostListTest, HeaderClicksSortEveryColumnInsideTheGroups) {
    config->setShowGroups(true);
    config->setUptimeMode(0);
    addHostAt("delta", "10.0.0.10", "lab");
    addHostAt("Alpha", "10.0.0.9", "office");
    addHostAt("charlie", "10.0.0.2", "lab");
    addHostAt("bravo", "192.168.1.1", "office");
    openWindow();
    command(MainWindow::ID_START_STOP); // no probes meanwhile: the results stay as shown
    // In "lab" charlie's 5 sorts before delta's 30. In "office" neither host answered, so there
    // the kind of failure decides: Alpha's timeout comes before bravo's refusal.
    showResult("delta", ProbeStatus::Available, 30);
    showResult("Alpha", ProbeStatus::Timeout, -1);
    showResult("charlie", ProbeStatus::Available, 5);
    showResult("bravo", ProbeStatus::Refused, -1); // after the timeout, whatever the first pass found
    ASSERT_EQ(column0(), (std::vector<std::string>{"lab", "delta", "charlie", "office", "Alpha", "bravo"}))
        << "registry order before any sort";
    // The index is asked for because optional columns move it: the service stands at column 2
    // here, and at 3 when the description column is shown.
    const unsigned service = window->hostListModel()->firstServiceColumn();
    struct Case {
        const char* name;
        unsigned col;
        int direction;
        std::vector<std::string> rows;
    } cases[] = {
        {"host ascending, case ignored",
         0,
         SortAscending,
         {"lab", "charlie", "delta", "office", "Alpha", "bravo"}},
        {"host descending", 0, SortDescending, {"lab", "delta", "charlie", "office", "bravo", "Alpha"}},
        {"address by number", 1, SortAscending, {"lab", "charlie", "delta", "office", "Alpha", "bravo"}},
        {"address descending", 1, SortDescending, {"lab", "delta", "charlie", "office", "bravo", "Alpha"}},
        // Answers by response time, then timeouts, then refusals.
        {"service ascending",
         service,
         SortAscending,
         {"lab", "charlie", "delta", "office", "Alpha", "bravo"}},
        {"service descending",
         service,
         SortDescending,
         {"lab", "delta", "charlie", "office", "bravo", "Alpha"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clickHeader(c.col);
        // The first click may give either direction, depending on where the arrow was. One more
        // click on the same column reverses it, so a case does not depend on which case ran before
        // it.
        if (window->hostListData()->GetSortDirection() != c.direction) {
            clickHeader(c.col); // the second click turns the direction round
        }
        EXPECT_EQ(window->hostListData()->GetSortColumn(), static_cast<int>(c.col)) << "the arrow's column";
        EXPECT_EQ(window->hostListData()->GetSortDirection(), c.direction) << "the arrow's direction";
        EXPECT_EQ(column0(), c.rows);
        // The row table has an entry for each row, headings included: 4 hosts and 2 headings make
        // 6.
        EXPECT_EQ(window->hostListModel()->rowTargets().size(), c.rows.size());
    }
    // A rebuild (as after a language change) keeps the order and the arrow.
    window->refreshTargetList(false);
    // The last case sorted by the service in descending order, so the rebuilt list must still show
    // those rows.
    EXPECT_EQ(column0(), cases[std::size(cases) - 1].rows);
    EXPECT_EQ(window->hostListData()->GetSortColumn(), static_cast<int>(service));
}

TEST_F(MainWindowHostListTest, TheHeaderDrawsTheArrowOfTheSortedColumn) {
    addHostAt("alpha", "10.0.0.1", "");
    addHostAt("bravo", "10.0.0.2", "");
    openWindow();
    wxCellViewHeader* header = window->hostList()->GetHeader();
    // Counts the pixels beside a column's title that differ clearly from the header's background.
    // The background colour is sampled 2 pixels inside the column, before the text. The range
    // begins 6 pixels past the title's width and stops short of the column's right, top and bottom
    // edges, so that lines drawn there are not counted.
    const auto titleColourPixels = [&](unsigned col) {
        int left = 0;
        for (unsigned c = 0; c < col; ++c) {
            left += window->hostList()->GetColumnWidth(c);
        }
        const wxImage image = uitest::renderWindow(header).ConvertToImage();
        const wxColour face = uitest::pixelAt(image, left + 2, image.GetHeight() / 2);
        // Right of the title's text: only the arrow is drawn there.
        const int from = left + header->GetTextExtent(window->hostList()->GetColumnTitle(col)).x + 6;
        const int to = left + window->hostList()->GetColumnWidth(col) - 3;
        int count = 0;
        for (int x = from; x < to && x < image.GetWidth(); ++x) {
            for (int y = 2; y < image.GetHeight() - 2; ++y) {
                count += uitest::colourDistance(uitest::pixelAt(image, x, y), face) > 40 ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(titleColourPixels(0), 0) << "no arrow before a sort";
    clickHeader(0);
    EXPECT_GT(titleColourPixels(0), 10) << "the arrow beside the title";
    EXPECT_EQ(titleColourPixels(1), 0);
}

TEST_F(MainWindowHostListTest, TheFirstClickKeepsTheTopInViewAndTheSelectionFollows) {
    config->setShowGroups(false);
    // 120 hosts make the list longer than the view, so that scrolling matters. The number is
    // padded to three digits, which makes text order equal to number order: host000 is first and
    // host119 last.
    for (int i = 0; i < 120; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "host%03d", i);
        addHostAt(name, "10.0.1." + std::to_string(i + 1), "");
    }
    openWindow();
    ASSERT_EQ(scrollY(), 0);
    clickHeader(0);
    EXPECT_EQ(scrollY(), 0) << "the first click leaves the list at its top";
    EXPECT_EQ(window->hostListData()->GetCellText(0, 0).utf8_string(), "host000");

    // The selected host moves from the top to the bottom: the list follows it there.
    selectRow(window->hostListModel()->rowOfHost("host000"));
    clickHeader(0); // descending
    ASSERT_EQ(window->hostListData()->GetSortDirection(), SortDescending);
    EXPECT_EQ(window->hostListModel()->selectedHost(), "host000") << "the selection stays on its host";
    const int row = window->hostList()->GetSelectedRow();
    // Groups are off, so there are no heading rows and the last of the 120 hosts is on row 119.
    EXPECT_EQ(row, 119);
    const wxCellViewRowGeometry& geometry = window->hostList()->GetRowGeometry();
    // Row tops include the header's height, which is why it is taken off before the comparison
    // with the scroll offset. With a header of 24 and rows of 20, row 119 spans 2404 to 2424; in a
    // client area 424 high it is wholly in view for offsets from 2000 to 2380.
    const auto top = geometry.GetRowTop(static_cast<unsigned>(row));
    EXPECT_GE(top - window->hostList()->GetHeaderHeight(), scrollY()) << "the row is not above the view";
    EXPECT_LE(top + geometry.GetRowHeight(static_cast<unsigned>(row)),
              scrollY() + window->hostList()->GetClientSize().y)
        << "the row is not below the view";
    // This is an index into the registry, not a row. host000 was added first and keeps index 0
    // although the sort has moved it to row 119.
    EXPECT_EQ(window->selectedTargetIndex(), 0) << "Edit and Delete act on the selected host";
}

TEST_F(MainWindowHostListTest, KeyboardShortcutsReachTheirCommands) {
    addHostAt("alpha", "127.0.0.1", "");
    addHostAt("bravo", "127.0.0.1", "");
    openWindow();
    // Two hosts with one service each make two probes. The count shows only that the probes were
    // made, so a second wait follows until the pass itself has ended.
    ASSERT_TRUE(pumpUntil([&] { return sensor->probes() >= 2; })) << "the first pass";
    ASSERT_TRUE(pumpUntil([&] { return !window->isScanning(); }));

    // The menus show the keys.
    wxMenuBar* menus = window->GetMenuBar();
    const struct {
        int id;
        const char* keys;
    } shown[] = {{MainWindow::ID_ADD_TARGET, "Ctrl+N"},  {MainWindow::ID_EDIT_TARGET, "Enter"},
                 {MainWindow::ID_DELETE_TARGET, "Del"},  {MainWindow::ID_SCAN_NOW, "F5"},
                 {MainWindow::ID_LOAD_CONFIG, "Ctrl+O"}, {MainWindow::ID_SAVE_CONFIG, "Ctrl+S"}};
    for (const auto& item : shown) {
        wxMenuItem* entry = menus->FindItem(item.id);
        ASSERT_NE(entry, nullptr) << item.keys;
        // wxWidgets keeps the shortcut in the item's label after a tab, so the comparison includes
        // the tab. This checks the text only; the keys themselves are pressed further down.
        EXPECT_TRUE(entry->GetItemLabel().EndsWith(wxString("\t") + item.keys)) << entry->GetItemLabel();
    }

    // A click on bravo's row gives the list the focus, as a user starts.
    wxCellView* list = window->hostList();
    const int row = window->hostListModel()->rowOfHost("bravo");
    const wxCellViewRowGeometry& geometry = list->GetRowGeometry();
    // The middle of the row in the list's client coordinates. The row's top can be used directly
    // because the list has not been scrolled.
    const wxPoint cell(list->GetColumnWidth(0) / 2,
                       static_cast<int>(geometry.GetRowTop(static_cast<unsigned>(row))) +
                           geometry.GetRowHeight(static_cast<unsigned>(row)) / 2);
    wxUIActionSimulator sim;
    window->Raise();
    pumpEvents();
    sim.MouseMove(list->ClientToScreen(cell));
    pumpEvents();
    sim.MouseClick();
    // Both waits are needed: Enter and Delete act on the selected host, and the simulated keys go
    // to whichever window has the focus.
    ASSERT_TRUE(pumpUntil([&] { return window->hostListModel()->selectedHost() == "bravo"; }));
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == list; }));

    const struct {
        const char* name;
        int key;
        int modifiers;
        const char* dialog;
    } keys[] = {{"Enter edits", WXK_RETURN, wxMOD_NONE, "edit host"},
                {"Delete asks first", WXK_DELETE, wxMOD_NONE, "question"},
                {"Ctrl+N adds", 'n', wxMOD_CONTROL, "add host"},
                {"Ctrl+O loads", 'o', wxMOD_CONTROL, "open file"},
                {"Ctrl+S saves", 's', wxMOD_CONTROL, "save file"}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        // A fresh recorder for each key starts with an empty list, so the comparison covers this
        // key alone. The events pumped after the first dialog give a second one time to appear,
        // and the exact comparison would then fail.
        DialogRecorder dialogs;
        sim.Char(key.key, key.modifiers);
        EXPECT_TRUE(pumpUntil([&] { return !dialogs.seen.empty(); }, std::chrono::milliseconds(3000)));
        pumpEvents();
        EXPECT_EQ(dialogs.seen, std::vector<std::string>{key.dialog});
    }
    EXPECT_EQ(registry.targets().size(), 2u) << "the No kept bravo";

    // F5 starts a pass at once.
    const int before = sensor->probes();
    sim.Char(WXK_F5);
    EXPECT_TRUE(pumpUntil([&] { return sensor->probes() >= before + 2; })) << "F5 scanned nothing";
}

// The window opens with the list focused and its first host selected, so the filter box shows its
// hint and the list's keys work at once; Ctrl+F moves to the filter, Tab goes from the list to the filter.
TEST_F(MainWindowHostListTest, TheListHasTheFirstFocusAndCtrlFReachesTheFilter) {
    addHostAt("alpha", "127.0.0.1", "");
    addHostAt("bravo", "127.0.0.1", "");
    openWindow();
    window->Raise();
    // Used only in failure messages: names the class of the window that has the focus, or
    // "nothing" when there is none.
    const auto focused = [] {
        const wxWindow* focus = wxWindow::FindFocus();
        return focus ? wxString(focus->GetClassInfo()->GetClassName()) : wxString("nothing");
    };
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == window->hostList(); }))
        << focused().utf8_string() << " has the focus";
    EXPECT_TRUE(window->filterBox()->GetValue().empty());
    EXPECT_FALSE(window->filterBox()->GetHint().empty());

    // The first host is selected, and Enter reaches the list at once: it edits the host.
    EXPECT_EQ(window->hostListModel()->selectedHost(), "alpha");
    EXPECT_TRUE(window->GetToolBar()->GetToolEnabled(MainWindow::ID_EDIT_TARGET));
    wxUIActionSimulator sim;
    {
        DialogRecorder dialogs;
        // No row is clicked or selected before this key, so the edit dialog can only come from the
        // focus and selection the window opened with.
        sim.Char(WXK_RETURN);
        EXPECT_TRUE(pumpUntil([&] { return !dialogs.seen.empty(); }, std::chrono::milliseconds(3000)));
        EXPECT_EQ(dialogs.seen, std::vector<std::string>{"edit host"});
    }
    pumpEvents();
    // The focus must be back on the list after the dialog; otherwise Ctrl+F would start from
    // somewhere else.
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == window->hostList(); }));
    sim.Char('f', wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == window->filterBox(); }))
        << focused().utf8_string() << " has the focus";
    // Ctrl+F left the focus in the filter box. It goes back to the list so that Tab is tested from
    // there.
    window->hostList()->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == window->hostList(); }));
    sim.Char(WXK_TAB);
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == window->filterBox(); }))
        << "Tab goes from the list to the filter; " << focused().utf8_string() << " has the focus";
}

TEST_F(MainWindowHostListTest, TheFilterNarrowsTheListAsTheUserTypes) {
    config->setShowGroups(true);
    // 5,000 hosts in 10 groups; every 7th has a description naming a printer.
    const Service service = registry.services().front();
    // The fields follow from the number: host 12 is in GroupC (12 % 10 = 2) and host 300 has the
    // address 10.1.1.44. Each group gets 500 hosts. The multiples of 7 from 0 to 4998 make 715
    // hosts with a description.
    for (int i = 0; i < 5000; ++i) {
        Target target;
        target.hostname = "host" + std::to_string(i) + ".example.net";
        target.ipAddress = "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        target.description = i % 7 == 0 ? "Drucker Köln" : "";
        target.group = std::string("Group") + static_cast<char>('A' + i % 10);
        target.services.push_back(service);
        ASSERT_TRUE(registry.addTarget(target));
    }
    openWindow();
    command(MainWindow::ID_START_STOP); // the results below stay as shown
    ASSERT_EQ(window->rowTargets().size(), 5010u) << "5,000 hosts under 10 headings";

    // Ctrl+F reaches the filter box; the user types there.
    wxUIActionSimulator sim;
    window->Raise();
    pumpEvents();
    command(MainWindow::ID_FILTER_HOSTS);
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == window->filterBox(); }));
    sim.Text("DRUCKER");
    ASSERT_TRUE(pumpUntil([&] { return window->filterBox()->GetValue() == "DRUCKER"; }));
    pumpEvents();

    const auto shownHosts = [&] {
        std::vector<std::string> names;
        // Each row gives an index into the registry's hosts, or a negative number for a group
        // heading, which must be skipped before the index is used.
        for (int index : window->rowTargets()) {
            if (index >= 0) {
                names.push_back(registry.targets()[static_cast<std::size_t>(index)].hostname);
            }
        }
        return names;
    };
    // The same as a plain scan over the hosts finds.
    const auto expected = [&](const std::function<bool(const Target&)>& wanted) {
        std::vector<std::string> names;
        for (const Target& t : registry.targets()) {
            if (wanted(t)) {
                names.push_back(t.hostname);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(sorted(shownHosts()), expected([](const Target& t) { return !t.description.empty(); }))
        << "the description matched without case";
    EXPECT_EQ(shownHosts().size(), 715u);
    // SetValue sends the text event just as typing does, so the list filters again. FromUTF8 is
    // needed because a plain char literal would be read in the current locale's encoding.
    window->filterBox()->SetValue(wxString::FromUTF8("KÖLN"));
    pumpEvents();
    EXPECT_EQ(shownHosts().size(), 715u) << "letters beyond ASCII match without case too";

    // Group and address words narrow further; each word must match.
    window->filterBox()->SetValue("groupc 10.1.0.");
    pumpEvents();
    EXPECT_EQ(sorted(shownHosts()), expected([](const Target& t) {
                  return t.group == "GroupC" && t.ipAddress.rfind("10.1.0.", 0) == 0;
              }));
    for (int index : window->rowTargets()) {
        if (index < 0) {
            continue;
        }
        EXPECT_EQ(registry.targets()[static_cast<std::size_t>(index)].group, "GroupC");
    }
    EXPECT_EQ(window->hostListData()->GetCellText(0, 0).utf8_string(), "GroupC") << "only its heading";

    // Nothing matches: the list says so.
    window->filterBox()->SetValue("no such host");
    pumpEvents();
    EXPECT_TRUE(window->rowTargets().empty());
    EXPECT_EQ(window->hostList()->GetEmptyText(), tr("main.no_match"));

    // Only problems: the hosts with a failing service, whatever their name.
    window->filterBox()->SetValue("");
    std::vector<ScanResult> batch;
    // Steps of 500 give ten failing hosts, from host0 to host4500.
    for (int i = 0; i < 5000; i += 500) {
        ScanResult failing;
        failing.hostname = "host" + std::to_string(i) + ".example.net";
        failing.serviceName = service.name;
        failing.status = ProbeStatus::Refused;
        failing.scannedAt = std::time(nullptr);
        batch.push_back(failing);
    }
    show(batch, std::time(nullptr));
    window->onlyProblemsBox()->SetValue(true);
    // Setting a wxCheckBox from code sends no event, so the one a user's click would cause is
    // built here. Its integer carries the new state: 1 for checked, and 0 when the event is sent
    // again below.
    wxCommandEvent toggled(wxEVT_CHECKBOX, MainWindow::ID_ONLY_PROBLEMS);
    toggled.SetEventObject(window->onlyProblemsBox());
    toggled.SetInt(1);
    window->onlyProblemsBox()->ProcessWindowEvent(toggled);
    pumpEvents();
    EXPECT_EQ(sorted(shownHosts()), sorted([&] {
                  std::vector<std::string> names;
                  for (const ScanResult& r : batch) {
                      names.push_back(r.hostname);
                  }
                  return names;
              }()));

    // Cleared, every host is back.
    window->onlyProblemsBox()->SetValue(false);
    toggled.SetInt(0);
    window->onlyProblemsBox()->ProcessWindowEvent(toggled);
    pumpEvents();
    EXPECT_EQ(window->rowTargets().size(), 5010u);
    EXPECT_TRUE(window->hostList()->GetEmptyText().empty());
}

// A quick search does not lose the user's place: after the filter is cleared, the host selected
// before is selected again and the host that was at the top of the view is at the top again.
TEST_F(MainWindowHostListTest, ClearingTheFilterKeepsSelectionAndScrollPosition) {
    // Numbers from 1000 to 1199 have the same length, so the names sort as text in number order.
    for (int i = 0; i < 200; ++i) {
        addHost("host" + std::to_string(1000 + i));
    }
    openWindow();
    wxCellView* list = window->hostList();
    HostList* hosts = window->hostListModel();
    const auto shownHosts = [&] {
        std::vector<std::string> names;
        for (int index : window->rowTargets()) {
            if (index >= 0) {
                names.push_back(registry.targets()[static_cast<std::size_t>(index)].hostname);
            }
        }
        return names;
    };
    // The selected host and the one at the top of the view are different, so that each is seen to
    // be restored by itself. The offset must be above 0, or a list that simply jumped to its start
    // would pass.
    ASSERT_TRUE(hosts->selectHost("host1150"));
    hosts->scrollHostToTop("host1120");
    pumpEvents();
    ASSERT_EQ(hosts->topHost(), "host1120");
    const int offset = list->GetScrollOffset().y;
    ASSERT_GT(offset, 0);

    // Typed letter by letter: the selected host is hidden from the second letter on.
    for (const char* query : {"host10", "host100", "host1007"}) {
        window->filterBox()->SetValue(query);
        pumpEvents();
    }
    ASSERT_EQ(shownHosts(), std::vector<std::string>{"host1007"});
    // With its host hidden the selection is empty; it does not pass to a host that is still shown.
    EXPECT_EQ(hosts->selectedHost(), "");
    window->filterBox()->SetValue("");
    pumpEvents();
    EXPECT_EQ(window->rowTargets().size(), 200u);
    EXPECT_EQ(hosts->selectedHost(), "host1150");
    EXPECT_EQ(hosts->topHost(), "host1120") << "the view is where it was";
    EXPECT_EQ(list->GetScrollOffset().y, offset);

    // A host chosen in the filtered list stays selected and in view after the filter goes.
    window->filterBox()->SetValue("host119");
    pumpEvents();
    ASSERT_TRUE(hosts->selectHost("host1195"));
    window->filterBox()->SetValue("");
    pumpEvents();
    EXPECT_EQ(hosts->selectedHost(), "host1195");
    const int row = list->GetSelectedRow();
    const wxCellViewRowGeometry& geometry = list->GetRowGeometry();
    const auto top = geometry.GetRowTop(static_cast<unsigned>(row));
    EXPECT_GE(top - list->GetHeaderHeight(), list->GetScrollOffset().y) << "in view";
    EXPECT_LE(top + geometry.GetRowHeight(static_cast<unsigned>(row)),
              list->GetScrollOffset().y + list->GetClientSize().y)
        << "in view";
}

// Copy address puts the selected host's address on the clipboard, its name when it has none.
TEST_F(MainWindowHostListTest, CopyAddressPutsTheHostsAddressOnTheClipboard) {
    addHost("gateway");
    // Built by hand because this host must have no address, which makes the command fall back to
    // its name.
    Target byName;
    byName.hostname = "printer.lab";
    byName.services.push_back(registry.services().front());
    ASSERT_TRUE(registry.addTarget(byName));
    openWindow();
    const auto clipboardText = [] {
        wxClipboardLocker clipboard;
        wxTextDataObject data;
        // The locker opens the clipboard and closes it at the end of the scope. Its "!" operator
        // is true when opening failed, so "!!" means it is open. A failure gives a text that
        // equals neither expected value.
        return !!clipboard && wxTheClipboard->GetData(data) ? data.GetText() : wxString("(nothing)");
    };
    for (const auto& [host, expected] : {std::pair<const char*, const char*>{"gateway", "127.0.0.1"},
                                         std::pair<const char*, const char*>{"printer.lab", "printer.lab"}}) {
        ASSERT_TRUE(window->hostListModel()->selectHost(host));
        command(MainWindow::ID_COPY_ADDRESS);
        EXPECT_EQ(clipboardText(), expected) << host;
    }
}

TEST_F(MainWindowHostListTest, TheDescriptionColumnIsChosenInTheViewMenuAndRemembered) {
    Target described;
    described.hostname = "10.0.0.7";
    described.ipAddress = "10.0.0.7";
    described.description = "Front door camera";
    described.services.push_back(registry.services().front());
    ASSERT_TRUE(registry.addTarget(described));
    addHostAt("plain", "10.0.0.8", "");
    openWindow();
    const auto titles = [&] {
        std::vector<std::string> all;
        for (unsigned c = 0; c < window->hostListData()->GetColumnCount(); ++c) {
            all.push_back(window->hostListData()->GetColumnTitle(c).utf8_string());
        }
        return all;
    };
    const std::string serviceName = registry.services().front().name;
    EXPECT_EQ(titles(), (std::vector<std::string>{"Host", "IP address", serviceName})) << "off at first";
    wxMenuBar* menus = window->GetMenuBar();
    ASSERT_NE(menus->FindItem(MainWindow::ID_SHOW_DESCRIPTION), nullptr);
    EXPECT_FALSE(menus->IsChecked(MainWindow::ID_SHOW_DESCRIPTION));

    // The menu item, as a click on it sends it.
    menus->Check(MainWindow::ID_SHOW_DESCRIPTION, true);
    wxCommandEvent click(wxEVT_MENU, MainWindow::ID_SHOW_DESCRIPTION);
    click.SetInt(1);
    window->ProcessWindowEvent(click);
    pumpEvents();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Host", "IP address", "Description", serviceName}));
    const int row = window->hostListModel()->rowOfHost("10.0.0.7");
    EXPECT_EQ(window->hostListData()->GetCellText(static_cast<unsigned>(row), 2).utf8_string(),
              "Front door camera");
    EXPECT_TRUE(config->showDescription());
    // A second configuration object reads the file from disk, so the check does not rest on the
    // value held in memory by the first.
    AppConfig reread(dir.file("vornelstead.conf").string());
    reread.load();
    EXPECT_TRUE(reread.showDescription()) << "written to the settings file";

    // A new window (the next start) shows it again, with the item checked.
    window->Destroy();
    pumpEvents();
    window = nullptr;
    openWindow();
    EXPECT_TRUE(window->GetMenuBar()->IsChecked(MainWindow::ID_SHOW_DESCRIPTION));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Host", "IP address", "Description", serviceName}));

    // Sorting by it puts described hosts first.
    clickHeader(2);
    EXPECT_EQ(window->hostListData()->GetCellText(0, 0).utf8_string(), "10.0.0.7");

    // Off again.
    window->GetMenuBar()->Check(MainWindow::ID_SHOW_DESCRIPTION, false);
    click.SetInt(0);
    window->ProcessWindowEvent(click);
    pumpEvents();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Host", "IP address", serviceName}));
    EXPECT_FALSE(config->showDescription());
}

} // namespace
