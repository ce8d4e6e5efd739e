/*
 * Drives the service editor by filling its fields and calling its add, save and delete actions,
 * then compares the list rows, the registry and the database, which have to agree. The fixture
 * supplies a catalogue that owns the registry and the database, and a recorder that captures
 * message boxes and can answer them. A refused action shows up as exactly one recorded message and
 * an unchanged registry. Most tests call the window without showing it, while the last two run it
 * modally because they end it by a click on Close and by Escape.
 */
#include "ui/windows/WindowTestSupport.h"

#include "app/Translator.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxCellViewRowGeometry.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/EditServiceWindow.h"
#include "ui/windows/FieldCheck.h"

#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <memory>

using namespace uitest;

namespace {

class EditServiceWindowTest : public ::testing::Test {
protected:
    void SetUp() override { useEnglish(); }
    // Handles events a test left queued while the fixture's members still exist, since those are
    // destroyed only after TearDown.
    void TearDown() override { uitest::pumpEvents(); }

    // Each call builds a new window on the same registry and database, so a test can reopen the
    // editor on what an earlier window stored. The window is a local of the test and is gone
    // before the fixture's members it uses.
    std::unique_ptr<EditServiceWindow> dialog() {
        return std::make_unique<EditServiceWindow>(nullptr, tr("edit_service.title"), themes, registry,
                                                   catalogue.database());
    }
    // The list row showing `name`, or -1.
    static int rowOf(const EditServiceWindow& window, const wxString& name) {
        const auto& rows = window.GetRows();
        // Column 0 holds the name. With equal names the first row from the top wins.
        for (unsigned r = 0; r < rows.GetRowCount(); ++r) {
            if (rows.GetCellText(r, 0) == name) {
                return static_cast<int>(r);
            }
        }
        return -1;
    }
    // Selects by row id rather than by position, which still names the same service after a sort.
    // A failed ASSERT leaves only this helper, so the calling test goes on with the selection it
    // had.
    static void select(EditServiceWindow& window, const wxString& name) {
        const int row = rowOf(window, name);
        ASSERT_GE(row, 0) << name;
        window.GetList()->SelectRowById(window.GetRows().GetRowId(static_cast<unsigned>(row)));
    }
    // Reads the services from the database again, so a change that reached only the registry does
    // not pass. The cast is there because loadServices is called through a const reference.
    static bool stored(const DatabaseManager& db, const std::string& name) {
        auto services = const_cast<DatabaseManager&>(db).loadServices();
        return std::any_of(services.begin(), services.end(),
                           [&](const Service& s) { return s.name == name; });
    }
    // Compares the whole service, so a right name with a wrong port or status does not count as
    // stored.
    static bool storedAs(const DatabaseManager& db, const Service& service) {
        auto services = const_cast<DatabaseManager&>(db).loadServices();
        return std::find(services.begin(), services.end(), service) != services.end();
    }
    // Leaves the protocol as the window has it, which is TCP in a newly built one.
    void addTyped(EditServiceWindow& window, const wxString& name, const wxString& port) {
        type(window.GetNameCtrl(), name);
        type(window.GetPortCtrl(), port);
        window.AddService();
    }

