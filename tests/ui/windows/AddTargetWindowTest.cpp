/*
 * Exercises the dialog that adds or edits a monitored host, from its input checks to the Target it
 * hands back. Most tests build a dialog on a shared catalogue and registry, attach a service, fill
 * in fields, press OK and then read the return code, the recorded message boxes and GetTarget().
 * In add mode OK starts a name lookup on another thread, so the tests replace the resolver and
 * pump events until the answer is in; edit mode keeps the stored address and looks nothing up.
 * Tests of keys and of the running event loop show the dialog modally instead.
 */
#include "ui/windows/WindowTestSupport.h"

#include "app/Translator.h"
#include "model/ConfigurationFile.h"
#include "scan/TargetRegistry.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/AddTargetWindow.h"
#include "ui/windows/FieldCheck.h"
#include "ui/windows/HostLookup.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace uitest;

namespace {

// The address the default test resolver gives. editedTarget() holds the same one, so adding a new
// name while that host is registered leads to the duplicate address question.
const std::string kLoopback = "127.0.0.1";

class AddTargetWindowTest : public ::testing::Test {
protected:
    void SetUp() override { useEnglish(); }
    void TearDown() override { uitest::pumpEvents(); }

    // A dialog in add mode whose resolver answers the loopback address.
    std::unique_ptr<AddTargetWindow> addDialog() {
        // The resolver has to be set before OK is pressed, since that is when the lookup starts.
        // With it, tests need no working name service.
        auto dialog = std::make_unique<AddTargetWindow>(nullptr, themes, registry);
        dialog->SetResolver([](const std::string&) { return kLoopback; });
        return dialog;
    }
    void attach(AddTargetWindow& dialog, const std::string& service) {
        // Selects the service by its place in the catalogue and clicks Add, as a user would, so
        // the dialog's own duplicate check runs as well.
        const int index = catalogue.catalogueIndex(service);
        // A failed ASSERT leaves only this helper, not the calling test, which would go on without
        // the service.
        ASSERT_GE(index, 0) << service;
        dialog.GetCatalogueChoice()->SetSelection(index);
        click(dialog.FindWindow(AddTargetWindow::ID_ADD));
    }
    // Clicks OK and waits for a lookup it may have started.
    void pressOk(AddTargetWindow& dialog) {
        click(dialog.FindWindow(AddTargetWindow::ID_OK));
        // When a check refuses the input, no lookup begins and the wait ends at once. Otherwise
        // the answer arrives through the event loop, and the return code means nothing before
        // that.
        EXPECT_TRUE(pumpUntil([&] { return !dialog.IsResolving(); }));
    }
    // A host with a non-default value in nearly every field, so that edit mode tests can tell a
    // value that was shown or kept from a default. The override 2 corresponds to position 3 of the
    // alarm choice, because position 0 stands for -1.
    static Target editedTarget() {
        Target target;
        target.hostname = "gateway";
        target.ipAddress = "127.0.0.1";
        target.description = "the router";
        target.group = "Office";
        target.services = {Service("Web", Protocol::TCP, 80), Service("ICMP Ping", Protocol::ICMP, 0, true)};
        target.enabled = false;
        target.scanPeriod = 300;
        target.alarmModeOverride = 2;
        return target;
    }

    CatalogueFixture catalogue;
    // Bound to the registry inside catalogue, so catalogue has to be declared first.
    TargetRegistry& registry = catalogue.registry();
    std::shared_ptr<ThemeManager> themes = themesWith(1);
    // Lives for the whole test and collects every message box. Loops over cases must call clear(),
    // or the count of one would include boxes from earlier cases.
    MessageBoxRecorder messages;
};

struct OkCase {
    const char* name;
    bool withService;
    const char* hostname;
    const char* expectedKey; // the one message shown, or nullptr when accepted
};

TEST_F(AddTargetWindowTest, ValidationRunsInItsOrder) {
    // The first row lacks both a service and a hostname and expects the message about the service,
    // which fixes the order of the two checks. The row of spaces shows that the hostname is
    // trimmed before it is tested for being empty.
    const OkCase cases[] = {
        {"no service before an empty hostname", false, "", "target.need_service"},
        {"no service with a hostname", false, "gateway", "target.need_service"},
        {"empty hostname", true, "", "target.need_hostname"},
        {"hostname of spaces only", true, "   ", "target.need_hostname"},
        {"valid", true, "gateway", nullptr},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        auto dialog = addDialog();
        if (c.withService) {
            attach(*dialog, "SSH");
        }
        type(dialog->GetHostnameCtrl(), c.hostname);
        // Sets a known value, so that 0 after OK means the dialog did not close. These dialogs are
        // not run modally, which leaves the return code as the sign of acceptance.
        dialog->SetReturnCode(0);
        pressOk(*dialog);
        if (c.expectedKey) {
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(messages.shown()[0].caption, tr("dialog.warning"));
            EXPECT_EQ(messages.shown()[0].message, tr(c.expectedKey));
            EXPECT_EQ(dialog->GetReturnCode(), 0) << "the dialog stays open";
        } else {
            EXPECT_TRUE(messages.shown().empty());
            EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
        }
    }
}

TEST_F(AddTargetWindowTest, HostnameDescriptionAndGroupAreTrimmed) {
    auto dialog = addDialog();
    attach(*dialog, "ICMP Ping");
    // The padding covers spaces on both sides here, a tab in the description and spaces in the
    // group. The lookup gives an address whatever the name is, so only the stored texts can go
    // wrong.
    type(dialog->GetHostnameCtrl(), "  gateway.example  ");
    type(dialog->GetDescriptionCtrl(), "\tthe router ");
    dialog->GetGroupCtrl()->SetValue("  Office ");
    pressOk(*dialog);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    const Target& target = dialog->GetTarget();
    EXPECT_EQ(target.hostname, "gateway.example");
    EXPECT_EQ(target.ipAddress, kLoopback);
    EXPECT_EQ(target.description, "the router");
    EXPECT_EQ(target.group, "Office");
    ASSERT_EQ(target.services.size(), 1u);
    EXPECT_EQ(target.services[0].protocol, Protocol::ICMP);
}

TEST_F(AddTargetWindowTest, AGroupOfSpacesIsStoredAsNoGroup) {
    auto dialog = addDialog();
    attach(*dialog, "SSH");
    type(dialog->GetHostnameCtrl(), "gateway");
    dialog->GetGroupCtrl()->SetValue("   ");
    pressOk(*dialog);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(dialog->GetTarget().group, "");
}

TEST_F(AddTargetWindowTest, TheGroupListOffersEachExistingGroupOnceSorted) {
    // Five hosts give three entries: the empty group is left out, "Lab" appears once, and "Office"
    // and "office" remain two groups because case counts. Capitals sort before small letters, so
    // "office" comes last.
    for (const char* group : {"Lab", "", "Office", "Lab", "office"}) {
        Target target;
        // The running count makes the names differ, for example host-Lab0 and host-Lab3. Without
        // it both "Lab" hosts would have the same name, and a hostname may be in the list only
        // once.
        target.hostname = std::string("host-") + group + std::to_string(registry.targets().size());
        target.group = group;
        registry.addTarget(target);
    }
    auto dialog = addDialog();
    const wxArrayString groups = dialog->GetGroupCtrl()->GetStrings();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], "Lab");
    EXPECT_EQ(groups[1], "Office");
    EXPECT_EQ(groups[2], "office");
}

