#include "ui/windows/WindowTestSupport.h"

#include "app/Translator.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/EditServiceWindow.h"

#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>

using namespace uitest;

namespace {

class EditServiceWindowTest : public ::testing::Test {
protected:
    void SetUp() override { useEnglish(); }
    void TearDown() override { uitest::pumpEvents(); }

    std::unique_ptr<EditServiceWindow> dialog() {
        return std::make_unique<EditServiceWindow>(nullptr, tr("edit_service.title"), themes,
                                                   catalogue.database());
    }
    // The list row showing `name`, or -1.
    static int rowOf(const EditServiceWindow& window, const wxString& name) {
        const auto& rows = window.GetRows();
        for (unsigned r = 0; r < rows.GetRowCount(); ++r) {
            if (rows.GetCellText(r, 0) == name) {
                return static_cast<int>(r);
            }
        }
        return -1;
    }
    static void select(EditServiceWindow& window, const wxString& name) {
        const int row = rowOf(window, name);
        ASSERT_GE(row, 0) << name;
        window.GetList()->SelectRowById(window.GetRows().GetRowId(static_cast<unsigned>(row)));
    }
    static bool stored(const DatabaseManager& db, const std::string& name) {
        auto services = const_cast<DatabaseManager&>(db).loadServices();
        return std::any_of(services.begin(), services.end(),
                           [&](const Service& s) { return s.name == name; });
    }
    void addTyped(EditServiceWindow& window, const wxString& name, const wxString& port) {
        type(window.GetNameCtrl(), name);
        type(window.GetPortCtrl(), port);
        window.AddService();
    }

    CatalogueFixture catalogue;
    std::shared_ptr<ThemeManager> themes = themesWith(3);
    MessageBoxRecorder messages;
};

TEST_F(EditServiceWindowTest, ListsTheCatalogueInRegistryOrder) {
    auto window = dialog();
    const auto& services = TargetRegistry::instance().services();
    const auto& rows = window->GetRows();
    ASSERT_EQ(rows.GetRowCount(), services.size());
    for (unsigned r = 0; r < rows.GetRowCount(); ++r) {
        SCOPED_TRACE(services[r].name);
        EXPECT_EQ(rows.GetCellText(r, 0), wxString::FromUTF8(services[r].name));
        EXPECT_EQ(rows.GetCellText(r, 2), protocolToString(services[r].protocol));
        const wxColour expected =
            r % 2 == 0 ? themes->current()->rowColour() : themes->current()->altRowColour();
        EXPECT_EQ(rows.GetCellBackgroundColour(r, 0), expected);
    }
    EXPECT_EQ(rows.GetCellText(static_cast<unsigned>(rowOf(*window, "ICMP Ping")), 1),
              tr("common.not_available"));
    EXPECT_EQ(rows.GetCellText(static_cast<unsigned>(rowOf(*window, "SSH")), 1), "22");
}

TEST_F(EditServiceWindowTest, ServicesStoredElsewhereJoinTheRegistry) {
    catalogue.database()->addService(Service("Imported", Protocol::TCP, 7070));
    auto window = dialog();
    EXPECT_GE(rowOf(*window, "Imported"), 0);
    EXPECT_GE(CatalogueFixture::catalogueIndex("Imported"), 0);
}

struct AddCase {
    const char* name;
    const char* typedName;
    const char* typedPort;
    const char* messageKey; // nullptr: added
};

TEST_F(EditServiceWindowTest, AddFollowsItsRulesInOrder) {
    const AddCase cases[] = {
        {"empty name", "", "8080", "edit_service.name_required"},
        {"a name of spaces is kept as typed", "   ", "8081", nullptr},
        {"a name differing in case on another port", "http", "8082", nullptr},
        {"a typed port above the range is clamped", "High", "70000", nullptr},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        auto window = dialog();
        const std::size_t before = TargetRegistry::instance().services().size();
        addTyped(*window, c.typedName, c.typedPort);
        if (c.messageKey) {
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(messages.shown()[0].caption, tr("dialog.warning"));
            EXPECT_EQ(messages.shown()[0].message, tr(c.messageKey));
            EXPECT_EQ(TargetRegistry::instance().services().size(), before);
            continue;
        }
        EXPECT_TRUE(messages.shown().empty());
        ASSERT_EQ(TargetRegistry::instance().services().size(), before + 1);
        const Service& added = TargetRegistry::instance().services().back();
        EXPECT_EQ(added.name, c.typedName);
        EXPECT_EQ(added.protocol, Protocol::TCP);
        EXPECT_FALSE(added.isDefault);
        EXPECT_TRUE(stored(*catalogue.database(), c.typedName));
        const unsigned last = window->GetRows().GetRowCount() - 1;
        EXPECT_EQ(window->GetRows().GetCellText(last, 0), wxString(c.typedName));
        EXPECT_EQ(window->GetList()->GetSelectedRow(), static_cast<int>(last));
        EXPECT_EQ(window->GetNameCtrl()->GetValue(), "");
        EXPECT_EQ(window->GetPortCtrl()->GetValue(), 80);
    }
    EXPECT_EQ(TargetRegistry::instance().services().back().port, 65535);
}

TEST_F(EditServiceWindowTest, ADuplicatePortAndProtocolIsRefusedWithItsDetails) {
    auto window = dialog();
    const std::size_t before = TargetRegistry::instance().services().size();
    addTyped(*window, "Web", "80"); // the built-in HTTP service is TCP 80
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].message,
              trFormat("edit_service.duplicate", std::string("Web"), 80, std::string("TCP")));
    EXPECT_NE(messages.shown()[0].message.Find("Web"), wxNOT_FOUND);
    EXPECT_EQ(TargetRegistry::instance().services().size(), before);
    EXPECT_EQ(window->GetNameCtrl()->GetValue(), "Web") << "nothing changes";
}