    // Must stay above the registry reference: members are initialised in the order they are
    // declared, and the reference is taken from the catalogue.
    CatalogueFixture catalogue;
    TargetRegistry& registry = catalogue.registry();
    std::shared_ptr<ThemeManager> themes = themesWith(3);
    // Messages pile up until clear() is called, so a test clears them before it counts the boxes
    // of its next step.
    MessageBoxRecorder messages;
};

TEST_F(EditServiceWindowTest, ListsTheCatalogueInRegistryOrder) {
    auto window = dialog();
    const auto& services = registry.services();
    const auto& rows = window->GetRows();
    // Equal counts are asserted first because the loop uses one index for both the rows and the
    // services.
    ASSERT_EQ(rows.GetRowCount(), services.size());
    for (unsigned r = 0; r < rows.GetRowCount(); ++r) {
        SCOPED_TRACE(services[r].name);
        EXPECT_EQ(rows.GetCellText(r, 0), wxString::FromUTF8(services[r].name));
        EXPECT_EQ(rows.GetCellText(r, 2), protocolToString(services[r].protocol));
        // The stripes go by position: rows 0, 2 and 4 have the row colour, rows 1 and 3 the
        // alternate one.
        const wxColour expected =
            r % 2 == 0 ? themes->current()->rowColour() : themes->current()->altRowColour();
        EXPECT_EQ(rows.GetCellBackgroundColour(r, 0), expected);
    }
    // Column 1 is the port and column 3 the expected status. ICMP has no port and SSH no status,
    // so both show a text in place of a number.
    EXPECT_EQ(rows.GetCellText(static_cast<unsigned>(rowOf(*window, "ICMP Ping")), 1),
              tr("common.not_available"));
    EXPECT_EQ(rows.GetCellText(static_cast<unsigned>(rowOf(*window, "SSH")), 1), "22");
    EXPECT_EQ(rows.GetCellText(static_cast<unsigned>(rowOf(*window, "SSH")), 3), tr("common.none"));
    EXPECT_EQ(rows.GetCellText(static_cast<unsigned>(rowOf(*window, "HTTPS Probe")), 3), "200");
}

TEST_F(EditServiceWindowTest, ServicesStoredElsewhereJoinTheRegistry) {
    // Goes straight to the database, past the registry, and before the window is built. Opening
    // the editor therefore has to bring the stored services into the registry.
    catalogue.database()->addService(Service("Imported", Protocol::TCP, 7070));
    auto window = dialog();
    EXPECT_GE(rowOf(*window, "Imported"), 0);
    EXPECT_GE(catalogue.catalogueIndex("Imported"), 0);
}

// Every protocol can be made from the catalogue: the fields that apply to it
// are offered, the port follows the protocol until the user types one, and the
// new service is listed, selected and stored.
TEST_F(EditServiceWindowTest, AddCreatesAServiceOfEveryProtocol) {
    struct Case {
        const char* name;
        Protocol protocol;
        int offeredPort;         // shown after choosing the protocol
        const char* typedPort;   // nullptr: keep the offered one
        const char* typedStatus; // nullptr: the status field is off
        std::uint16_t port;
        // What the stored service carries. TCP and UDP keep 200 here although their status field
        // is off and the list shows no status for them.
        std::int32_t expectedStatus;
    };
    const Case cases[] = {
        {"Mail submission", Protocol::TCP, 80, "587", nullptr, 587, 200},
        {"Syslog", Protocol::UDP, 53, "514", nullptr, 514, 200},
        {"Intranet", Protocol::HTTP, 80, "8080", "301", 8080, 301},
        {"Portal", Protocol::HTTPS, 443, "8443", "200", 8443, 200},
        {"Name server", Protocol::UDP, 53, nullptr, nullptr, 53, 200}, // the built-in DNS is UDP 53: refused
    };
    auto window = dialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The previous case left its new service selected, so each round starts again with no row
        // selected, TCP and port 80.
        window->GetList()->SelectRowById(wxString());
        window->SelectProtocol(Protocol::TCP);
        // 80 is also what TCP offers, so it does not count as the user's own choice: selecting UDP
        // next still turns it into 53, and HTTPS into 443.
        type(window->GetPortCtrl(), "80");
        window->SelectProtocol(c.protocol);
        EXPECT_EQ(window->GetPortCtrl()->GetValue(), c.offeredPort);
        EXPECT_TRUE(window->GetPortCtrl()->IsEnabled());
        EXPECT_EQ(window->GetExpectedStatusCtrl()->IsEnabled(), c.typedStatus != nullptr);
        type(window->GetNameCtrl(), c.name);
        if (c.typedPort) {
            type(window->GetPortCtrl(), c.typedPort);
        }
        if (c.typedStatus) {
            type(window->GetExpectedStatusCtrl(), c.typedStatus);
        }
        const std::size_t before = registry.services().size();
        window->AddService();
        // The last case keeps the offered 53 and so meets the built-in DNS service. The new name
        // makes no difference, as the clash is in protocol and port.
        if (!c.typedPort) {
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(messages.shown()[0].message,
                      trFormat("edit_service.duplicate", std::string(c.name), 53, std::string("UDP")));
            EXPECT_EQ(registry.services().size(), before);
            continue;
        }
        EXPECT_TRUE(messages.shown().empty());
        // One more entry than before means that back() below is the service just added.
        ASSERT_EQ(registry.services().size(), before + 1);
        // The fourth argument is the built-in flag, which is false for a service made by the user.
        const Service expected(c.name, c.protocol, c.port, false, c.expectedStatus);
        EXPECT_EQ(registry.services().back(), expected);
        EXPECT_TRUE(storedAs(*catalogue.database(), expected));
        const int row = rowOf(*window, c.name);
        ASSERT_GE(row, 0);
        // Adding moves the selection from no row to the new one.
        EXPECT_EQ(window->GetList()->GetSelectedRow(), row);
        const auto& rows = window->GetRows();
        EXPECT_EQ(rows.GetCellText(row, 1), wxString::Format("%u", unsigned{c.port}));
        EXPECT_EQ(rows.GetCellText(row, 2), protocolToString(c.protocol));
        EXPECT_EQ(rows.GetCellText(row, 3), c.typedStatus ? wxString(c.typedStatus) : tr("common.none"));
    }
}