TEST_F(AddTargetWindowTest, TheScanPeriodIsStoredOnlyForTheCustomChoice) {
    struct Case {
        const char* name;
        bool custom;
        const char* typed; // text left in the spin field, not committed
        int stored;
    };
    // The first row types 300 but keeps the global choice, so 0 must be stored: 0 means that the
    // host follows the global period. The others store exactly what was typed, including both ends
    // of the range, 1 and 86400.
    const Case cases[] = {
        {"global, whatever the spin shows", false, "300", 0},
        {"custom 45", true, "45", 45},
        {"custom lower bound", true, "1", 1},
        {"custom, below the global range", true, "10", 10},
        {"custom, above an hour", true, "86400", 86400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = addDialog();
        attach(*dialog, "SSH");
        type(dialog->GetHostnameCtrl(), "gateway");
        wxRadioButton* radio = c.custom ? dialog->GetCustomPeriodButton() : dialog->GetGlobalPeriodButton();
        // SetValue() on a radio button sends no event, so the event is built and sent by hand.
        // Without it the dialog's handler would not run and the period field would not be switched
        // on or off.
        radio->SetValue(true);
        wxCommandEvent selected(wxEVT_RADIOBUTTON, radio->GetId());
        selected.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(selected);
        EXPECT_EQ(dialog->GetPeriodCtrl()->IsEnabled(), c.custom);
        // The text is left in the field without Enter or a change of focus, so OK has to read the
        // text itself and not rely on a value the spin control took over earlier.
        type(dialog->GetPeriodCtrl(), c.typed);
        pressOk(*dialog);
        EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
        EXPECT_EQ(dialog->GetTarget().scanPeriod, c.stored);
    }
}

TEST_F(AddTargetWindowTest, ATypedPeriodOutsideTheRangeIsRefusedNamingIt) {
    struct Case {
        const char* typed;
        int stored; // 0: refused
    };
    // Built from the translation and then compared once with the full English sentence. That pins
    // down the wording and the limits, and the cases below need only compare with this string.
    const wxString refusal =
        trFormat("field.out_of_range", FieldCheck::fieldName("target.scan_period_custom"), 1, 86400);
    EXPECT_EQ(refusal, "The field \"Custom period (seconds)\" must be a whole number from 1 to 86400.");
    // 0 and 86401 lie just outside the range. 3000000000 is beyond a signed 32-bit integer
    // (2147483647), so it must be refused as well and not wrap round or be cut to a value within
    // the range.
    for (const Case& c : {Case{"0", 0}, Case{"10", 10}, Case{"90", 90}, Case{"86400", 86400},
                          Case{"86401", 0}, Case{"3000000000", 0}}) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        auto dialog = addDialog();
        attach(*dialog, "SSH");
        type(dialog->GetHostnameCtrl(), "gateway");
        dialog->GetCustomPeriodButton()->SetValue(true);
        // SetValue() above sends no event, so the field is enabled by hand; a disabled control
        // would take no typing.
        dialog->GetPeriodCtrl()->Enable(true);
        dialog->Show();
        // Real key strokes need a window on the display, hence Show() before it. Typing this way
        // leaves the raw text in the field even when it is out of range, which the next check
        // confirms.
        ASSERT_TRUE(typeThroughDisplay(dialog->GetPeriodCtrl(), c.typed));
        EXPECT_EQ(dialog->GetPeriodCtrl()->GetTextValue(), c.typed) << "typed, not committed";
        dialog->SetReturnCode(0);
        pressOk(*dialog);
        if (c.stored == 0) {
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(messages.shown()[0].message, refusal);
            EXPECT_EQ(dialog->GetReturnCode(), 0) << "the dialog stays open";
        } else {
            EXPECT_TRUE(messages.shown().empty());
            EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
            EXPECT_EQ(dialog->GetTarget().scanPeriod, c.stored);
        }
    }
}