TEST_F(EditServiceWindowTest, IcmpFillsItsNameAndCannotBeAdded) {
    auto window = dialog();
    type(window->GetPortCtrl(), "8080");
    window->SelectProtocol(EditServiceWindow::PROTOCOL_ICMP);
    EXPECT_EQ(window->GetNameCtrl()->GetValue(), tr("edit_service.icmp_ping"));
    EXPECT_FALSE(window->GetNameCtrl()->IsEnabled());
    EXPECT_EQ(window->GetPortCtrl()->GetValue(), 0);
    EXPECT_FALSE(window->GetPortCtrl()->IsEnabled());
    const std::size_t before = TargetRegistry::instance().services().size();
    window->AddService();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].message, tr("edit_service.single_icmp"));
    EXPECT_EQ(TargetRegistry::instance().services().size(), before);

    window->SelectProtocol(EditServiceWindow::PROTOCOL_TCP);
    EXPECT_EQ(window->GetNameCtrl()->GetValue(), "");
    EXPECT_TRUE(window->GetNameCtrl()->IsEnabled());
    EXPECT_EQ(window->GetPortCtrl()->GetValue(), 80);
    EXPECT_TRUE(window->GetPortCtrl()->IsEnabled());
}

TEST_F(EditServiceWindowTest, DeleteRemovesOnlyUserServices) {
    auto window = dialog();
    window->GetList()->SelectRowById(wxString());
    window->DeleteSelected();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].message, tr("edit_service.select_delete"));

    messages.clear();
    select(*window, "SSH");
    window->DeleteSelected();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].message, tr("edit_service.cannot_delete_default"));
    EXPECT_GE(CatalogueFixture::catalogueIndex("SSH"), 0);

    messages.clear();
    select(*window, "HTTP Probe");
    window->DeleteSelected();
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(CatalogueFixture::catalogueIndex("HTTP Probe"), -1);
    EXPECT_EQ(rowOf(*window, "HTTP Probe"), -1);
    EXPECT_FALSE(stored(*catalogue.database(), "HTTP Probe"));
    const auto& rows = window->GetRows();
    for (unsigned r = 0; r < rows.GetRowCount(); ++r) {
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
    window->GetRows().SortByColumn(0, SortDescending); // Zulu first now
    window->GetList()->Refresh();
    ASSERT_EQ(window->GetRows().GetCellText(0, 0), "Zulu");
    window->GetList()->SelectRowById(window->GetRows().GetRowId(0));
    window->DeleteSelected();
    EXPECT_EQ(CatalogueFixture::catalogueIndex("Zulu"), -1);
    EXPECT_GE(CatalogueFixture::catalogueIndex("Alpha"), 0);
    EXPECT_EQ(rowOf(*window, "Zulu"), -1);
    EXPECT_FALSE(stored(*catalogue.database(), "Zulu"));
    EXPECT_TRUE(stored(*catalogue.database(), "Alpha"));
}

TEST_F(EditServiceWindowTest, EscapeClosesTheDialog) {
    auto window = dialog();
    const int code = runModal(window.get(), [&] {
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.SetEventObject(window->GetNameCtrl());
        window->GetEventHandler()->ProcessEvent(escape);
    });
    EXPECT_EQ(code, wxID_CANCEL);
}

} // namespace