TEST_F(EditServiceWindowTest, AddFollowsItsRulesInOrder) {
    struct Case {
        const char* name;
        std::string typedName;
        const char* typedPort;
        wxString message; // empty: added
    };
    const wxString portRange =
        trFormat("field.out_of_range", FieldCheck::fieldName("edit_service.port_label"), 1, 65535);
    // Spelled out once in English. The other expected texts come from the same translation calls
    // as the window's, so a text missing from the catalogue could match itself unnoticed.
    EXPECT_EQ(portRange, "The field \"Port\" must be a whole number from 1 to 65535.");
    const wxString nameControl = trFormat("field.control_character", FieldCheck::fieldName("common.name"));
    // The accepted cases and the name checks use ports that are still free, so a refusal there
    // comes from the name and not from a duplicate. "High" can appear twice because its first try,
    // with port 70000, is refused and leaves nothing behind.
    const Case cases[] = {
        {"empty name", "", "8080", tr("edit_service.name_required")},
        {"a name of spaces is kept as typed", "   ", "8081", {}},
        {"a name differing in case on another port", "http", "8082", {}},
        {"a typed port above the range is refused, not clamped", "High", "70000", portRange},
        {"port 0", "Zero", "0", portRange},
        {"a port that is no number", "Word", "eighty", portRange},
        {"the highest port", "High", "65535", {}},
        {"a name with a line break", "two\nlines", "8083", nameControl},
        {"a name with a text-direction override", "abc\xE2\x80\xAE", "8084", nameControl},
        {"a name beyond 1 KB", std::string(1025, 'n'), "8085",
         trFormat("field.too_long", FieldCheck::fieldName("common.name"), 1025, 1024)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // A new window per case keeps text typed in a refused case out of the next one. The
        // registry does carry over, which is why the count is taken again each time.
        auto window = dialog();
        const std::size_t before = registry.services().size();
        // Decoded as UTF-8, so a name with characters beyond ASCII reaches the field whole.
        addTyped(*window, wxString::FromUTF8(c.typedName), c.typedPort);
        if (!c.message.empty()) {
            // One message, not several: the first rule that is broken ends the attempt.
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(messages.shown()[0].caption, tr("dialog.warning"));
            EXPECT_EQ(messages.shown()[0].message, c.message);
            EXPECT_EQ(registry.services().size(), before);
            continue;
        }
        EXPECT_TRUE(messages.shown().empty());
        ASSERT_EQ(registry.services().size(), before + 1);
        const Service& added = registry.services().back();
        EXPECT_EQ(added.name, c.typedName);
        EXPECT_EQ(added.protocol, Protocol::TCP);
        EXPECT_FALSE(added.isDefault);
        EXPECT_TRUE(stored(*catalogue.database(), c.typedName));
        // An added service goes to the end of the list, so the last row has to show it and be
        // selected.
        const unsigned last = window->GetRows().GetRowCount() - 1;
        EXPECT_EQ(window->GetRows().GetCellText(last, 0), wxString::FromUTF8(c.typedName));
        EXPECT_EQ(window->GetList()->GetSelectedRow(), static_cast<int>(last));
    }
    // The three cases after "the highest port" are refused, so that service is still the last one.
    EXPECT_EQ(registry.services().back().port, 65535);
}

TEST_F(EditServiceWindowTest, ADuplicatePortAndProtocolIsRefusedWithItsDetails) {
    auto window = dialog();
    const std::size_t before = registry.services().size();
    addTyped(*window, "Web", "80"); // the built-in HTTP service is TCP 80
    ASSERT_EQ(messages.shown().size(), 1u);
    // The check looks at protocol and port, so the unused name "Web" does not get TCP 80 past the
    // built-in HTTP service.
    EXPECT_EQ(messages.shown()[0].message,
              trFormat("edit_service.duplicate", std::string("Web"), 80, std::string("TCP")));
    EXPECT_NE(messages.shown()[0].message.Find("Web"), wxNOT_FOUND);
    EXPECT_EQ(registry.services().size(), before);
    EXPECT_EQ(window->GetNameCtrl()->GetValue(), "Web") << "nothing changes";
}

TEST_F(EditServiceWindowTest, IcmpHasNoPortAndOnlyOneEntry) {
    auto window = dialog();
    // Choosing ICMP fills in a name and port 0 by itself and turns off the port and status fields.
    window->SelectProtocol(Protocol::ICMP);
    EXPECT_EQ(window->GetNameCtrl()->GetValue(), tr("edit_service.icmp_ping"));
    EXPECT_EQ(window->GetPortCtrl()->GetValue(), 0);
    EXPECT_FALSE(window->GetPortCtrl()->IsEnabled());
    EXPECT_FALSE(window->GetExpectedStatusCtrl()->IsEnabled());
    const std::size_t before = registry.services().size();
    // The catalogue already has its ICMP Ping, and only one ICMP service may exist, whatever its
    // name.
    window->AddService();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].message, tr("edit_service.single_icmp"));
    EXPECT_EQ(registry.services().size(), before);

    // Going back to TCP takes the filled-in ICMP name away again and brings back port 80 in place
    // of 0.
    window->SelectProtocol(Protocol::TCP);
    EXPECT_EQ(window->GetNameCtrl()->GetValue(), "");
    EXPECT_TRUE(window->GetNameCtrl()->IsEnabled());
    EXPECT_EQ(window->GetPortCtrl()->GetValue(), 80);
    EXPECT_TRUE(window->GetPortCtrl()->IsEnabled());
}