// What a file may not bring, the dialog may not take either: every text
// field within its length and without control characters, named in the
// warning; the dialog stays open and nothing is stored.
TEST_F(AddTargetWindowTest, TextsBeyondTheirBoundsAreRefusedNamingTheField) {
    enum class Field { Hostname, Description, Group };
    struct Case {
        const char* name;
        Field field;
        std::string text;
        wxString message;
    };
    // Builds the expected message from the field's label, the length found and the limit. Lengths
    // are counted in bytes, as the messages name them.
    const auto tooLong = [](const char* key, std::size_t bytes, std::size_t limit) {
        return trFormat("field.too_long", FieldCheck::fieldName(key), bytes, limit);
    };
    const auto control = [](const char* key) {
        return trFormat("field.control_character", FieldCheck::fieldName(key));
    };
    // The length cases go one over the limit, 254 against 253 and 1025 against 1024, except the
    // group with 2000. The characters beyond ASCII are written as the bytes of their UTF-8 form.
    // One literal is split in two because a hex escape takes in every hex digit after it, and
    // "def" would otherwise become part of the escape.
    const Case cases[] = {
        {"a host name beyond 253 bytes", Field::Hostname, std::string(254, 'h'),
         tooLong("target.hostname", 254, 253)},
        {"a text-direction override in the host name", Field::Hostname, "gate\xE2\x80\xAEway",
         control("target.hostname")},
        {"a bell in the host name", Field::Hostname, "gate\x07way", control("target.hostname")},
        {"a description beyond 1 KB", Field::Description, std::string(1025, 'd'),
         tooLong("common.description", 1025, 1024)},
        {"a bell in the description", Field::Description, "ring\x07", control("common.description")},
        {"an escape in the description", Field::Description, "\x1b]0;title\x07",
         control("common.description")},
        {"an override in the description", Field::Description,
         "abc\xE2\x80\xAE"
         "def",
         control("common.description")},
        {"an isolate in the description", Field::Description, "\xE2\x81\xA6x", control("common.description")},
        {"a C1 code in the group", Field::Group, "Lab\xC2\x9B", control("target.group")},
        {"a group beyond 1 KB", Field::Group, std::string(2000, 'g'), tooLong("target.group", 2000, 1024)},
    };
    EXPECT_EQ(FieldCheck::fieldName("common.description"), "Description");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        auto dialog = addDialog();
        attach(*dialog, "SSH");
        // The hostname is valid unless it is the field under test, so each case has one fault and
        // the single message must name that field. FromUTF8 turns the escaped bytes into the
        // characters they stand for.
        dialog->GetHostnameCtrl()->SetValue(c.field == Field::Hostname ? wxString::FromUTF8(c.text)
                                                                       : "gateway");
        if (c.field == Field::Description) {
            dialog->GetDescriptionCtrl()->SetValue(wxString::FromUTF8(c.text));
        }
        if (c.field == Field::Group) {
            dialog->GetGroupCtrl()->SetValue(wxString::FromUTF8(c.text));
        }
        dialog->SetReturnCode(0);
        pressOk(*dialog);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.shown()[0].caption, tr("dialog.warning"));
        EXPECT_EQ(messages.shown()[0].message, c.message);
        EXPECT_EQ(dialog->GetReturnCode(), 0) << "the dialog stays open";
    }
    // The same in edit mode, for the fields it edits.
    AddTargetWindow dialog(nullptr, themes, registry, editedTarget());
    // Edit mode starts no lookup, so a plain click is enough and there is nothing to wait for. The
    // line break counts as a control character, and the target must still hold its old description
    // afterwards.
    messages.clear();
    dialog.GetDescriptionCtrl()->SetValue("line\nbreak");
    dialog.SetReturnCode(0);
    click(dialog.FindWindow(AddTargetWindow::ID_OK));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].message, control("common.description"));
    EXPECT_EQ(dialog.GetReturnCode(), 0);
    EXPECT_EQ(dialog.GetTarget().description, "the router");
}

TEST_F(AddTargetWindowTest, TheAlarmChoiceGivesTheOverride) {
    // The choice has four positions and the stored override is the position less one: 0 gives -1,
    // which leaves the host on the global mode, and 3 gives 2. The enabled box alternates along
    // with it, so both of its states are checked too.
    for (int position = 0; position < 4; ++position) {
        SCOPED_TRACE(position);
        auto dialog = addDialog();
        attach(*dialog, "SSH");
        type(dialog->GetHostnameCtrl(), "gateway");
        dialog->GetAlarmChoice()->SetSelection(position);
        dialog->GetEnabledCtrl()->SetValue(position % 2 == 0);
        pressOk(*dialog);
        EXPECT_EQ(dialog->GetTarget().alarmModeOverride, position - 1);
        EXPECT_EQ(dialog->GetTarget().enabled, position % 2 == 0);
    }
}

TEST_F(AddTargetWindowTest, TheAlarmOnChoiceGivesItsOverrideAndEditModeShowsIt) {
    // Uses the same shift as the alarm mode: position 0 is stored as -1, position 3 as 2. Each
    // round checks both directions, from the choice to the target and from a stored target back to
    // the choice.
    for (int position = 0; position < 4; ++position) {
        SCOPED_TRACE(position);
        auto dialog = addDialog();
        attach(*dialog, "SSH");
        type(dialog->GetHostnameCtrl(), "gateway");
        EXPECT_EQ(dialog->GetAlarmOnChoice()->GetSelection(), 0) << "a new host follows the global choice";
        EXPECT_EQ(dialog->GetAlarmOnChoice()->GetString(2), tr("preferences.alarm_on_any"));
        EXPECT_EQ(dialog->GetAlarmOnChoice()->GetString(3), tr("preferences.alarm_on_warnings"));
        dialog->GetAlarmOnChoice()->SetSelection(position);
        pressOk(*dialog);
        EXPECT_EQ(dialog->GetTarget().alarmOnOverride, position - 1);

        // The second half starts from a stored value instead of the add dialog's result, so an
        // error in writing cannot hide one in reading.
        Target edited = editedTarget();
        edited.alarmOnOverride = position - 1;
        AddTargetWindow editDialog(nullptr, themes, registry, edited);
        EXPECT_EQ(editDialog.GetAlarmOnChoice()->GetSelection(), position);
    }
}

