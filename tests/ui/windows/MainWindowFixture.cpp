/*
 * Sets up what a main window test needs and works the window through events in place of a mouse.
 * SetUp() opens the configuration and database in the test's directory, seeds the services and
 * loads the registry from them. Tests then add hosts, open the window and send commands or select
 * rows; these calls pump events, so their effects can be checked on return. TearDown() undoes the
 * global settings after the window is gone.
 */
#include "MainWindowFixture.h"

#include "app/Translator.h"
#include "model/Service.h"
#include "model/Target.h"
#include "scan/TargetRegistry.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"

#include <wx/app.h>

namespace uitest {

ProbeResult ScriptedSensor::answer() {
    ++probes_;
    ProbeResult result;
    result.status = ProbeStatus::Available;
    result.latencyUs = 1;
    return result;
}

namespace {

// Turns a toolkit assert into a test failure at the assert's own place in the source; the test
// goes on.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assert in " << func << ": " << cond << " " << msg;
}

} // namespace

void MainWindowFixture::SetUp() {
    previousAssertHandler_ = wxSetAssertHandler(failOnAssert);
    config = std::make_shared<AppConfig>(dir.file("vornelstead.conf").string());
    database = std::make_shared<DatabaseManager>();
    ASSERT_TRUE(database->open(dir.file("vornelstead.db").string()));
    ASSERT_TRUE(database->migrate());
    ASSERT_TRUE(database->seedDefaultServices());
    // Loaded after the seeding, as addHost() takes the first service and needs the list not to be
    // empty.
    registry.load(database);
    themes = std::make_shared<ThemeManager>();
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");
}

void MainWindowFixture::TearDown() {
    if (window) {
        // A top-level window is deleted later, from the event loop; pumping lets that happen while
        // the fixture's assert handler is still set.
        window->Destroy();
        pumpEvents();
    }
    // The translator outlives the test, so a language chosen in one test would carry over to the
    // next.
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");
    wxSetAssertHandler(previousAssertHandler_);
}

void MainWindowFixture::addHost(const std::string& hostname, const std::string& group) {
    Target target;
    target.hostname = hostname;
    target.ipAddress = "127.0.0.1";
    target.group = group;
    target.services.push_back(registry.services().front());
    registry.addTarget(target);
}

MainWindow* MainWindowFixture::openWindow() {
    // The factory hands out the fixture's one sensor each time, so its probe count covers all
    // probes.
    auto factory = [s = sensor]() -> std::shared_ptr<Sensor> { return s; };
    window = new MainWindow("Vornelstead", themes, config, database, registryHandle, factory);
    window->Show();
    pumpEvents();
    return window;
}

void MainWindowFixture::command(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
    pumpEvents();
}

void MainWindowFixture::selectRow(int row) {
    // A negative row does not reach GetRowId(), where the cast would make it a huge row number.
    wxCellView* list = window->hostList();
    // The control sends its selection event, as it does for a click.
    list->SelectRowById(row < 0 ? wxString() : list->GetDataSource()->GetRowId(static_cast<unsigned>(row)));
    pumpEvents();
}

} // namespace uitest