TEST_F(EditServiceWindowTest, AnIcmpServiceCanBeMadeWhenTheCatalogueHasNone) {
    // A configuration file without an ICMP service leaves the catalogue without one.
    ASSERT_TRUE(catalogue.database()->removeService(Service("ICMP Ping", Protocol::ICMP, 0)));
    // The removal touched only the database. Without this reload the registry would still hold
    // ICMP Ping and the add below would be refused as a second one.
    registry.load(catalogue.database());
    auto window = dialog();
    window->SelectProtocol(Protocol::ICMP);
    // Replaces the name that choosing ICMP filled in, so the stored name shows that the user's
    // text wins.
    type(window->GetNameCtrl(), "Ping");
    window->AddService();
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(registry.services().back(), Service("Ping", Protocol::ICMP, 0));
    EXPECT_EQ(window->GetRows().GetCellText(static_cast<unsigned>(rowOf(*window, "Ping")), 1),
              tr("common.not_available"));
}

// Selecting a row puts its service into the fields; Save changes writes them
// back onto that service, in place, in the registry and the store.
TEST_F(EditServiceWindowTest, SaveChangesEditsTheSelectedService) {
    auto window = dialog();
    select(*window, "HTTP Probe");
    EXPECT_EQ(window->GetNameCtrl()->GetValue(), "HTTP Probe");
    // The entries of the protocol box stand in the order of the Protocol values, so the selected
    // index can be compared with the enum.
    EXPECT_EQ(window->GetProtocolCtrl()->GetSelection(), static_cast<int>(Protocol::HTTP));
    EXPECT_EQ(window->GetPortCtrl()->GetValue(), 80);
    EXPECT_EQ(window->GetExpectedStatusCtrl()->GetValue(), 200);
    EXPECT_TRUE(window->GetExpectedStatusCtrl()->IsEnabled());
    // Taken before the edit, because the old name cannot be looked up afterwards. The edited
    // service must turn up at this same index.
    const int index = catalogue.catalogueIndex("HTTP Probe");
    const std::size_t count = registry.services().size();

    type(window->GetNameCtrl(), "Intranet");
    // The protocol is chosen before the port is typed, since the choice can replace the port: 80
    // is what HTTP offers, and HTTPS would offer 443.
    window->SelectProtocol(Protocol::HTTPS);
    type(window->GetPortCtrl(), "8443");
    type(window->GetExpectedStatusCtrl(), "302");
    window->SaveSelected();
    EXPECT_TRUE(messages.shown().empty());
    const Service expected("Intranet", Protocol::HTTPS, 8443, false, 302);
    ASSERT_EQ(registry.services().size(), count);
    EXPECT_EQ(registry.services()[static_cast<std::size_t>(index)], expected);
    EXPECT_TRUE(storedAs(*catalogue.database(), expected));
    // The old name is gone from the database, so the save changed the stored entry instead of
    // adding a second one.
    EXPECT_FALSE(stored(*catalogue.database(), "HTTP Probe"));
    const int row = rowOf(*window, "Intranet");
    ASSERT_GE(row, 0);
    EXPECT_EQ(window->GetList()->GetSelectedRow(), row);
    EXPECT_EQ(window->GetRows().GetCellText(static_cast<unsigned>(row), 3), "302");

    // Onto another service's protocol and port: refused, nothing changes.
    window->SelectProtocol(Protocol::HTTPS);
    type(window->GetPortCtrl(), "443"); // the HTTPS Probe
    window->SaveSelected();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].message,
              trFormat("edit_service.duplicate", std::string("Intranet"), 443, std::string("HTTPS")));
    // The refused save left the earlier edit in place: the service still has port 8443.
    EXPECT_EQ(registry.services()[static_cast<std::size_t>(index)], expected);
}