TEST_F(AddTargetWindowTest, AHostnameAlreadyInTheListIsRefused) {
    // A second host of one name was accepted once, and never probed.
    Target existing = editedTarget();
    registry.addTarget(existing);
    auto dialog = addDialog();
    attach(*dialog, "SSH");
    // The spaces matter: the name has to be trimmed before it is compared with the list, or "
    // gateway " would pass as a new host.
    type(dialog->GetHostnameCtrl(), " gateway ");
    dialog->SetReturnCode(0);
    pressOk(*dialog);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].caption, tr("dialog.warning"));
    EXPECT_EQ(messages.shown()[0].message.utf8_string(), "The host \"gateway\" is already in the list.");
    EXPECT_EQ(dialog->GetReturnCode(), 0) << "the dialog stays open";
    EXPECT_EQ(registry.targets().size(), 1u) << "nothing changed";

    messages.clear();
    // The same dialog is used again after the refusal, which shows that it still works. The
    // recorder answers Yes here without being told to, so the address question leads to
    // acceptance.
    type(dialog->GetHostnameCtrl(), "Gateway2");
    pressOk(*dialog);
    // Another name is taken; its address is the existing host's, which is asked first (Yes).
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].message,
              trFormat("target.duplicate_address", kLoopback, std::string("gateway")));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
}

TEST_F(AddTargetWindowTest, ASecondServiceOnTheSamePortAndProtocolIsRefusedByName) {
    AddTargetWindow dialog(nullptr, themes, registry, editedTarget()); // holds "Web" on TCP 80
    // The names "Web" and "HTTP" differ, yet the service is refused, because port and protocol
    // decide what counts as the same service. The message names the one being added.
    attach(dialog, "HTTP");                                            // the catalogue's TCP 80
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].caption, tr("dialog.warning"));
    EXPECT_EQ(messages.shown()[0].message, trFormat("target.service_already_added", std::string("HTTP")));
    EXPECT_EQ(dialog.GetTarget().services.size(), 2u);
    // The rows are checked along with the target, since both must stay in step: a refused service
    // may appear in neither.
    EXPECT_EQ(dialog.GetServiceRows().GetRowCount(), 2u);

    messages.clear();
    attach(dialog, "HTTP Probe"); // HTTP on port 80 is another protocol
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(dialog.GetTarget().services.size(), 3u);
}

TEST_F(AddTargetWindowTest, AddedRowsShowTheirPortAndAreStriped) {
    auto dialog = addDialog();
    // ICMP has no port, so its port cell shows the "not available" text and not a 0. SSH follows
    // as a second row to give the stripes something to alternate with.
    attach(*dialog, "ICMP Ping");
    attach(*dialog, "SSH");
    const wxCellViewDefaultDataSource& rows = dialog->GetServiceRows();
    ASSERT_EQ(rows.GetRowCount(), 2u);
    EXPECT_EQ(rows.GetCellText(0, 0), "ICMP Ping");
    EXPECT_EQ(rows.GetCellText(0, 1), tr("common.not_available"));
    EXPECT_EQ(rows.GetCellText(0, 2), "ICMP");
    EXPECT_EQ(rows.GetCellText(1, 1), "22");
    EXPECT_EQ(rows.GetCellText(1, 2), "TCP");
    EXPECT_EQ(rows.GetCellBackgroundColour(0, 1), themes->current()->rowColour());
    EXPECT_EQ(rows.GetCellBackgroundColour(1, 1), themes->current()->altRowColour());
    EXPECT_EQ(dialog->GetServiceList()->GetSelectedRow(), 1) << "the new row is selected";
}

TEST_F(AddTargetWindowTest, RemoveTakesTheSelectedServiceOrAsksForOne) {
    AddTargetWindow dialog(nullptr, themes, registry, editedTarget());
    // An empty row id clears the selection. The first click on Remove therefore has nothing to act
    // on and must ask for a service, leaving both in place.
    dialog.GetServiceList()->SelectRowById(wxString());
    click(dialog.FindWindow(AddTargetWindow::ID_REMOVE));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].message, tr("target.select_service_remove"));
    EXPECT_EQ(dialog.GetTarget().services.size(), 2u);

    // Removes row 0, "Web". The ping service moves up from row 1 to row 0, so the colour check at
    // the end shows that the stripes are worked out again after a removal.
    dialog.GetServiceList()->SelectRowById(dialog.GetServiceRows().GetRowId(0));
    click(dialog.FindWindow(AddTargetWindow::ID_REMOVE));
    ASSERT_EQ(dialog.GetTarget().services.size(), 1u);
    EXPECT_EQ(dialog.GetTarget().services[0].name, "ICMP Ping");
    ASSERT_EQ(dialog.GetServiceRows().GetRowCount(), 1u);
    EXPECT_EQ(dialog.GetServiceRows().GetCellText(0, 0), "ICMP Ping");
    EXPECT_EQ(dialog.GetServiceRows().GetCellBackgroundColour(0, 0), themes->current()->rowColour());
}

