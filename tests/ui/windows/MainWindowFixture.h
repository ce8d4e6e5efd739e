#pragma once

#include "app/AppConfig.h"
#include "probe/Sensor.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"
#include "support/TempDir.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/MainWindow.h"

#include <gtest/gtest.h>
#include <wx/debug.h>

#include <atomic>
#include <memory>
#include <string>

namespace uitest {

// Answers every probe at once as available with 1 ms, and counts the probes.
class ScriptedSensor : public Sensor {
public:
    ProbeResult probeIcmp(const std::string&, std::int32_t) override { return answer(); }
    ProbeResult probeTcp(const std::string&, std::uint16_t, std::int32_t) override { return answer(); }
    ProbeResult probeUdp(const std::string&, std::uint16_t, std::int32_t) override { return answer(); }
    ProbeResult probeHttp(const std::string&, std::uint16_t, std::int32_t, std::int32_t) override {
        return answer();
    }
    ProbeResult probeHttps(const std::string&, std::uint16_t, std::int32_t, std::int32_t) override {
        return answer();
    }
    int probes() const { return probes_; }

private:
    ProbeResult answer();
    std::atomic<int> probes_{0};
};

// A main window over a real database file and settings file in a temporary
// folder, with the scripted sensor, monitoring a registry of the fixture's. The
// translator is the process's own; the fixture leaves it English.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a host to the registry (and the database) before the window opens.
    void addHost(const std::string& hostname, const std::string& group = {});
    // Opens the window and lets it settle.
    MainWindow* openWindow();
    // Sends a menu or tool command to the window, as a click would.
    void command(int id);
    // Selects list row `row` (-1 clears); the list sends its selection event.
    void selectRow(int row);

    test::TempDir dir;
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<DatabaseManager> database;
    std::shared_ptr<ThemeManager> themes;
    std::shared_ptr<TargetRegistry> registryHandle = std::make_shared<TargetRegistry>();
    TargetRegistry& registry = *registryHandle;
    std::shared_ptr<ScriptedSensor> sensor = std::make_shared<ScriptedSensor>();
    MainWindow* window = nullptr;

private:
    // Failed dialog expectations (wxTEST_DIALOG) arrive as toolkit asserts.
    wxAssertHandler_t previousAssertHandler_ = nullptr;
};

} // namespace uitest