// The settings without a field in this dialog (thresholds, path, text)
// survive an edit of the fields it has.
TEST_F(EditServiceWindowTest, SavingKeepsTheSettingsTheFieldsDoNotShow) {
    const int index = catalogue.catalogueIndex("HTTP Probe");
    ASSERT_GE(index, 0);
    const auto at = static_cast<std::size_t>(index);
    Service tuned = registry.services()[at];
    tuned.httpPath = "/health?deep=1";
    tuned.httpContains = "ok";
    tuned.warnLatencyMs = 300;
    tuned.certificateWarnDays = 5;
    // The settings go in before the window is built, so the row selected below already carries
    // them.
    ASSERT_TRUE(registry.updateServiceAt(at, tuned));
    auto window = dialog();
    select(*window, "HTTP Probe");
    type(window->GetNameCtrl(), "Health");
    window->SaveSelected();
    EXPECT_TRUE(messages.shown().empty());
    tuned.name = "Health";
    // The whole service is compared. A save that built a new service from the visible fields would
    // lose the path "/health?deep=1", the text "ok" and the limits of 300 ms and 5 days.
    EXPECT_EQ(registry.services()[at], tuned);
    EXPECT_TRUE(storedAs(*catalogue.database(), tuned));
}

TEST_F(EditServiceWindowTest, ABuiltInServiceCanBeRenamedButKeepsItsProbe) {
    auto window = dialog();
    select(*window, "SSH");
    // A built-in service has its protocol and port locked, and the hint beside them says why. The
    // name stays open for editing.
    EXPECT_FALSE(window->GetProtocolCtrl()->IsEnabled());
    EXPECT_FALSE(window->GetPortCtrl()->IsEnabled());
    EXPECT_EQ(window->GetBuiltInHint()->GetLabel(), tr("edit_service.built_in_hint"));
    type(window->GetNameCtrl(), "Jump host");
    window->SaveSelected();
    EXPECT_TRUE(messages.shown().empty());
    const int index = catalogue.catalogueIndex("Jump host");
    ASSERT_GE(index, 0);
    // The rename keeps TCP 22 and the built-in flag, the last argument, so the service stays
    // protected under its new name.
    EXPECT_EQ(registry.services()[static_cast<std::size_t>(index)],
              Service("Jump host", Protocol::TCP, 22, true));
    EXPECT_TRUE(storedAs(*catalogue.database(), Service("Jump host", Protocol::TCP, 22, true)));

    // HTTP Probe is a user service. Selecting it has to unlock the fields and empty the hint that
    // SSH left behind.
    select(*window, "HTTP Probe");
    EXPECT_TRUE(window->GetProtocolCtrl()->IsEnabled());
    EXPECT_TRUE(window->GetPortCtrl()->IsEnabled());
    EXPECT_EQ(window->GetBuiltInHint()->GetLabel(), "");
}