TEST_F(AddTargetWindowTest, EditModeOpensWithTheTargetsValues) {
    AddTargetWindow dialog(nullptr, themes, registry, editedTarget());
    EXPECT_EQ(dialog.GetTitle(), tr("edit_target.title"));
    EXPECT_EQ(dialog.GetHostnameCtrl()->GetValue(), "gateway");
    EXPECT_FALSE(dialog.GetHostnameCtrl()->IsEditable());
    // Checked with ASSERT because the next lines use the pointer. Hostname and address can be read
    // here but not edited, which fits the rule that editing keeps both.
    ASSERT_NE(dialog.GetAddressCtrl(), nullptr);
    EXPECT_EQ(dialog.GetAddressCtrl()->GetValue(), "127.0.0.1");
    EXPECT_FALSE(dialog.GetAddressCtrl()->IsEditable());
    EXPECT_EQ(dialog.GetDescriptionCtrl()->GetValue(), "the router");
    EXPECT_EQ(dialog.GetGroupCtrl()->GetValue(), "Office");
    EXPECT_FALSE(dialog.GetEnabledCtrl()->GetValue());
    EXPECT_TRUE(dialog.GetCustomPeriodButton()->GetValue());
    EXPECT_TRUE(dialog.GetPeriodCtrl()->IsEnabled());
    EXPECT_EQ(dialog.GetPeriodCtrl()->GetValue(), 300);
    // The stored override 2 appears at position 3, one higher, because position 0 is the global
    // setting.
    EXPECT_EQ(dialog.GetAlarmChoice()->GetSelection(), 3);
    EXPECT_EQ(dialog.GetAlarmChoice()->GetString(3), tr("preferences.alarm_after_retries"));
    ASSERT_EQ(dialog.GetServiceRows().GetRowCount(), 2u);
    EXPECT_EQ(dialog.GetServiceRows().GetCellText(1, 1), tr("common.not_available"));
}

TEST_F(AddTargetWindowTest, NoActionsIsShownAndStored) {
    Target quiet = editedTarget();
    quiet.noActions = true;
    AddTargetWindow dialog(nullptr, themes, registry, quiet);
    ASSERT_NE(dialog.GetNoActionsCtrl(), nullptr);
    EXPECT_TRUE(dialog.GetNoActionsCtrl()->GetValue());
    // Only the box is changed before OK, so the test covers both ways: the stored true is shown,
    // and the cleared box is read back as false.
    dialog.GetNoActionsCtrl()->SetValue(false);
    click(dialog.FindWindow(AddTargetWindow::ID_OK));
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_FALSE(dialog.GetTarget().noActions);
}

TEST_F(AddTargetWindowTest, EditModeKeepsHostnameAndAddressWithoutResolving) {
    AddTargetWindow dialog(nullptr, themes, registry, editedTarget());
    // Atomic because the dialog calls a resolver from a lookup thread. Here the count has to stay
    // 0, and the original address has to survive.
    std::atomic<int> lookups{0};
    dialog.SetResolver([&](const std::string&) {
        ++lookups;
        return std::string();
    });
    type(dialog.GetDescriptionCtrl(), " new text ");
    // No event is sent for this change, so the period field may still be enabled and show 300. The
    // stored 0 shows that OK goes by the radio button and not by the state of the field.
    dialog.GetGlobalPeriodButton()->SetValue(true);
    click(dialog.FindWindow(AddTargetWindow::ID_OK));
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_FALSE(dialog.IsResolving());
    EXPECT_EQ(lookups.load(), 0);
    EXPECT_EQ(dialog.GetTarget().hostname, "gateway");
    EXPECT_EQ(dialog.GetTarget().ipAddress, "127.0.0.1");
    EXPECT_EQ(dialog.GetTarget().description, "new text");
    EXPECT_EQ(dialog.GetTarget().scanPeriod, 0);
}

// OK on an edited host changes only what the user changed: values the
// fields cannot show as they are stored (untrimmed texts, an alarm mode
// from a newer file) stay as they were.
TEST_F(AddTargetWindowTest, EditModeKeepsEveryValueTheUserDidNotChange) {
    const Configuration office = loadConfiguration(VORNELSTEAD_SOURCE_DIR "/examples/office.json");
    ASSERT_FALSE(office.targets.empty());
    // Makes sure that the sample host still has a short period of its own; with 0 the loop below
    // would not test a custom period from a file.
    ASSERT_EQ(office.targets[0].scanPeriod, 10);
    // Collects values the fields cannot give back by themselves: padded texts, a period of 604800
    // seconds where typing allows at most 86400, and an alarm mode of 7 where the choice offers -1
    // to 2. Reading every field back on OK would change some of them.
    Target odd = editedTarget();
    odd.description = "  padded ";
    odd.group = " Office";
    odd.scanPeriod = 7 * 86400;
    odd.alarmModeOverride = 7;
    odd.httpProbeOverrides = {{"Web", 204}};
    // The opposite case: no period and no alarm mode of its own, so OK must not turn the number
    // shown in the period field into a stored one.
    Target global = editedTarget();
    global.scanPeriod = 0;
    global.alarmModeOverride = -1;
    for (const Target& target : {office.targets[0], odd, global}) {
        SCOPED_TRACE(target.hostname + " " + target.description);
        AddTargetWindow dialog(nullptr, themes, registry, target);
        EXPECT_EQ(dialog.GetCustomPeriodButton()->GetValue(), target.scanPeriod > 0);
        if (target.scanPeriod > 0) {
            EXPECT_EQ(dialog.GetPeriodCtrl()->GetValue(), target.scanPeriod) << "shown as stored";
        }
        click(dialog.FindWindow(AddTargetWindow::ID_OK));
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
        // Compares whole targets, so a changed field is caught even if the dialog has no control
        // for it.
        EXPECT_EQ(dialog.GetTarget(), target);
    }

    // A changed field is read back; the others keep their stored values.
    AddTargetWindow dialog(nullptr, themes, registry, odd);
    // With one field edited, only that one is trimmed and stored. The group " Office" keeps its
    // leading space, because the expected target is a copy of odd with just the description
    // replaced.
    type(dialog.GetDescriptionCtrl(), " new text ");
    click(dialog.FindWindow(AddTargetWindow::ID_OK));
    Target expected = odd;
    expected.description = "new text";
    EXPECT_EQ(dialog.GetTarget(), expected);
}

TEST_F(AddTargetWindowTest, AnUnresolvableNameShowsTheErrorAndKeepsTheDialogOpen) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root for a network namespace of its own";
    }
    AddTargetWindow dialog(nullptr, themes, registry);
    // The system resolver, on a lookup thread moved into an empty network
    // namespace: the name server is out of reach, so no query leaves the
    // machine and the reserved name cannot resolve.
    dialog.SetResolver([](const std::string& name) {
        // unshare() moves only the calling thread into the new namespace, so it has to run here,
        // on the lookup thread; the rest of the test process keeps its network. If it fails, the
        // text returned is not empty and is taken for an address, so no question appears and the
        // test fails on the message count.
        if (::unshare(CLONE_NEWNET) != 0) {
            return std::string("unshare failed");
        }
        return resolveHostAddress(name);
    });
    attach(dialog, "SSH");
    type(dialog.GetHostnameCtrl(), " no-such-host.invalid ");
    dialog.SetReturnCode(0);
    // The argument is the button's index: 0 is Yes and 1 is No. It has to be set before OK is
    // pressed, because the question is answered as soon as it comes up.
    messages.answerWithButton(1); // No
    pressOk(dialog);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].caption, tr("dialog.confirm"));
    EXPECT_EQ(messages.shown()[0].message,
              trFormat("target.resolve_failed", std::string("no-such-host.invalid")) + "\n\n" +
                  tr("target.add_anyway"));
    EXPECT_EQ(dialog.GetReturnCode(), 0);
    // OK has to be usable again after the No, so that the user can correct the name and try once
    // more.
    EXPECT_TRUE(dialog.FindWindow(AddTargetWindow::ID_OK)->IsEnabled());
    // The target stays empty, even though the service and the name had been entered: the fields
    // are taken over only when the dialog accepts.
    EXPECT_EQ(dialog.GetTarget().hostname, "");
}

TEST_F(AddTargetWindowTest, ASlowResolverLeavesTheDialogResponsive) {
    auto dialog = std::make_unique<AddTargetWindow>(nullptr, themes, registry);
    std::atomic<int> lookups{0};
    dialog->SetResolver([&lookups](const std::string&) {
        ++lookups;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return kLoopback;
    });
    attach(*dialog, "SSH");
    type(dialog->GetHostnameCtrl(), "slow.example");

    // These outlive the modal run, because the timer handler and the checks after it both use them
    // by reference.
    int ticks = 0;
    bool busyDuringLookup = false;
    wxTimer ticker;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++ticks;
        // Once true it stays true, since a single tick during the lookup with the busy cursor on
        // is enough. Ticks before or after the lookup do not reset it.
        busyDuringLookup = busyDuringLookup || (dialog->IsResolving() && wxIsBusy());
    });
    const auto started = std::chrono::steady_clock::now();
    const int code = runModal(dialog.get(), [&] {
        ticker.Start(50);
        click(dialog->FindWindow(AddTargetWindow::ID_OK));
        click(dialog->FindWindow(AddTargetWindow::ID_OK)); // ignored: the first is being answered
    });
    // Stopped before the checks, so that no further tick can change the counters.
    ticker.Stop();
    const auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(code, wxID_OK);
    // The second click on OK must not start a lookup of its own; two lookups here would mean that
    // it got through.
    EXPECT_EQ(lookups.load(), 1);
    // Shows that the dialog waited for the answer. Without this, a dialog that closed early could
    // still pass the check on its return code.
    EXPECT_GE(waited, std::chrono::seconds(2));
    // The loop kept running: about 40 ticks in 2 s; a frozen loop gives none.
    EXPECT_GE(ticks, 20);
    EXPECT_TRUE(busyDuringLookup);
    // The busy cursor must be taken back when the lookup ends, or it would stay on for the whole
    // program.
    EXPECT_FALSE(wxIsBusy());
    EXPECT_EQ(dialog->GetTarget().hostname, "slow.example");
    EXPECT_EQ(dialog->GetTarget().ipAddress, kLoopback);
}

TEST_F(AddTargetWindowTest, EscapeDuringALookupCancelsAndDropsTheAnswer) {
    auto dialog = std::make_unique<AddTargetWindow>(nullptr, themes, registry);
    // Shared and captured by value, because the lookup thread can still be running after the
    // dialog has ended and must have a flag that is still there to set.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    dialog->SetResolver([answered](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        *answered = true;
        return kLoopback;
    });
    attach(*dialog, "SSH");
    type(dialog->GetHostnameCtrl(), "gateway");
    const int code = runModal(dialog.get(), [&] {
        click(dialog->FindWindow(AddTargetWindow::ID_OK));
        EXPECT_TRUE(dialog->IsResolving());
        // The key is sent as wxEVT_CHAR_HOOK, which wxWidgets offers to the dialog before the
        // focused control sees the key. This reaches the dialog's own handling without needing
        // real keyboard focus.
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.SetEventObject(dialog.get());
        dialog->GetEventHandler()->ProcessEvent(escape);
    });
    EXPECT_EQ(code, wxID_CANCEL);
    // Both are checked straight after the dialog ends, while the resolver may still be asleep:
    // cancelling must clear the lookup state and the cursor without waiting for the thread.
    EXPECT_FALSE(dialog->IsResolving());
    EXPECT_FALSE(wxIsBusy());
    // Waits until the thread has passed its sleep, then pumps so that anything it queued is
    // delivered. Checking the address earlier would prove nothing, as the answer would not have
    // arrived yet.
    EXPECT_TRUE(pumpUntil([&] { return answered->load(); }));
    pumpEvents();
    EXPECT_EQ(dialog->GetTarget().ipAddress, "") << "the late answer is dropped";
}