TEST_F(EditServiceWindowTest, DeleteRemovesOnlyUserServices) {
    auto window = dialog();
    // With no row selected, Delete asks the user to choose one and does nothing more.
    window->GetList()->SelectRowById(wxString());
    window->DeleteSelected();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].message, tr("edit_service.select_delete"));

    messages.clear();
    select(*window, "SSH");
    // Calls the action directly although its button is off for SSH, so the refusal has to come
    // from the action itself and not just from the button.
    window->DeleteSelected();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].message, tr("edit_service.cannot_delete_default"));
    EXPECT_GE(catalogue.catalogueIndex("SSH"), 0);
    EXPECT_FALSE(window->FindWindow(EditServiceWindow::ID_DELETE)->IsEnabled());

    // A user service is deleted only after a Yes.
    messages.clear();
    select(*window, "HTTP Probe");
    EXPECT_TRUE(window->FindWindow(EditServiceWindow::ID_DELETE)->IsEnabled());
    // The answer is set before the call, because DeleteSelected opens the box and waits for it.
    // Button 0 is Yes and button 1 is No.
    messages.answerWithButton(1); // No
    window->DeleteSelected();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].caption, tr("dialog.confirm"));
    EXPECT_EQ(messages.shown()[0].message,
              trFormat("edit_service.confirm_delete", std::string("HTTP Probe")));
    EXPECT_GE(catalogue.catalogueIndex("HTTP Probe"), 0) << "No keeps it";
    EXPECT_TRUE(stored(*catalogue.database(), "HTTP Probe"));
    messages.clear();
    messages.answerWithButton(0); // Yes
    window->DeleteSelected();
    ASSERT_EQ(messages.shown().size(), 1u);
    // After a Yes the service must be missing from the registry, the list and the database alike.
    EXPECT_EQ(catalogue.catalogueIndex("HTTP Probe"), -1);
    EXPECT_EQ(rowOf(*window, "HTTP Probe"), -1);
    EXPECT_FALSE(stored(*catalogue.database(), "HTTP Probe"));
    const auto& rows = window->GetRows();
    for (unsigned r = 0; r < rows.GetRowCount(); ++r) {
        // Rows below the deleted one move up, so their stripes must be worked out again: what was
        // row 3 becomes row 2 and takes the row colour.
        const wxColour expected =
            r % 2 == 0 ? themes->current()->rowColour() : themes->current()->altRowColour();
        EXPECT_EQ(rows.GetCellBackgroundColour(r, 2), expected) << "row " << r;
    }
}

TEST_F(EditServiceWindowTest, DeleteAfterSortingRemovesTheServiceShownInTheRow) {
    auto window = dialog();
    addTyped(*window, "Zulu", "9001");
    addTyped(*window, "Alpha", "9002");
    ASSERT_TRUE(messages.shown().empty());
    // Sorting parts the row order from the registry order: Zulu is now row 0 but was added near
    // the end of the registry. A delete that used the row number as a registry index would remove
    // another service.
    window->GetRows().SortByColumn(0, SortDescending); // Zulu first now
    window->GetList()->Refresh();
    ASSERT_EQ(window->GetRows().GetCellText(0, 0), "Zulu");
    // The id is read after the sort, so it belongs to the row that now shows Zulu.
    window->GetList()->SelectRowById(window->GetRows().GetRowId(0));
    window->DeleteSelected();
    EXPECT_EQ(catalogue.catalogueIndex("Zulu"), -1);
    EXPECT_GE(catalogue.catalogueIndex("Alpha"), 0);
    EXPECT_EQ(rowOf(*window, "Zulu"), -1);
    EXPECT_FALSE(stored(*catalogue.database(), "Zulu"));
    EXPECT_TRUE(stored(*catalogue.database(), "Alpha"));
}

// Driven through the display: a click on a row shows it in the fields, the
// list shows at least eight rows and grows with the dialog, Close ends it.
TEST_F(EditServiceWindowTest, ARowClickedShowsItsServiceAndCloseEndsTheDialog) {
    auto window = dialog();
    wxCellView* list = window->GetList();
    // Filled in inside the modal loop and checked once the dialog has ended.
    bool shownSsh = false;
    int grown = 0;
    // The lambda runs while the dialog is modal, and the value returned is the code the dialog
    // ended with.
    const int code = runModal(window.get(), [&] {
        // The simulator clicks at screen positions, so the list has to be on screen and laid out
        // before anything is measured.
        pumpUntil([&] { return list->IsShownOnScreen(); });
        pumpEvents();
        const wxCellViewRowGeometry& rows = list->GetRowGeometry();
        ASSERT_GE(rows.GetRowCount(), EditServiceWindow::kVisibleRows);
        // Rows count from 0, so the top of row kVisibleRows is the bottom edge of the last row
        // that must fit. One pixel of slack is allowed.
        EXPECT_GE(list->GetClientSize().y, rows.GetRowTop(EditServiceWindow::kVisibleRows) - 1)
            << "at least eight whole rows are in view";
        const auto ssh = static_cast<unsigned>(rowOf(*window, "SSH"));
        // SSH must be among the rows in view, or the click would land outside the list.
        ASSERT_LT(ssh, EditServiceWindow::kVisibleRows);
        wxUIActionSimulator sim;
        // Aims at the middle of the row's height: a row with its top at 40 and a height of 20 is
        // clicked at 50.
        const wxPoint inRow(list->FromDIP(20),
                            static_cast<int>(rows.GetRowTop(ssh)) + rows.GetRowHeight(ssh) / 2);
        sim.MouseMove(list->ClientToScreen(inRow));
        pumpEvents();
        sim.MouseClick();
        // The click comes back through the event queue, so the name field is polled rather than
        // read at once.
        shownSsh = pumpUntil([&] { return window->GetNameCtrl()->GetValue() == "SSH"; });

        const int before = list->GetSize().y;
        wxWindow* close = window->FindWindow(wxID_CLOSE);
        const int closeAt = close->GetScreenPosition().y;
        // Adds 200 pixels of height. The check after the dialog asks for at least 150 of them in
        // the list, which leaves room for layout rounding.
        window->SetSize(window->GetSize() + wxSize(0, 200));
        // GTK moves the windows when it has allocated the new size.
        pumpUntil([&] { return list->GetSize().y > before && close->GetScreenPosition().y > closeAt; },
                  std::chrono::milliseconds(3000));
        grown = list->GetSize().y - before;

        // The position is worked out again here, because the resize has moved the button down.
        sim.MouseMove(
            close->ClientToScreen(wxPoint(close->GetClientSize().x / 2, close->GetClientSize().y / 2)));
        pumpEvents();
        sim.MouseClick();
        if (!pumpUntil([&] { return !window->IsModal(); }, std::chrono::milliseconds(3000))) {
            // If the click did not close the dialog, this ends the modal loop with another code,
            // so the test fails on the code instead of hanging.
            window->EndModal(wxID_ABORT);
        }
    });
    EXPECT_TRUE(shownSsh);
    EXPECT_GE(grown, 150) << "the list takes the added height";
    EXPECT_EQ(code, wxID_CANCEL) << "Close ends the dialog";
    // The pointer belongs to the whole display and outlives this test, so it is moved away from
    // where the last click left it.
    wxUIActionSimulator().MouseMove(1900, 1060);
}

TEST_F(EditServiceWindowTest, EscapeClosesTheDialog) {
    auto window = dialog();
    const int code = runModal(window.get(), [&] {
        // A hand-made key event needs no keyboard focus. wxWidgets sends wxEVT_CHAR_HOOK ahead of
        // normal key handling, which is where a dialog catches Escape.
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        // Names the field as the source, as if Escape had been pressed while typing there.
        escape.SetEventObject(window->GetNameCtrl());
        window->GetEventHandler()->ProcessEvent(escape);
    });
    EXPECT_EQ(code, wxID_CANCEL);
}

} // namespace