TEST_F(AddTargetWindowTest, EscapeCancelsWithoutChangingTheTarget) {
    auto dialog = addDialog();
    attach(*dialog, "SSH");
    type(dialog->GetHostnameCtrl(), "gateway");
    const int code = runModal(dialog.get(), [&] {
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        // The hostname field is named as the source, as if the key had been pressed while typing
        // there.
        escape.SetEventObject(dialog->GetHostnameCtrl());
        dialog->GetEventHandler()->ProcessEvent(escape);
    });
    EXPECT_EQ(code, wxID_CANCEL);
    // A service and a name had been entered, yet the target is still empty, so Cancel hands
    // nothing back.
    EXPECT_EQ(dialog->GetTarget().hostname, "");
}

// Enter typed on the keyboard presses OK from any field, as on a default button, in both modes;
// on a button Enter presses that button (Cancel stays Cancel).
TEST_F(AddTargetWindowTest, EnterPressesOkExceptOnAnotherButton) {
    struct Case {
        const char* name;
        bool edit;
        int focus; // 0 hostname, 1 description, 2 the Cancel button
        int code;
    };
    // The Cancel row is the one that tells a real default button from a handler that turns every
    // Enter into OK.
    const Case cases[] = {
        {"add, in the hostname", false, 0, wxID_OK},
        {"add, in the description", false, 1, wxID_OK},
        {"add, on Cancel", false, 2, wxID_CANCEL},
        {"edit, in the description", true, 1, wxID_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AddTargetWindow> dialog;
        if (c.edit) {
            dialog = std::make_unique<AddTargetWindow>(nullptr, themes, registry, editedTarget());
        } else {
            dialog = addDialog();
            attach(*dialog, "SSH");
            type(dialog->GetHostnameCtrl(), "gateway");
        }
        wxWindow* focus = c.focus == 0   ? static_cast<wxWindow*>(dialog->GetHostnameCtrl())
                          : c.focus == 1 ? static_cast<wxWindow*>(dialog->GetDescriptionCtrl())
                                         : dialog->FindWindow(AddTargetWindow::ID_CANCEL);
        bool focused = false;
        const int code = runModal(dialog.get(), [&] {
            // Key strokes go to whatever window has the focus, so the dialog has to be on the
            // screen first, and the chosen control has to have the focus before Enter is sent.
            pumpUntil([&] { return dialog->IsShownOnScreen(); });
            focus->SetFocus();
            focused = pumpUntil([&] { return wxWindow::FindFocus() == focus; });
            wxUIActionSimulator().Char(WXK_RETURN);
            // If Enter does not close the dialog within 3 seconds, it is ended with wxID_ABORT.
            // That matches no expected code, so the case fails instead of leaving the test stuck
            // in the modal loop.
            if (!pumpUntil([&] { return !dialog->IsModal(); }, std::chrono::milliseconds(3000))) {
                dialog->EndModal(wxID_ABORT);
            }
        });
        EXPECT_TRUE(focused);
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(messages.shown().empty());
        if (c.code == wxID_OK && !c.edit) {
            EXPECT_EQ(dialog->GetTarget().hostname, "gateway");
            EXPECT_EQ(dialog->GetTarget().ipAddress, kLoopback);
        }
    }
}

// Every field of the dialog has a mnemonic: Alt and the underlined letter, typed on the display,
// move to the field, or switch a check box or radio button as a click would.
TEST_F(AddTargetWindowTest, AltAndTheUnderlinedLetterReachEachField) {
    auto dialog = addDialog();
    struct Step {
        const char* name;
        char letter;
        std::function<bool()> reached;
    };
    // The order matters, because each condition has to be false before its key is sent. The dialog
    // starts in the hostname field, so that field comes third, when the focus has moved to the
    // group. The enabled box starts ticked and is expected to be cleared; the one for no actions
    // starts clear and is expected to be ticked.
    const Step steps[] = {
        {"description", 'd', [&] { return wxWindow::FindFocus() == dialog->GetDescriptionCtrl(); }},
        {"group", 'g', [&] { return wxWindow::FindFocus() == dialog->GetGroupCtrl(); }},
        {"host name", 'h', [&] { return wxWindow::FindFocus() == dialog->GetHostnameCtrl(); }},
        {"monitoring enabled", 'e', [&] { return !dialog->GetEnabledCtrl()->GetValue(); }},
        {"no actions", 't', [&] { return dialog->GetNoActionsCtrl()->GetValue(); }},
        {"custom period", 'p', [&] { return dialog->GetPeriodCtrl()->IsEnabled(); }},
    };
    // Misses are collected rather than asserted on the spot. A failed ASSERT would leave the
    // lambda before EndModal() and the dialog would stay open; this way one run also names every
    // field that was not reached.
    std::vector<std::string> missed;
    runModal(dialog.get(), [&] {
        pumpUntil([&] { return dialog->IsShownOnScreen(); });
        dialog->Raise();
        // Waits for the starting focus, so that the first key does not arrive before the dialog
        // can take it.
        pumpUntil([&] { return wxWindow::FindFocus() == dialog->GetHostnameCtrl(); });
        for (const Step& step : steps) {
            wxUIActionSimulator().Char(step.letter, wxMOD_ALT);
            if (!pumpUntil(step.reached, std::chrono::milliseconds(2000))) {
                missed.emplace_back(step.name);
            }
        }
        dialog->EndModal(wxID_CANCEL);
    });
    EXPECT_TRUE(missed.empty()) << "not reached: " << testing::PrintToString(missed);
}

// A name that does not resolve, or an address already in the list, asks first: No keeps the
// dialog open with nothing taken, Yes adds the host (by name, without an address, when it did not
// resolve).
TEST_F(AddTargetWindowTest, AnUnresolvedNameOrAKnownAddressIsAddedOnlyAfterAYes) {
    Target gateway;
    gateway.hostname = "gateway";
    gateway.ipAddress = "::1";
    gateway.services = {Service("SSH", Protocol::TCP, 22)};
    // The host that the "known address" rows run into. It has to be in the list before any of the
    // dialogs is used.
    ASSERT_TRUE(registry.addTarget(gateway));
    struct Case {
        const char* name;
        const char* hostname;
        std::string answer; // what the resolver gives; empty: no address
        int button;         // 0 Yes, 1 No
        wxString message;
        int code;
        std::string address;
    };
    const wxString unresolved =
        trFormat("target.resolve_failed", std::string("printer.lab")) + "\n\n" + tr("target.add_anyway");
    const wxString known = trFormat("target.duplicate_address", std::string("::1"), std::string("gateway"));
    // An empty answer means that the name did not resolve. After a Yes the host is taken with an
    // empty address, while a known address is kept as it is. In the fifth row the address itself
    // is typed as the hostname and still counts as known. The last row has an empty message,
    // meaning that no question is expected.
    const Case cases[] = {
        {"unresolved, no", "printer.lab", "", 1, unresolved, 0, ""},
        {"unresolved, yes", "printer.lab", "", 0, unresolved, wxID_OK, ""},
        {"known address, no", "localhost6", "::1", 1, known, 0, ""},
        {"known address, yes", "localhost6", "::1", 0, known, wxID_OK, "::1"},
        {"an address that is a host's address", "::1", "::1", 1, known, 0, ""},
        {"a new address asks nothing", "nas", "127.0.0.9", 0, "", wxID_OK, "127.0.0.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        messages.answerWithButton(c.button);
        AddTargetWindow dialog(nullptr, themes, registry);
        // The answer is copied into the lambda because the lookup thread uses it, away from the
        // loop's own data.
        dialog.SetResolver([answer = c.answer](const std::string&) { return answer; });
        attach(dialog, "SSH");
        type(dialog.GetHostnameCtrl(), c.hostname);
        dialog.SetReturnCode(0);
        pressOk(dialog);
        if (c.message.empty()) {
            EXPECT_TRUE(messages.shown().empty());
        } else {
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(messages.shown()[0].caption, tr("dialog.confirm"));
            EXPECT_EQ(messages.shown()[0].message, c.message);
        }
        EXPECT_EQ(dialog.GetReturnCode(), c.code);
        // On a Yes the hostname is stored as typed. On a No even the name stays out of the target,
        // although the dialog still shows it.
        if (c.code == wxID_OK) {
            EXPECT_EQ(dialog.GetTarget().hostname, c.hostname);
            EXPECT_EQ(dialog.GetTarget().ipAddress, c.address);
        } else {
            EXPECT_EQ(dialog.GetTarget().hostname, "") << "nothing taken";
        }
    }
}

// The own-period field starts at the global period (not at 60 whatever that is); a host with a
// period of its own shows its own.
TEST_F(AddTargetWindowTest, TheOwnPeriodFieldStartsAtTheGlobalPeriod) {
    auto dialog = addDialog();
    dialog->SetGlobalPeriod(30);
    EXPECT_EQ(dialog->GetPeriodCtrl()->GetValue(), 30);
    // A second call replaces the first value, so the field follows the global period and does not
    // keep the 30 from before.
    dialog->SetGlobalPeriod(120);
    EXPECT_EQ(dialog->GetPeriodCtrl()->GetValue(), 120);
    AddTargetWindow edit(nullptr, themes, registry, editedTarget()); // its own 300
    // Must leave the field alone: 300 is the host's own period, and showing 30 would misstate what
    // is stored.
    edit.SetGlobalPeriod(30);
    EXPECT_EQ(edit.GetPeriodCtrl()->GetValue(), 300);
}

TEST_F(AddTargetWindowTest, CatalogueLabelsNameProtocolAndPort) {
    // The label joins name, protocol and port; ICMP has no port, so the colon and the number are
    // left out.
    EXPECT_EQ(catalogueLabel(Service("SSH", Protocol::TCP, 22)), "SSH (TCP:22)");
    EXPECT_EQ(catalogueLabel(Service("ICMP Ping", Protocol::ICMP, 0)), "ICMP Ping (ICMP)");
    EXPECT_EQ(catalogueLabel(Service("DNS", Protocol::UDP, 53)), "DNS (UDP:53)");
    auto dialog = addDialog();
    const auto& services = registry.services();
    ASSERT_EQ(dialog->GetCatalogueChoice()->GetCount(), services.size());
    EXPECT_EQ(dialog->GetCatalogueChoice()->GetSelection(), 0);
    // The entries must stand in the same order as the registry's services, because a position in
    // the choice is all that says which service is meant; attach() also selects by index.
    for (std::size_t i = 0; i < services.size(); ++i) {
        EXPECT_EQ(dialog->GetCatalogueChoice()->GetString(static_cast<unsigned>(i)),
                  catalogueLabel(services[i]));
    }
}

} // namespace
